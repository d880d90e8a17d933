// The integrity record of a setup file or volume file: 32 bytes right before the 76-byte trailer
// that say how many bytes lie before them and the CRC-32C of those bytes and of the trailer. The
// trailer's field 68, which readers never interpret, carries kIntegrityMarker when the file has
// a record, so that a damaged record is told from a missing one. A reader that knows nothing of
// the record is not disturbed: every stream, the project document and the trailer stay where the
// offsets say. A setup file's record may be preceded by its volume table (version 2): the SHA-256
// of every volume file, so that whoever vouches for the setup file (its signature) vouches for the
// volumes too. The layout is in docs/tarvpack.md ("The integrity record").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "payload/pe_signature.h"

namespace tarv {

// "TRV1" as the trailer's field 68 (little-endian); files without a record carry 2 there.
inline constexpr uint32_t kIntegrityMarker = 0x31565254u;
inline constexpr std::size_t kIntegrityRecordSize = 32;
inline constexpr std::size_t kTrailerSize = 76;

struct IntegrityRecord {
    uint64_t coveredLength = 0;  // the bytes before the record, padding included
    uint32_t crc = 0;            // CRC-32C of them (signature fields as zeros), then of the trailer

    std::array<uint8_t, kIntegrityRecordSize> Serialize() const;
    // False when the bytes are not an intact record (magic, size, version or self-check).
    static bool Parse(const uint8_t* bytes, std::size_t size, IntegrityRecord* record);
};

// Version 2: the volume table, right before the record, covered by its CRC. The record keeps its
// version-1 form, so that a setup program that knows only version 1 still finds it intact where it
// looks and checks every byte as before; the table's own footer tells version 2:
//   digest of volume 2 (32) | digest of volume 3 (32) | ... | magic 8 | count 4 | CRC-32C 4
// The CRC-32C is of the digests and the footer's first 12 bytes.
inline constexpr std::size_t kVolumeDigestSize = 32;
inline constexpr std::size_t kVolumeTableFooterSize = 16;
// More volumes than a set can have (offsets are signed 32-bit, a volume is longer than the stub).
inline constexpr uint32_t kMostVolumeDigests = 65536;
using VolumeDigest = std::array<uint8_t, kVolumeDigestSize>;

struct VolumeTable {
    std::vector<VolumeDigest> digests;  // the SHA-256 of each whole volume file, volume 2 first

    std::size_t Size() const { return digests.size() * kVolumeDigestSize + kVolumeTableFooterSize; }
    std::vector<uint8_t> Serialize() const;
    // How many digests the 16 bytes before a record announce as a table's footer: -1 when they are
    // no footer (a version-1 record), -2 when they carry the magic but an impossible count.
    static int64_t FooterCount(const uint8_t* footer);
    // The whole table, digests and footer (`size` bytes); false when its own CRC does not match.
    static bool Parse(const uint8_t* bytes, std::size_t size, VolumeTable* table);
};

// Continues `crc` over `size` bytes that lie at `offset` in the file, with the signature fields
// taken as zero bytes.
uint32_t CrcSkippingSignatureFields(uint32_t crc, const uint8_t* data, std::size_t size, int64_t offset,
                                    const SignatureFields& fields);

// Zero bytes between a file's content and its record, so that content, padding, record and trailer
// make a multiple of 8 bytes: a signature then follows the trailer directly.
std::size_t IntegrityPadding(int64_t contentLength);

}  // namespace tarv
