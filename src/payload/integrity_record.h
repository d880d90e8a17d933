// The integrity record of a setup file or volume file: 32 bytes right before the 76-byte trailer
// that say how many bytes lie before them and the CRC-32C of those bytes and of the trailer. The
// trailer's field 68, which readers never interpret, carries kIntegrityMarker when the file has
// a record, so that a damaged record is told from a missing one. A reader that knows nothing of
// the record is not disturbed: every stream, the project document and the trailer stay where the
// offsets say. The layout is in docs/tarvpack.md ("The integrity record").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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

// Continues `crc` over `size` bytes that lie at `offset` in the file, with the signature fields
// taken as zero bytes.
uint32_t CrcSkippingSignatureFields(uint32_t crc, const uint8_t* data, std::size_t size, int64_t offset,
                                    const SignatureFields& fields);

// Zero bytes between a file's content and its record, so that content, padding, record and trailer
// make a multiple of 8 bytes: a signature then follows the trailer directly.
std::size_t IntegrityPadding(int64_t contentLength);

}  // namespace tarv
