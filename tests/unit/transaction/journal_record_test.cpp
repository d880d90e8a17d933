#include "transaction/journal_record.h"

#include <gtest/gtest.h>

#include <string>

namespace tarv {
namespace {

JournalRecord Record(RecordKind kind, std::vector<BoundString> fields) {
    JournalRecord record;
    record.kind = kind;
    record.fields = std::move(fields);
    return record;
}

std::string Journal(const std::vector<JournalRecord>& records) {
    std::string bytes;
    for (const JournalRecord& record : records) bytes += EncodeJournalRecord(record);
    return bytes;
}

void ExpectSame(const std::vector<JournalRecord>& expected, const std::vector<JournalRecord>& read) {
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(static_cast<char>(read[i].kind), static_cast<char>(expected[i].kind)) << i;
        ASSERT_EQ(read[i].fields.size(), expected[i].fields.size()) << i;
        for (std::size_t f = 0; f < read[i].fields.size(); ++f)
            EXPECT_EQ(read[i].fields[f].Bytes(), expected[i].fields[f].Bytes()) << i << "." << f;
    }
}

// Paths with blanks and double-byte names, values with tabs, line ends, zero bytes and "%".
std::vector<JournalRecord> Sample() {
    return {
        Record(RecordKind::kHeader, {"1", "Viewer", "2.1", "Viewer 2.1"}),
        Record(RecordKind::kInstallFolder,
               {"C:\\Program Files\\Viewer", "C:\\Program Files\\Viewer\\TarvInstall Viewer 2.1.xml"}),
        Record(RecordKind::kFolder, {"C:\\Games\\\xb3\\\\\xa4\xa4\xa4\xe5"}),  // Big5 with a 0x5C trail byte
        Record(RecordKind::kNewFile, {"C:\\a b\\c.txt", "C:\\a b\\~tarv1.tmp"}),
        Record(RecordKind::kReplacedFile, {"C:\\x.dll", "", "C:\\Windows\\TarvInstall\\Journal\\1\\b1"}),
        Record(RecordKind::kValue, {"HKEY_LOCAL_MACHINE", "SOFTWARE\\X", "a\tb\r\nc%d",
                                    std::string("1:41\0" "42", 6)}),
        Record(RecordKind::kValue, {"HKEY_CURRENT_USER", "Software\\X", "", "-"}),
        Record(RecordKind::kCommitted, {}),
    };
}

TEST(JournalRecord, RoundTripsEveryByte) {
    std::vector<JournalRecord> records = Sample();
    std::string every;
    for (int c = 0; c < 256; ++c) every += static_cast<char>(c);
    records.push_back(Record(RecordKind::kProgram, {BoundString(every), "", "%41"}));
    bool whole = false;
    ExpectSame(records, DecodeJournal(Journal(records), &whole));
    EXPECT_TRUE(whole);
    // Each record is one line: nothing in a field ends it.
    for (const JournalRecord& record : records) {
        const std::string line = EncodeJournalRecord(record);
        EXPECT_EQ(line.find('\n'), line.size() - 1);
    }
}

TEST(JournalRecord, ReadingStopsAtTheFirstLineThatIsNotWhole) {
    const std::vector<JournalRecord> records = Sample();
    const std::string bytes = Journal(records);
    const std::size_t third = bytes.find("\r\n", bytes.find("\r\n") + 2) + 2;  // where record 3 starts
    struct Damage {
        const char* what;
        std::string bytes;
        std::size_t kept;
    };
    std::string flipped = bytes;
    flipped[third + 5] ^= 0x01;  // a byte of record 3's field
    std::string badKind = bytes;
    badKind[third] = 'Z';
    const Damage cases[] = {
        {"cut inside record 3", bytes.substr(0, third + 7), 2},
        {"cut before record 3's line end", bytes.substr(0, bytes.find("\r\n", third)), 2},
        {"a byte changed in record 3", flipped, 2},
        {"an unknown kind", badKind, 2},
        {"nothing", "", 0},
        {"a line end alone", "\r\n", 0},
        {"no checksum", "M\r\n", 0},
    };
    for (const Damage& d : cases) {
        bool whole = true;
        const std::vector<JournalRecord> read = DecodeJournal(d.bytes, &whole);
        EXPECT_EQ(read.size(), d.kept) << d.what;
        EXPECT_EQ(whole, d.bytes.empty()) << d.what;
    }
}

TEST(JournalRecord, ValueStates) {
    bool present = true;
    uint32_t type = 9;
    std::string data = "x";
    ASSERT_TRUE(DecodeValueState(BoundString(EncodeValueState(false, 1, "ignored")), &present, &type, &data));
    EXPECT_FALSE(present);
    const std::string binary("\0\x01\xff\x7f", 4);
    const std::string text = EncodeValueState(true, 4294967295u, binary);
    EXPECT_EQ(text, "4294967295:0001FF7F");
    ASSERT_TRUE(DecodeValueState(BoundString(text), &present, &type, &data));
    EXPECT_TRUE(present);
    EXPECT_EQ(type, 4294967295u);
    EXPECT_EQ(data, binary);
    ASSERT_TRUE(DecodeValueState("1:", &present, &type, &data));  // an empty string value's data
    EXPECT_TRUE(data.empty());
    for (const char* bad : {"", "1", ":00", "1:0", "1:0G", "x:00", "4294967296:00", "12345678901:00"})
        EXPECT_FALSE(DecodeValueState(bad, &present, &type, &data)) << bad;
}

}  // namespace
}  // namespace tarv
