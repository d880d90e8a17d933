#include "payload/integrity_record.h"

#include <algorithm>
#include <cstring>

#include "payload/crc32c.h"

namespace tarv {
namespace {

const char kMagic[8] = {'T', 'A', 'R', 'V', 'S', 'U', 'M', '1'};
const char kTableMagic[8] = {'T', 'A', 'R', 'V', 'S', 'U', 'M', '2'};
constexpr uint32_t kVersion = 1;

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) {
    return static_cast<uint64_t>(Get32(p)) | static_cast<uint64_t>(Get32(p + 4)) << 32;
}

}  // namespace

// magic 8 | version 4 | record size 4 | covered length 8 | CRC 4 | CRC-32C of bytes 0..27 4
std::array<uint8_t, kIntegrityRecordSize> IntegrityRecord::Serialize() const {
    std::array<uint8_t, kIntegrityRecordSize> bytes{};
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    Put32(bytes.data() + 8, kVersion);
    Put32(bytes.data() + 12, static_cast<uint32_t>(kIntegrityRecordSize));
    Put64(bytes.data() + 16, coveredLength);
    Put32(bytes.data() + 24, crc);
    // Must come last: it hashes the 28 bytes stored above, and Parse recomputes it over the same
    // range.
    Put32(bytes.data() + 28, Crc32c(0, bytes.data(), 28));
    return bytes;
}

// The size is tested before any byte is read, and `record` stays untouched unless every check
// passes.
bool IntegrityRecord::Parse(const uint8_t* bytes, std::size_t size, IntegrityRecord* record) {
    if (size != kIntegrityRecordSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return false;
    if (Get32(bytes + 8) != kVersion || Get32(bytes + 12) != kIntegrityRecordSize) return false;
    if (Get32(bytes + 28) != Crc32c(0, bytes, 28)) return false;
    record->coveredLength = Get64(bytes + 16);
    record->crc = Get32(bytes + 24);
    return true;
}

std::vector<uint8_t> VolumeTable::Serialize() const {
    std::vector<uint8_t> bytes(Size());
    uint8_t* p = bytes.data();
    for (const VolumeDigest& digest : digests) {
        std::memcpy(p, digest.data(), digest.size());
        p += digest.size();
    }
    std::memcpy(p, kTableMagic, sizeof kTableMagic);
    Put32(p + 8, static_cast<uint32_t>(digests.size()));
    Put32(p + 12, Crc32c(0, bytes.data(), bytes.size() - 4));
    return bytes;
}

int64_t VolumeTable::FooterCount(const uint8_t* footer) {
    if (std::memcmp(footer, kTableMagic, sizeof kTableMagic) != 0) return -1;
    const uint32_t count = Get32(footer + 8);
    return count <= kMostVolumeDigests ? int64_t{count} : -2;
}

bool VolumeTable::Parse(const uint8_t* bytes, std::size_t size, VolumeTable* table) {
    if (size < kVolumeTableFooterSize) return false;
    const uint8_t* footer = bytes + size - kVolumeTableFooterSize;
    const int64_t count = FooterCount(footer);
    if (count < 0 || size != static_cast<std::size_t>(count) * kVolumeDigestSize + kVolumeTableFooterSize)
        return false;
    if (Get32(footer + 12) != Crc32c(0, bytes, size - 4)) return false;
    table->digests.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < table->digests.size(); ++i)
        std::memcpy(table->digests[i].data(), bytes + i * kVolumeDigestSize, kVolumeDigestSize);
    return true;
}

uint32_t CrcSkippingSignatureFields(uint32_t crc, const uint8_t* data, std::size_t size, int64_t offset,
                                    const SignatureFields& fields) {
    static const uint8_t kZeros[8] = {};
    const struct { int64_t at, length; } holes[] = {{fields.checksum, 4}, {fields.securityEntry, 8}};
    std::size_t done = 0;
    for (const auto& hole : holes) {
        if (hole.at < 0 || hole.at + hole.length <= offset || hole.at >= offset + static_cast<int64_t>(size))
            continue;
        const int64_t from = hole.at > offset ? hole.at - offset : 0;
        const int64_t to = std::min<int64_t>(hole.at + hole.length - offset, static_cast<int64_t>(size));
        if (static_cast<std::size_t>(from) > done)
            crc = Crc32c(crc, data + done, static_cast<std::size_t>(from) - done);
        if (to > from) crc = Crc32c(crc, kZeros, static_cast<std::size_t>(to - from));
        done = static_cast<std::size_t>(to);
    }
    if (done < size) crc = Crc32c(crc, data + done, size - done);
    return crc;
}

std::size_t IntegrityPadding(int64_t contentLength) {
    const int64_t total = contentLength + static_cast<int64_t>(kIntegrityRecordSize + kTrailerSize);
    // The outer modulo turns 8 into 0: content 100 makes 208 and needs none, content 101 makes 209
    // and needs 7.
    return static_cast<std::size_t>((8 - total % 8) % 8);
}

}  // namespace tarv
