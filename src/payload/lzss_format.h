// The LZSS stream format of payload streams: a 4096-byte ring, references of 3 to 18 bytes,
// groups of one flag byte (bits used from the least significant, 1 = literal) and eight items.
#pragma once

#include <cstdint>

namespace tarv::lzss {

constexpr unsigned kRingSize = 4096;
constexpr unsigned kRingMask = kRingSize - 1;
// Ring positions 0..kRingStart-1 start out as spaces; the first byte of a stream goes to kRingStart.
constexpr unsigned kRingStart = 4078;
constexpr uint8_t kRingFill = 0x20;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 18;
// Largest encoded group: a flag byte and eight two-byte references.
constexpr unsigned kMaxGroupBytes = 1 + 8 * 2;

// The two bytes of a reference to ring position `position` (0..4095), `length` 3..18 bytes long.
constexpr uint8_t ReferenceByte1(unsigned position) { return static_cast<uint8_t>(position & 0xFF); }
constexpr uint8_t ReferenceByte2(unsigned position, unsigned length) {
    return static_cast<uint8_t>(((position >> 4) & 0xF0) | (length - kMinMatch));
}

}  // namespace tarv::lzss
