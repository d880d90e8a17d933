// SetupTrailer: the 76 bytes at the end of a setup file (and of each volume file) that name the
// set the file belongs to and where the project document lies. Integers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/bound_string.h"

namespace tarv {

struct SetupTrailer {
    static constexpr std::size_t kSize = 76;
    static constexpr std::size_t kIdentifierSize = 60;
    using Bytes = std::array<uint8_t, kSize>;

    // NUL-padded text that ties the setup file and its volume files together; only the bytes
    // before the first NUL count.
    std::array<uint8_t, kIdentifierSize> setIdentifier{};
    int32_t projectOffset = 0;  // absolute offset of the project document's stream (byte 60)
    int32_t projectSize = 0;    // its length in bytes; also the first volume size (byte 64)
    int32_t field68 = 0;        // never read; setup files carry 2, the reader mirrors the volume
    int32_t volumeNumber = 1;   // the file that carries the trailer; in memory the current volume

    // Reads the first kSize bytes; false (and the trailer untouched) when fewer are given.
    bool Parse(const uint8_t* bytes, std::size_t size);
    Bytes Serialize() const;

    // The bytes of the set identifier before its first NUL (all 60 when there is none).
    BoundString SetIdentifier() const;
    // Stores the text NUL-padded. It keeps at least one NUL at the end, so at most 59 bytes
    // fit; returns false (and keeps the first 59) for a longer text.
    bool SetSetIdentifier(const BoundString& text);
    // Same identifier as `other`, compared byte for byte up to each one's first NUL.
    bool SameSet(const SetupTrailer& other) const { return SetIdentifier() == other.SetIdentifier(); }
};

}  // namespace tarv
