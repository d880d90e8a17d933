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

// Where a signature changes the bytes of a PE image: its CheckSum field and the certificate-table
// entry of its data directory. Authenticode leaves both out of its own digest; so does the record.
struct SignatureFields {
    int64_t checksum = -1;        // offset of the 4 bytes, or -1 when the file is no PE image
    int64_t securityEntry = -1;   // offset of the 8 bytes, or -1
    uint32_t certificateTable = 0;  // the entry's file offset of the certificate table (0: unsigned)
    uint32_t certificateSize = 0;
};
// Reads them from the first `size` bytes of a file (4 KiB hold every header this needs).
SignatureFields FindSignatureFields(const uint8_t* head, std::size_t size);

// Continues `crc` over `size` bytes that lie at `offset` in the file, with the signature fields
// taken as zero bytes.
uint32_t CrcSkippingSignatureFields(uint32_t crc, const uint8_t* data, std::size_t size, int64_t offset,
                                    const SignatureFields& fields);

// Zero bytes between a file's content and its record, so that content, padding, record and trailer
// make a multiple of 8 bytes: a signature then follows the trailer directly.
std::size_t IntegrityPadding(int64_t contentLength);

}  // namespace tarv
