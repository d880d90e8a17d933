// The integrity record's version 2: the setup file's table of the volumes' SHA-256 before the
// record of version 1. Its bytes, the check that reads it (and a setup program that knows only
// version 1, which still finds an intact record), and the reader that refuses a volume whose
// digest differs although its own record was made again for its changed bytes, as anyone can.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "payload/crc32c.h"
#include "payload/integrity_check.h"
#include "payload/integrity_record.h"
#include "payload/payload_reader.h"
#include "payload/setup_trailer.h"
#include "payload/stdio_file.h"
#include "payload_test_support.h"
#include "support/temp_dir.h"
#include "text/sha256.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarv {
namespace {

VolumeDigest DigestOf(const std::string& bytes) {
    Sha256 hash;
    hash.Add(bytes.data(), bytes.size());
    return hash.Finish();
}

VolumeTable TableOf(std::initializer_list<std::string> volumes) {
    VolumeTable table;
    for (const std::string& v : volumes) table.digests.push_back(DigestOf(v));
    return table;
}

// A file of content and trailer (as SetupBuilder writes them) sealed as the packer does: padding,
// a setup file's volume table when given, the record and the trailer, which now announces it.
// Without a table, what anyone can do to a changed volume.
std::string Sealed(const std::string& file, const VolumeTable* table = nullptr) {
    std::string content = file.substr(0, file.size() - 76);
    std::string trailer = file.substr(file.size() - 76);
    const uint32_t marker = kIntegrityMarker;
    std::memcpy(&trailer[68], &marker, 4);
    content.append(IntegrityPadding(static_cast<int64_t>(content.size())), '\0');
    if (table != nullptr) {
        const std::vector<uint8_t> bytes = table->Serialize();
        content.append(bytes.begin(), bytes.end());
    }
    IntegrityRecord record;
    record.coveredLength = content.size();
    record.crc = Crc32c(Crc32c(0, content.data(), content.size()), trailer.data(), trailer.size());
    const auto recordBytes = record.Serialize();
    return content + std::string(recordBytes.begin(), recordBytes.end()) + trailer;
}

TEST(VolumeTableTest, RoundTripEveryDamagedByteAndImpossibleCounts) {
    for (std::size_t count : {0u, 1u, 3u}) {
        VolumeTable table;
        for (std::size_t i = 0; i < count; ++i) {
            VolumeDigest d{};
            d.fill(static_cast<uint8_t>(0x40 + i));
            table.digests.push_back(d);
        }
        const std::vector<uint8_t> bytes = table.Serialize();
        ASSERT_EQ(bytes.size(), count * 32 + 16);
        EXPECT_EQ(std::string(bytes.end() - 16, bytes.end() - 8), "TARVSUM2");
        EXPECT_EQ(VolumeTable::FooterCount(bytes.data() + bytes.size() - 16), static_cast<int64_t>(count));
        VolumeTable read;
        ASSERT_TRUE(VolumeTable::Parse(bytes.data(), bytes.size(), &read)) << count;
        EXPECT_EQ(read.digests, table.digests);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::vector<uint8_t> damaged = bytes;
            damaged[i] ^= 0x04;
            EXPECT_FALSE(VolumeTable::Parse(damaged.data(), damaged.size(), &read)) << count << " byte " << i;
        }
        EXPECT_FALSE(VolumeTable::Parse(bytes.data() + 1, bytes.size() - 1, &read)) << "a byte short";
    }
    // A record of version 1 before which the content ends: no footer. A footer whose count no set
    // can have is damaged, not absent.
    const auto v1 = IntegrityRecord{}.Serialize();
    EXPECT_EQ(VolumeTable::FooterCount(v1.data()), -1);
    std::vector<uint8_t> huge = VolumeTable{}.Serialize();
    huge[8 + 3] = 0x7F;
    EXPECT_EQ(VolumeTable::FooterCount(huge.data()), -2);
}

class VolumeDigestTest : public ::testing::Test {
protected:
    static constexpr int32_t kVolumeSize = 3000;

    void SetUp() override {
        builder_.Add(test::RandomBytes(7000, 3));  // the setup file's share, volume 2, part of volume 3
        ASSERT_EQ(builder_.VolumeCount(kVolumeSize), 3);
        setup_ = builder_.SetupFileBytes(kVolumeSize);
        volume2_ = Sealed(builder_.VolumeFileBytes(2, kVolumeSize));
        volume3_ = Sealed(builder_.VolumeFileBytes(3, kVolumeSize));
    }

    IntegrityCheck Check(const std::string& bytes, bool setupFile, VolumeDigest* digest = nullptr) {
        const std::string path = dir_.File("checked.bin");
        test::WriteBytes(path, bytes);
        UniqueFile in = OpenFile(path.c_str(), "rb");
        EXPECT_TRUE(in);
        std::vector<uint8_t> buffer(1024 + 13);
        return CheckIntegrity(in.get(), setupFile, buffer.data(), buffer.size(), nullptr, nullptr, 0, digest);
    }

    // Writes the set and opens volumes 2 and 3 in turn as the setup program does; how many opened.
    int OpenVolumes(const std::string& setup, const std::string& volume2, const std::string& volume3,
                    IntegrityFault* fault) {
        const std::string setupPath = dir_.File("setup.exe");
        test::WriteBytes(setupPath, setup);
        test::WriteBytes(dir_.File("Setup2.Cab"), volume2);
        test::WriteBytes(dir_.File("Setup3.Cab"), volume3);
        std::atomic<uint8_t> stop{0};
        PayloadReader reader(stop);
        EXPECT_TRUE(reader.OpenSetupFile(BoundString(setupPath.c_str())));
        EXPECT_EQ(reader.CheckSetupFile(nullptr).state, IntegrityState::kIntact);
        reader.SetVolumeSize(kVolumeSize);
        int opened = 0;
        while (opened < 2 && reader.NextVolume()) ++opened;
        *fault = reader.DamagedFault();
        if (opened < 2) {
            EXPECT_EQ(reader.DamagedFile().Bytes(), dir_.File("Setup" + std::to_string(opened + 2) + ".Cab"));
        }
        return opened;
    }

    test::TempDir dir_;
    test::SetupBuilder builder_;
    std::string setup_, volume2_, volume3_;
};

TEST_F(VolumeDigestTest, TheCheckReadsTheTableAndAVersion1ReaderStillFindsItsRecord) {
    const VolumeTable table = TableOf({volume2_, volume3_});
    const std::string v2 = Sealed(setup_, &table);
    const IntegrityCheck check = Check(v2, true);
    EXPECT_EQ(check.state, IntegrityState::kIntact);
    EXPECT_EQ(check.version, 2);
    EXPECT_EQ(check.tableSize, 16 + 2 * 32);
    EXPECT_EQ(check.volumeDigests, table.digests);
    // The record's 32 bytes before the trailer are a version-1 record over everything before it,
    // the table included: what a setup program of an earlier release parses and checks.
    IntegrityRecord record;
    const auto* recordBytes = reinterpret_cast<const uint8_t*>(v2.data() + v2.size() - 76 - 32);
    ASSERT_TRUE(IntegrityRecord::Parse(recordBytes, 32, &record));
    EXPECT_EQ(record.coveredLength, v2.size() - 76 - 32);
    EXPECT_EQ(std::string(v2.data() + v2.size() - 76 - 32 + 8, 4), std::string("\1\0\0\0", 4));

    // An old record without a table; and a volume's record, where no table is looked for.
    const IntegrityCheck v1 = Check(Sealed(setup_), true);
    EXPECT_EQ(v1.state, IntegrityState::kIntact);
    EXPECT_EQ(v1.version, 1);
    EXPECT_TRUE(v1.volumeDigests.empty());
    EXPECT_EQ(Check(volume2_, false).version, 1);

    // A changed digest, with the record as it was or made again: the table's own CRC tells; so
    // does it a count that no longer fits the file.
    std::string changed = v2;
    const std::size_t tableStart = v2.size() - 76 - 32 - static_cast<std::size_t>(check.tableSize);
    changed[tableStart + 40] ^= 1;
    EXPECT_EQ(Check(changed, true).fault, IntegrityFault::kRecordDamaged);
    const std::string content = changed.substr(0, changed.size() - 76 - 32);
    EXPECT_EQ(Check(Sealed(content + changed.substr(changed.size() - 76)), true).fault,
              IntegrityFault::kRecordDamaged);
    std::string counted = v2;
    counted[v2.size() - 76 - 32 - 16 + 8] = 100;
    EXPECT_EQ(
        Check(Sealed(counted.substr(0, counted.size() - 108) + counted.substr(counted.size() - 76)), true)
            .fault,
        IntegrityFault::kRecordDamaged);
}

TEST_F(VolumeDigestTest, TheDigestComesFromTheChecksOwnReads) {
    VolumeDigest digest{};
    EXPECT_EQ(Check(volume2_, false, &digest).state, IntegrityState::kIntact);
    EXPECT_EQ(digest, DigestOf(volume2_)) << "the whole file, record and trailer included";
    std::string damaged = volume2_;
    damaged[10] ^= 1;
    VolumeDigest untouched{};
    EXPECT_EQ(Check(damaged, false, &untouched).state, IntegrityState::kMismatch);
    EXPECT_EQ(untouched, VolumeDigest{}) << "set only when the check ends intact";
}

// A volume changed and its own record made again: refused against a version-2 setup file, as is a
// volume the table has no digest for. A version-1 setup file cannot tell, and installs as before.
TEST_F(VolumeDigestTest, AChangedVolumeWithItsRecordMadeAgainIsRefused) {
    const auto forged = [](std::string volume) {
        std::string file = volume.substr(0, kVolumeSize) + volume.substr(volume.size() - 76);
        file[100] ^= 0x55;
        return Sealed(file);
    };
    const VolumeTable both = TableOf({volume2_, volume3_});
    const VolumeTable onlyVolume2 = TableOf({volume2_});
    const struct {
        const char* what;
        std::string setup, volume2, volume3;
        int opened;
        IntegrityFault fault;
    } cases[] = {
        {"intact set", Sealed(setup_, &both), volume2_, volume3_, 2, IntegrityFault::kNone},
        {"volume 2 forged", Sealed(setup_, &both), forged(volume2_), volume3_, 0,
         IntegrityFault::kDigestMismatch},
        {"volume 3 forged", Sealed(setup_, &both), volume2_, forged(volume3_), 1,
         IntegrityFault::kDigestMismatch},
        {"volumes swapped and renumbered", Sealed(setup_, &both), volume2_,
         [&] {
             std::string v = volume2_.substr(0, kVolumeSize) + volume2_.substr(volume2_.size() - 76);
             v[v.size() - 4] = 3;  // its trailer's volume number
             return Sealed(v);
         }(),
         1, IntegrityFault::kDigestMismatch},
        {"no digest for volume 3", Sealed(setup_, &onlyVolume2), volume2_, volume3_, 1,
         IntegrityFault::kNoDigest},
        {"version-1 setup file", Sealed(setup_), forged(volume2_), forged(volume3_), 2,
         IntegrityFault::kNone},
    };
    for (const auto& c : cases) {
        IntegrityFault fault = IntegrityFault::kNone;
        EXPECT_EQ(OpenVolumes(c.setup, c.volume2, c.volume3, &fault), c.opened) << c.what;
        EXPECT_EQ(fault, c.fault) << c.what;
    }
}

// What is decoded is what was checked: the reader holds the volume it checked, so nobody can write
// it, rename it or put another file in its place until the reader moves on.
TEST_F(VolumeDigestTest, TheVolumeIsHeldWhileItIsRead) {
    const VolumeTable table = TableOf({volume2_, volume3_});
    const std::string setupPath = dir_.File("setup.exe");
    test::WriteBytes(setupPath, Sealed(setup_, &table));
    test::WriteBytes(dir_.File("Setup2.Cab"), volume2_);
    test::WriteBytes(dir_.File("Setup3.Cab"), volume3_);
    std::atomic<uint8_t> stop{0};
    PayloadReader reader(stop);
    ASSERT_TRUE(reader.OpenSetupFile(BoundString(setupPath.c_str())));
    ASSERT_EQ(reader.CheckSetupFile(nullptr).state, IntegrityState::kIntact);
    reader.SetVolumeSize(kVolumeSize);
    ASSERT_TRUE(reader.NextVolume());
    const std::string volume = dir_.File("Setup2.Cab");
    UniqueFile reading = OpenFile(volume.c_str(), "rb");
    EXPECT_TRUE(reading) << "others may still read it";
#ifdef _WIN32
    HANDLE writer =
        CreateFileA(volume.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing";
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    const std::string aside = dir_.File("aside.cab");
    EXPECT_FALSE(MoveFileA(volume.c_str(), aside.c_str())) << "renamed";
    EXPECT_FALSE(DeleteFileA(volume.c_str())) << "deleted";
    // Once the reader has moved on, the volume is free again.
    reading.reset();
    ASSERT_TRUE(reader.NextVolume());
    EXPECT_TRUE(MoveFileA(volume.c_str(), aside.c_str()));
#endif
}

}  // namespace
}  // namespace tarv
