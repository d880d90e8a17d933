#include "payload/integrity_check.h"

#include <algorithm>

#include "payload/crc32c.h"
#include "payload/integrity_record.h"
#include "payload/setup_trailer.h"
#include "payload/stdio_file.h"
#include "text/sha256.h"

namespace tarv {
namespace {

// Takes the check by value, so whatever was already found, such as imageEnd or covered, is
// returned along with the fault.
IntegrityCheck Fail(IntegrityCheck check, IntegrityState state, IntegrityFault fault) {
    check.state = state;
    check.fault = fault;
    return check;
}

// Marks `check` failed; false, for the caller's return.
bool Failed(IntegrityCheck& check, IntegrityState state, IntegrityFault fault) {
    check = Fail(check, state, fault);
    return false;
}

constexpr auto kTrailerBytes = static_cast<int64_t>(kTrailerSize);
constexpr auto kRecordBytes = static_cast<int64_t>(kIntegrityRecordSize);

// A setup file's signature fields, which the CRC passes over, and where its program image ends
// (after the symbol table's strings, when it has one).
bool ReadImageFields(std::FILE* file, int64_t length, uint8_t* buffer, SignatureFields* fields, IntegrityCheck& check) {
    const auto head = static_cast<std::size_t>(std::min<int64_t>(length, 1024));
    if (!SeekTo(file, 0) || !ReadExactly(file, buffer, head))
        return Failed(check, IntegrityState::kDamaged, IntegrityFault::kUnreadable);
    *fields = FindSignatureFields(buffer, head);
    check.imageEnd = fields->imageEnd;
    uint8_t strings[4];
    if (fields->symbolsEnd > 0 && fields->symbolsEnd <= length - 4 && SeekTo(file, fields->symbolsEnd) &&
        ReadExactly(file, strings, sizeof strings)) {
        const int64_t stringsSize = int64_t{strings[0]} | int64_t{strings[1]} << 8 | int64_t{strings[2]} << 16 |
                                    int64_t{strings[3]} << 24;
        check.imageEnd = std::max(check.imageEnd, fields->symbolsEnd + stringsSize);
    }
    return true;
}

// The trailer and the integrity record before it, as the file has them.
struct RecordBytes {
    SetupTrailer::Bytes trailer{};
    uint8_t record[kIntegrityRecordSize] = {};
    IntegrityRecord parsed;
};

// False when the file has no record (check untouched: kNone) or a record that does not read.
bool ReadRecord(std::FILE* file, RecordBytes* bytes, IntegrityCheck& check) {
    SetupTrailer trailer;
    if (check.trailerEnd < kTrailerBytes || !SeekTo(file, check.trailerEnd - kTrailerBytes) ||
        !ReadExactly(file, bytes->trailer.data(), bytes->trailer.size()) ||
        !trailer.Parse(bytes->trailer.data(), bytes->trailer.size()) ||
        static_cast<uint32_t>(trailer.field68) != kIntegrityMarker)
        return false;
    if (check.trailerEnd < kTrailerBytes + kRecordBytes)
        return Failed(check, IntegrityState::kDamaged, IntegrityFault::kTooShort);
    if (!SeekTo(file, check.trailerEnd - kTrailerBytes - kRecordBytes) ||
        !ReadExactly(file, bytes->record, sizeof bytes->record))
        return Failed(check, IntegrityState::kDamaged, IntegrityFault::kUnreadable);
    if (!IntegrityRecord::Parse(bytes->record, sizeof bytes->record, &bytes->parsed))
        return Failed(check, IntegrityState::kDamaged, IntegrityFault::kRecordDamaged);
    check.covered = static_cast<int64_t>(bytes->parsed.coveredLength);
    if (bytes->parsed.coveredLength != static_cast<uint64_t>(check.trailerEnd - kTrailerBytes - kRecordBytes))
        return Failed(check, IntegrityState::kDamaged, IntegrityFault::kLengthMismatch);
    check.version = 1;
    return true;
}

// A setup file's table of its volumes' digests, at the end of what the record covers (version 2);
// none is version 1.
bool ReadVolumeTable(std::FILE* file, IntegrityCheck& check) {
    if (check.covered < static_cast<int64_t>(kVolumeTableFooterSize)) return true;
    uint8_t footer[kVolumeTableFooterSize];
    if (!SeekTo(file, check.covered - static_cast<int64_t>(sizeof footer)) || !ReadExactly(file, footer, sizeof footer))
        return Failed(check, IntegrityState::kDamaged, IntegrityFault::kUnreadable);
    const int64_t count = VolumeTable::FooterCount(footer);
    if (count == -2) return Failed(check, IntegrityState::kDamaged, IntegrityFault::kRecordDamaged);
    if (count < 0) return true;
    const int64_t tableSize =
        count * static_cast<int64_t>(kVolumeDigestSize) + static_cast<int64_t>(kVolumeTableFooterSize);
    if (tableSize > check.covered) return Failed(check, IntegrityState::kDamaged, IntegrityFault::kRecordDamaged);
    std::vector<uint8_t> tableBytes(static_cast<std::size_t>(tableSize));
    VolumeTable table;
    if (!SeekTo(file, check.covered - tableSize) || !ReadExactly(file, tableBytes.data(), tableBytes.size()))
        return Failed(check, IntegrityState::kDamaged, IntegrityFault::kUnreadable);
    if (!VolumeTable::Parse(tableBytes.data(), tableBytes.size(), &table))
        return Failed(check, IntegrityState::kDamaged, IntegrityFault::kRecordDamaged);
    check.version = 2;
    check.tableSize = tableSize;
    check.volumeDigests = std::move(table.digests);
    return true;
}

// The CRC of the `covered` bytes that the record covers (the signature fields passed over): the
// first part here, the later ones on the helpers that start. With `hash`, the bytes also go into
// it, when they are read in one part. False when a part cannot be read.
bool CrcOfCovered(std::FILE* file, int64_t covered, const SignatureFields& fields, uint8_t* buffer,
                  std::size_t bufferSize, IntegrityProgress* progress, IntegrityHelper* const* helpers,
                  int helperCount, Sha256* hash, uint32_t* crc, bool* hashed) {
    // The helpers take the later parts, each starting on a page boundary: the signature fields lie
    // in the caller's first part.
    constexpr int kMostParts = 4;
    int64_t starts[kMostParts + 1] = {0, covered};
    int parts = 1;
    if (helperCount > 0 && covered >= kIntegritySplitLength) {
        const int wanted = std::min(helperCount + 1, kMostParts);
        for (int k = 1; k < wanted; ++k) starts[k] = covered * k / wanted / 4096 * 4096;
        starts[wanted] = covered;
        while (parts < wanted && helpers[parts - 1]->Start(starts[parts], starts[parts + 1])) ++parts;
        // A helper that could not start leaves its part, and those after it, to the caller.
        if (parts < wanted) starts[parts] = covered;
    }
    const int64_t mine = starts[1];
    // The digest needs every byte in order, which the parts do not give.
    *hashed = hash != nullptr && parts == 1;
    *crc = 0;
    bool readOk = SeekTo(file, 0);
    for (int64_t done = 0; readOk && done < mine;) {
        const auto n = static_cast<std::size_t>(std::min<int64_t>(mine - done, bufferSize));
        readOk = ReadExactly(file, buffer, n);
        if (!readOk) break;
        *crc = CrcSkippingSignatureFields(*crc, buffer, n, done, fields);
        if (*hashed) hash->Add(buffer, n);
        done += static_cast<int64_t>(n);
        // The parts go at about the same pace; the end is told once the helpers' parts are in.
        if (progress != nullptr && (parts == 1 || done < mine)) progress->Checked(done * covered / mine, covered);
    }
    for (int k = 1; k < parts; ++k) {
        uint32_t part = 0;
        // Every helper is joined whatever happened: they read into memory of the caller's.
        if (!helpers[k - 1]->Finish(&part)) readOk = false;
        *crc = Crc32cCombine(*crc, part, static_cast<uint64_t>(starts[k + 1] - starts[k]));
    }
    if (readOk && progress != nullptr && parts > 1) progress->Checked(covered, covered);
    return readOk;
}

}  // namespace

IntegrityCheck CheckIntegrity(std::FILE* file, bool setupFile, uint8_t* buffer, std::size_t bufferSize,
                              IntegrityProgress* progress, IntegrityHelper* const* helpers, int helperCount,
                              VolumeDigest* digest) {
    IntegrityCheck check;
    const int64_t length = FileLength(file);
    if (length < 0) return Fail(check, IntegrityState::kDamaged, IntegrityFault::kUnreadable);
    SignatureFields fields;
    if (setupFile && !ReadImageFields(file, length, buffer, &fields, check)) return check;
    check.trailerEnd = setupFile ? TrailerEnd(fields, length) : length;
    RecordBytes bytes;
    if (!ReadRecord(file, &bytes, check)) return check;
    if (setupFile && !ReadVolumeTable(file, check)) return check;

    Sha256 hash;
    uint32_t crc = 0;
    bool hashed = false;
    if (!CrcOfCovered(file, check.covered, fields, buffer, bufferSize, progress, helpers, helperCount,
                      digest != nullptr ? &hash : nullptr, &crc, &hashed))
        return Fail(check, IntegrityState::kDamaged, IntegrityFault::kUnreadable);
    crc = Crc32c(crc, bytes.trailer.data(), bytes.trailer.size());
    if (crc != bytes.parsed.crc) return Fail(check, IntegrityState::kMismatch, IntegrityFault::kCrcMismatch);
    if (hashed) {
        hash.Add(bytes.record, sizeof bytes.record);
        hash.Add(bytes.trailer.data(), bytes.trailer.size());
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
