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

// Eight tables: the table method takes eight bytes per step.
struct Tables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i) {
            for (int k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
};

const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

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
__attribute__((target("sse4.2"))) uint32_t InstructionUpdate(uint32_t c, const unsigned char* p, std::size_t n) {
    while (n >= 4) {
        c = __builtin_ia32_crc32si(c, Load32(p));
        p += 4;
        n -= 4;
    }
    while (n-- > 0) c = __builtin_ia32_crc32qi(c, *p++);
    return c;
}

bool HasInstruction() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_SSE4_2) != 0;
}
#endif

}  // namespace

bool Crc32cUsesInstruction() {
#if TARV_CRC32C_X86
    static const bool has = HasInstruction();
    return has;
#else
    return false;
#endif
}

uint32_t Crc32cByTable(uint32_t crc, const void* data, std::size_t size) {
    return ~TableUpdate(~crc, static_cast<const unsigned char*>(data), size);
}

uint32_t Crc32c(uint32_t crc, const void* data, std::size_t size) {
#if TARV_CRC32C_X86
    if (Crc32cUsesInstruction()) return ~InstructionUpdate(~crc, static_cast<const unsigned char*>(data), size);
#endif
    return Crc32cByTable(crc, data, size);
}

}  // namespace tarv
