// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78): the checksum of the setup files'
// integrity records. The processor's CRC32 instruction (SSE 4.2) is used where it has one,
// detected at run time, on three interleaved lanes of 4 KiB whose results are combined; eight
// tables otherwise. Both give the same values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarv {

// Continues `crc` (0 to start) over `size` bytes; the result continues the same way. The
// pre- and post-inversion of the standard CRC-32C are inside: Crc32c(0, "123456789", 9) is
// 0xE3069283.
uint32_t Crc32c(uint32_t crc, const void* data, std::size_t size);

// The CRC of A followed by B from the CRC of A, the CRC of B (each from 0) and B's length, without
// reading either again: two threads can check the two halves of a file.
uint32_t Crc32cCombine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

// The same with the table only, and whether the processor's instruction is in use: for tests and
// benchmarks.
uint32_t Crc32cByTable(uint32_t crc, const void* data, std::size_t size);
bool Crc32cUsesInstruction();

}  // namespace tarv
