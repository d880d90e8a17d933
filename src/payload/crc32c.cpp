#include "payload/crc32c.h"

#include <array>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define TARV_CRC32C_X86 1
#endif

namespace tarv {
namespace {

constexpr uint32_t kPolynomial = 0x82F63B78u;

// Bytes per lane of the instruction's three interleaved lanes: the instruction takes three cycles
// and can start one each cycle, so three independent lanes run about three times as fast.
constexpr std::size_t kLane = 4096;

// Eight tables: the table method takes eight bytes per step. Shift tables: the register after
// kLane (and 2 kLane) zero bytes, a linear function of the register before, one table per byte.
struct Tables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    std::array<std::array<uint32_t, 256>, 4> shift1{}, shift2{};
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i) {
            for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
        uint32_t bit1[32], bit2[32];
        for (int b = 0; b < 32; ++b) {
            bit1[b] = Zeros(1u << b, kLane);
            bit2[b] = Zeros(bit1[b], kLane);
        }
        for (int byte = 0; byte < 4; ++byte) {
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t a = 0, b = 0;
                for (int k = 0; k < 8; ++k) {
                    if (v & (1u << k)) {
                        a ^= bit1[byte * 8 + k];
                        b ^= bit2[byte * 8 + k];
                    }
                }
                shift1[byte][v] = a;
                shift2[byte][v] = b;
            }
        }
    }
    // The register after `n` zero bytes.
    uint32_t Zeros(uint32_t c, std::size_t n) const {
        while (n-- > 0) c = (c >> 8) ^ t[0][c & 0xFF];
        return c;
    }
    static uint32_t Shift(const std::array<std::array<uint32_t, 256>, 4>& table, uint32_t c) {
        return table[0][c & 0xFF] ^ table[1][(c >> 8) & 0xFF] ^ table[2][(c >> 16) & 0xFF] ^
               table[3][c >> 24];
    }
};

// Made when the program starts, on the heap: a function's static would need a lock, and a static
// object of a class with a constructor is stored in the file, 16 KiB of zeros.
const Tables& kTables = *new Tables();

const Tables& TheTables() { return kTables; }

uint32_t Load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // x86 and the other little-endian machines this builds for
}

uint32_t TableUpdate(uint32_t c, const unsigned char* p, std::size_t n) {
    const auto& t = TheTables().t;
    while (n >= 8) {
        const uint32_t a = Load32(p) ^ c;
        const uint32_t b = Load32(p + 4);
        c = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][b & 0xFF] ^
            t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
        p += 8;
        n -= 8;
    }
    while (n-- > 0) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    return c;
}

#if TARV_CRC32C_X86
#if defined(__x86_64__)
using Word = uint64_t;
__attribute__((target("sse4.2"))) inline uint32_t Step(uint32_t c, const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return static_cast<uint32_t>(__builtin_ia32_crc32di(c, v));
}
#else
using Word = uint32_t;
__attribute__((target("sse4.2"))) inline uint32_t Step(uint32_t c, const unsigned char* p) {
    return __builtin_ia32_crc32si(c, Load32(p));
}
#endif

__attribute__((target("sse4.2"))) uint32_t InstructionUpdate(uint32_t c, const unsigned char* p,
                                                             std::size_t n) {
    if (n >= 3 * kLane) {
        const Tables& tables = TheTables();
        while (n >= 3 * kLane) {
            uint32_t a = c, b = 0, d = 0;
            for (std::size_t i = 0; i < kLane; i += sizeof(Word)) {
                a = Step(a, p + i);
                b = Step(b, p + kLane + i);
                d = Step(d, p + 2 * kLane + i);
            }
            c = Tables::Shift(tables.shift2, a) ^ Tables::Shift(tables.shift1, b) ^ d;
            p += 3 * kLane;
            n -= 3 * kLane;
        }
    }
    while (n >= sizeof(Word)) {
        c = Step(c, p);
        p += sizeof(Word);
        n -= sizeof(Word);
    }
    while (n-- > 0) c = __builtin_ia32_crc32qi(c, *p++);
    return c;
}

bool HasInstruction() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_SSE4_2) != 0;
}

const bool kHasInstruction = HasInstruction();
#endif

// The product of two polynomials modulo the CRC's, both in the CRC's reflected form (bit 31 is x^0).
uint32_t MultiplyModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t bit = 1u << 31; bit != 0; bit >>= 1) {
        if (a & bit) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x^(8n) modulo the CRC's polynomial: what n zero bytes do to the register.
uint32_t PowerOfXForBytes(uint64_t n) {
    uint32_t result = 1u << 31;  // x^0
    uint32_t square = 1u << 23;  // x^8: one byte
    for (; n != 0; n >>= 1) {
        if (n & 1) result = MultiplyModP(square, result);
        square = MultiplyModP(square, square);
    }
    return result;
}

}  // namespace

uint32_t Crc32cCombine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
    // The register is linear in what went before: A's register moved on over B's length as zero
    // bytes, plus B's own. The inversions at both ends cancel out.
    return MultiplyModP(PowerOfXForBytes(lengthB), crcA) ^ crcB;
}

bool Crc32cUsesInstruction() {
#if TARV_CRC32C_X86
    return kHasInstruction;
#else
    return false;
#endif
}

uint32_t Crc32cByTable(uint32_t crc, const void* data, std::size_t size) {
    return ~TableUpdate(~crc, static_cast<const unsigned char*>(data), size);
}

uint32_t Crc32c(uint32_t crc, const void* data, std::size_t size) {
#if TARV_CRC32C_X86
    if (Crc32cUsesInstruction())
        return ~InstructionUpdate(~crc, static_cast<const unsigned char*>(data), size);
#endif
    return Crc32cByTable(crc, data, size);
}

}  // namespace tarv
