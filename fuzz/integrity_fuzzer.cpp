// Fuzz target for the integrity check's parsers, in memory: the PE signature fields and the trailer
// end of a signed file, the integrity record, and the CRC that leaves the signature fields out. The
// CRC over pieces is checked against the CRC of a copy with the fields zeroed, and the processor's
// instruction against the table.
//
// Input: the first bytes are taken as a file's head (for the PE header), its last 32 as a record;
// byte 0 also chooses the piece size for the piecewise CRC.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "payload/crc32c.h"
#include "payload/integrity_record.h"
#include "payload/pe_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    const SignatureFields fields = FindSignatureFields(data, std::min<size_t>(size, 1024));
    if (fields.checksum >= 0 && (fields.checksum + 4 > static_cast<int64_t>(size))) std::abort();
    if (fields.securityEntry >= 0 && (fields.securityEntry + 8 > static_cast<int64_t>(size))) std::abort();
    const int64_t end = TrailerEnd(fields, static_cast<int64_t>(size));
    if (end < 0 || end > static_cast<int64_t>(size)) std::abort();

    if (size >= kIntegrityRecordSize) {
        IntegrityRecord record;
        if (IntegrityRecord::Parse(data + size - kIntegrityRecordSize, kIntegrityRecordSize, &record)) {
            const auto again = record.Serialize();
            if (std::memcmp(again.data(), data + size - kIntegrityRecordSize, kIntegrityRecordSize) != 0)
                std::abort();
        }
    }

    std::vector<uint8_t> zeroed(data, data + size);
    if (fields.checksum >= 0) std::memset(&zeroed[static_cast<size_t>(fields.checksum)], 0, 4);
    if (fields.securityEntry >= 0) std::memset(&zeroed[static_cast<size_t>(fields.securityEntry)], 0, 8);
    const uint32_t expected = Crc32cByTable(0, zeroed.data(), zeroed.size());
    if (Crc32c(0, zeroed.data(), zeroed.size()) != expected) std::abort();
    const size_t piece = size == 0 ? 1 : data[0] % 61 + 1;
    uint32_t crc = 0;
    for (size_t at = 0; at < size; at += piece)
        crc = CrcSkippingSignatureFields(crc, data + at, std::min(piece, size - at), static_cast<int64_t>(at), fields);
    if (crc != expected) std::abort();
    return 0;
}
