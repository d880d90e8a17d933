#include "payload/integrity_check.h"

#include <algorithm>

#include "payload/crc32c.h"
#include "payload/integrity_record.h"
#include "payload/setup_trailer.h"
#include "payload/stdio_file.h"
#include "text/sha256.h"

namespace tarv {
namespace {

IntegrityCheck Fail(IntegrityCheck check, IntegrityState state, IntegrityFault fault) {
    check.state = state;
    check.fault = fault;
    return check;
}

}  // namespace

IntegrityCheck CheckIntegrity(std::FILE* file, bool setupFile, uint8_t* buffer, std::size_t bufferSize,
                              IntegrityProgress* progress, IntegrityHelper* const* helpers, int helperCount,
                              VolumeDigest* digest) {
    IntegrityCheck check;
    const auto trailerSize = static_cast<int64_t>(kTrailerSize);
    const auto recordSize = static_cast<int64_t>(kIntegrityRecordSize);
    const int64_t length = FileLength(file);
    if (length < 0) return Fail(check, IntegrityState::kDamaged, IntegrityFault::kUnreadable);

    SignatureFields fields;
    if (setupFile) {
        const auto head = static_cast<std::size_t>(std::min<int64_t>(length, 1024));
        if (!SeekTo(file, 0) || !ReadExactly(file, buffer, head))
            return Fail(check, IntegrityState::kDamaged, IntegrityFault::kUnreadable);
        fields = FindSignatureFields(buffer, head);
        check.imageEnd = fields.imageEnd;
        uint8_t strings[4];
        if (fields.symbolsEnd > 0 && fields.symbolsEnd <= length - 4 && SeekTo(file, fields.symbolsEnd) &&
            ReadExactly(file, strings, sizeof strings)) {
            const int64_t stringsSize = int64_t{strings[0]} | int64_t{strings[1]} << 8 |
                                        int64_t{strings[2]} << 16 | int64_t{strings[3]} << 24;
            check.imageEnd = std::max(check.imageEnd, fields.symbolsEnd + stringsSize);
        }
    }
    check.trailerEnd = setupFile ? TrailerEnd(fields, length) : length;

    SetupTrailer::Bytes trailerBytes{};
    SetupTrailer trailer;
    if (check.trailerEnd < trailerSize || !SeekTo(file, check.trailerEnd - trailerSize) ||
        !ReadExactly(file, trailerBytes.data(), trailerBytes.size()) ||
        !trailer.Parse(trailerBytes.data(), trailerBytes.size()) ||
        static_cast<uint32_t>(trailer.field68) != kIntegrityMarker)
        return check;

    if (check.trailerEnd < trailerSize + recordSize)
        return Fail(check, IntegrityState::kDamaged, IntegrityFault::kTooShort);
    uint8_t recordBytes[kIntegrityRecordSize];
    IntegrityRecord record;
    if (!SeekTo(file, check.trailerEnd - trailerSize - recordSize) ||
        !ReadExactly(file, recordBytes, sizeof recordBytes))
        return Fail(check, IntegrityState::kDamaged, IntegrityFault::kUnreadable);
    if (!IntegrityRecord::Parse(recordBytes, sizeof recordBytes, &record))
        return Fail(check, IntegrityState::kDamaged, IntegrityFault::kRecordDamaged);
    check.covered = static_cast<int64_t>(record.coveredLength);
    if (record.coveredLength != static_cast<uint64_t>(check.trailerEnd - trailerSize - recordSize))
        return Fail(check, IntegrityState::kDamaged, IntegrityFault::kLengthMismatch);
    check.version = 1;
    if (setupFile && check.covered >= static_cast<int64_t>(kVolumeTableFooterSize)) {
        uint8_t footer[kVolumeTableFooterSize];
        if (!SeekTo(file, check.covered - static_cast<int64_t>(sizeof footer)) ||
            !ReadExactly(file, footer, sizeof footer))
            return Fail(check, IntegrityState::kDamaged, IntegrityFault::kUnreadable);
        const int64_t count = VolumeTable::FooterCount(footer);
        if (count == -2) return Fail(check, IntegrityState::kDamaged, IntegrityFault::kRecordDamaged);
        if (count >= 0) {
            const int64_t tableSize = count * static_cast<int64_t>(kVolumeDigestSize) +
                                      static_cast<int64_t>(kVolumeTableFooterSize);
            if (tableSize > check.covered)
                return Fail(check, IntegrityState::kDamaged, IntegrityFault::kRecordDamaged);
            std::vector<uint8_t> tableBytes(static_cast<std::size_t>(tableSize));
            VolumeTable table;
            if (!SeekTo(file, check.covered - tableSize) ||
                !ReadExactly(file, tableBytes.data(), tableBytes.size()))
                return Fail(check, IntegrityState::kDamaged, IntegrityFault::kUnreadable);
            if (!VolumeTable::Parse(tableBytes.data(), tableBytes.size(), &table))
                return Fail(check, IntegrityState::kDamaged, IntegrityFault::kRecordDamaged);
            check.version = 2;
            check.tableSize = tableSize;
            check.volumeDigests = std::move(table.digests);
        }
    }

    // The helpers take the later parts, each starting on a page boundary: the signature fields lie
    // in the caller's first part.
    constexpr int kMostParts = 4;
    int64_t starts[kMostParts + 1] = {0, check.covered};
    int parts = 1;
    if (helperCount > 0 && check.covered >= kIntegritySplitLength) {
        const int wanted = std::min(helperCount + 1, kMostParts);
        for (int k = 1; k < wanted; ++k) starts[k] = check.covered * k / wanted / 4096 * 4096;
        starts[wanted] = check.covered;
        while (parts < wanted && helpers[parts - 1]->Start(starts[parts], starts[parts + 1])) ++parts;
        // A helper that could not start leaves its part, and those after it, to the caller.
        if (parts < wanted) starts[parts] = check.covered;
    }
    const int64_t mine = starts[1];
    // The digest needs every byte in order, which the parts do not give.
    Sha256 hash;
    const bool hashing = digest != nullptr && parts == 1;
    uint32_t crc = 0;
    bool readOk = SeekTo(file, 0);
    for (int64_t done = 0; readOk && done < mine;) {
        const auto n = static_cast<std::size_t>(std::min<int64_t>(mine - done, bufferSize));
        readOk = ReadExactly(file, buffer, n);
        if (!readOk) break;
        crc = CrcSkippingSignatureFields(crc, buffer, n, done, fields);
        if (hashing) hash.Add(buffer, n);
        done += static_cast<int64_t>(n);
        // The parts go at about the same pace; the end is told once the helpers' parts are in.
        if (progress != nullptr && (parts == 1 || done < mine))
            progress->Checked(done * check.covered / mine, check.covered);
    }
    for (int k = 1; k < parts; ++k) {
        uint32_t part = 0;
        // Every helper is joined whatever happened: they read into memory of the caller's.
        if (!helpers[k - 1]->Finish(&part)) readOk = false;
        crc = Crc32cCombine(crc, part, static_cast<uint64_t>(starts[k + 1] - starts[k]));
    }
    if (!readOk) return Fail(check, IntegrityState::kDamaged, IntegrityFault::kUnreadable);
    if (progress != nullptr && parts > 1) progress->Checked(check.covered, check.covered);
    crc = Crc32c(crc, trailerBytes.data(), trailerBytes.size());
    if (crc != record.crc) return Fail(check, IntegrityState::kMismatch, IntegrityFault::kCrcMismatch);
    if (hashing) {
        hash.Add(recordBytes, sizeof recordBytes);
        hash.Add(trailerBytes.data(), trailerBytes.size());
        *digest = hash.Finish();
    }
    check.state = IntegrityState::kIntact;
    return check;
}

const char* IntegrityFaultText(IntegrityFault fault) {
    switch (fault) {
    case IntegrityFault::kNone:
        break;
    case IntegrityFault::kTooShort:
        return "the trailer announces an integrity record, but the file is too short to hold one";
    case IntegrityFault::kRecordDamaged:
        return "the integrity record is damaged";
    case IntegrityFault::kLengthMismatch:
        return "the file is not as long as its integrity record says (cut short or grown)";
    case IntegrityFault::kUnreadable:
        return "the file cannot be read to its end";
    case IntegrityFault::kCrcMismatch:
        return "its bytes do not match its integrity record (damaged or changed)";
    case IntegrityFault::kDigestMismatch:
        return "its SHA-256 differs from the one in the setup file's integrity record (changed or "
               "damaged)";
    case IntegrityFault::kNoDigest:
        return "the setup file's integrity record holds no SHA-256 for a volume of this number";
    }
    return "";
}

}  // namespace tarv
