// Checking a setup file or a volume file against its integrity record: the setup program before
// it extracts anything from the file, tarvpack's verify. The record's layout is in
// integrity_record.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "payload/integrity_record.h"

namespace tarv {

enum class IntegrityState {
    kAbsent,    // no record: a file of another builder, or of a writer that makes none
    kIntact,    // every byte the record covers, and the trailer, match it
    kMismatch,  // the bytes differ from what the record says: damaged or changed
    kDamaged,   // the record is announced but cannot be used, or the file cannot be read to its end
};

// Why a check did not end intact, for messages and logs.
enum class IntegrityFault {
    kNone,
    kTooShort,        // the trailer announces a record, but the file cannot hold one
    kRecordDamaged,   // the record's own bytes are damaged
    kLengthMismatch,  // the record covers another length than lies before it: cut short or grown
    kUnreadable,      // a read failed before the end
    kCrcMismatch,     // the CRC differs
    // A volume against the setup file's volume table (version 2):
    kDigestMismatch,  // its SHA-256 differs from the table's: changed, even if its own record matches
    kNoDigest,        // the table holds no digest for a volume of this number
};

struct IntegrityCheck {
    IntegrityState state = IntegrityState::kAbsent;
    IntegrityFault fault = IntegrityFault::kNone;
    int64_t covered = 0;     // with a record: the bytes it covers (kLengthMismatch: says it covers)
    int64_t trailerEnd = 0;  // where the file's trailer ends (before a certificate table)
    int64_t imageEnd = -1;   // a setup file's program image ends here (-1: no PE image)
    int version = 0;         // of an intact record: 1, or 2 with a volume table
    int64_t tableSize = 0;   // version 2: the table's bytes, the last of those covered
    std::vector<VolumeDigest> volumeDigests;  // version 2: of volume 2, 3, ...
};

// Told how far a long check has come, between blocks.
class IntegrityProgress {
public:
    virtual void Checked(int64_t done, int64_t total) = 0;

protected:
    ~IntegrityProgress() = default;
};

// Reads and CRCs a later part of the covered bytes beside the calling thread, through a file of
// its own: reading is most of a check's time, and two readers of the system's cache take about
// half as long as one, three about 40%.
class IntegrityHelper {
public:
    // Starts on bytes [from, to) of the file; false when it cannot (the caller then reads them).
    virtual bool Start(int64_t from, int64_t to) = 0;
    // Waits for the part's end: its CRC-32C (from 0), or false when a read failed.
    virtual bool Finish(uint32_t* crc) = 0;

protected:
    ~IntegrityHelper() = default;
};

// Files with at least this many covered bytes are checked in parts when helpers are given.
inline constexpr int64_t kIntegritySplitLength = int64_t{4} << 20;

// Checks the open `file`. A setup file (`setupFile`) may carry an Authenticode signature: its
// trailer then lies before the certificate table, and the signature's fields in the PE headers
// count as zeros. A volume file is taken as it is. Reads through `buffer` (at least 1 KiB; a
// larger one means fewer reads) and leaves the read position anywhere. A setup file's volume table
// is read and checked on its own as well (a damaged one: kRecordDamaged). With `digest`, the
// SHA-256 of the file's bytes up to its trailer's end is taken from the same reads (without
// helpers only); it is set when the check ends intact.
IntegrityCheck CheckIntegrity(std::FILE* file, bool setupFile, uint8_t* buffer, std::size_t bufferSize,
                              IntegrityProgress* progress = nullptr,
                              IntegrityHelper* const* helpers = nullptr, int helperCount = 0,
                              VolumeDigest* digest = nullptr);

// A short English reason for a log line ("the record is damaged"); empty for kNone.
const char* IntegrityFaultText(IntegrityFault fault);

}  // namespace tarv
