// list, verify and extract on good, truncated and damaged sets: a clear message and exit 1 for
// every fault, 0 for a good set; extraction never writes outside its folder.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "payload/integrity_record.h"
#include "payload/setup_trailer.h"
#include "set_reader.h"
#include "tarvpack_test_support.h"
#include "text/sha256.h"

namespace tarvpack::test {
namespace {

namespace fs = std::filesystem;

// An LZSS set of three volumes whose last stream is a tiny compressed file ("abcd") at a known
// place.
class SetCheck : public ::testing::Test {
protected:
    void SetUp() override {
        w.Write("app/a.txt", TextBytes(9000, 1));
        w.Write("app/b.bin", RandomBytes(6000, 2));
        w.Write("app/c.txt", "abcd");
        w.Write("desc.ini",
                DescriptionHead("VolumeSize = 5000\n") + "[Files]\nFolder = app -> [InstallDir]\n");
        const RunResult build = w.Build({"--codec", "lzss"});
        ASSERT_EQ(build.code, 0) << build.err;
        SetupSet set;
        Diagnostics diag;
        ASSERT_TRUE(set.Open(w.Path("out/Setup.exe"), w.Path("p.xml"), diag));
        last = set.Files().back();
        ASSERT_EQ(last.destination, "[InstallDir]\\c.txt");
        ASSERT_EQ(last.size, 5) << "a flag byte and four literals";
        volumes = set.VolumeOf(last.offset + last.size - 1);
        ASSERT_GE(volumes, 3);
    }

    // Overwrites bytes of the file at `relative`, from `at` on.
    void Patch(const std::string& relative, int64_t at, const std::string& bytes) {
        std::fstream f(w.Path(relative), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(f.good());
    }
    // The file and position of the last stream's first byte.
    std::pair<std::string, int64_t> LastStreamAt() const {
        const int v = static_cast<int>(last.offset / 5000) + 1;
        return {v == 1 ? "out/Setup.exe" : "out/Setup" + std::to_string(v) + ".Cab", last.offset % 5000};
    }
    // Extraction only decodes: it notices what the reader cannot get past, not bad contents.
    void ExpectFault(const char* text, bool extractFails = true) {
        const RunResult verify = w.Run({"verify", w.Arg("out/Setup.exe")});
        EXPECT_EQ(verify.code, 1) << verify.out;
        EXPECT_NE(verify.err.find(text), std::string::npos) << verify.err;
        const RunResult extract = w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg("x")});
        EXPECT_EQ(extract.code != 0, extractFails) << extract.err;
    }

    Workspace w;
    FileListEntry last;
    int volumes = 0;
};

TEST_F(SetCheck, GoodSetListsVerifiesAndExtracts) {
    const RunResult list = w.Run({"list", w.Arg("out/Setup.exe")});
    ASSERT_EQ(list.code, 0) << list.err;
    for (const char* text :
         {"Set identifier 20261217120000123456789", "Product        Viewer 2.0",
          "Install path   [Program Files]\\TarvSoft\\Viewer", "DiskSize       5000", "FileQty        3",
          "SoftwareSize   15004",
          "Pages          welcome, program folder, install path, progress, finish (programs to run)",
          "[TempFileDir]\\~TarvInstall-Language.ini", "[InstallDir]\\c.txt", "4 file(s)"})
        EXPECT_NE(list.out.find(text), std::string::npos) << text << "\n" << list.out;
    const RunResult verify = w.Run({"verify", w.Arg("out/Setup.exe")});
    EXPECT_EQ(verify.code, 0) << verify.err;
    EXPECT_NE(verify.out.find("OK: "), std::string::npos);
    EXPECT_EQ(w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg("x")}).code, 0);
    EXPECT_EQ(w.Read("x/InstallDir/c.txt"), "abcd");
}

TEST_F(SetCheck, TruncatedSetupFile) {
    const std::string bytes = w.Read("out/Setup.exe");
    w.Write("out/Setup.exe", bytes.substr(0, bytes.size() - 100));
    ExpectFault("the trailer does not fit the file");
    EXPECT_EQ(w.Run({"list", w.Arg("out/Setup.exe")}).code, 1);
}

TEST_F(SetCheck, NotASetupFileAtAll) {
    for (const std::string& bytes : {std::string(), std::string("MZ tiny"), RandomBytes(5000, 9)}) {
        w.Write("out/Setup.exe", bytes);
        const RunResult list = w.Run({"list", w.Arg("out/Setup.exe")});
        EXPECT_EQ(list.code, 1) << bytes.size();
        EXPECT_NE(list.err.find("Setup.exe: error: "), std::string::npos) << list.err;
        EXPECT_EQ(w.Run({"verify", w.Arg("out/Setup.exe")}).code, 1);
    }
    EXPECT_EQ(w.Run({"verify", w.Arg("out/none.exe")}).code, 1);
}

TEST_F(SetCheck, MissingVolume) {
    fs::remove(w.Path("out/Setup2.Cab"));
    ExpectFault("Setup2.Cab (volume 2): missing");
    const RunResult extract = w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg("y")});
    EXPECT_EQ(extract.code, 1);
    EXPECT_NE(extract.err.find("volume 2 ("), std::string::npos) << extract.err;
    EXPECT_NE(extract.err.find("Setup2.Cab): missing, or not of this set"), std::string::npos) << extract.err;
}

TEST_F(SetCheck, TruncatedLastVolume) {
    const std::string name = "out/Setup" + std::to_string(volumes) + ".Cab";
    const std::string bytes = w.Read(name);
    w.Write(name, bytes.substr(0, bytes.size() - 3));
    ExpectFault("(cut short or damaged)");
}

TEST_F(SetCheck, VolumeOfAnotherSet) {
    Patch("out/Setup2.Cab", static_cast<int64_t>(w.Read("out/Setup2.Cab").size()) - 76, "9");
    ExpectFault("Setup2.Cab: belongs to another set");
}

TEST_F(SetCheck, DamagedCompressedStreams) {
    const auto [file, at] = LastStreamAt();
    ASSERT_EQ(w.Read(file).substr(static_cast<std::size_t>(at), 5),
              "\x0F"
              "abcd");
    // Flag byte 0x00: "ab" and "cd" read as two references: aligned, but the sizes are wrong.
    Patch(file, at, std::string(1, '\0'));
    ExpectFault("SoftwareSize says \"15004\"", false);
    // Flag byte 0x07: three literals, then a reference cut after its first byte.
    Patch(file, at, "\x07");
    ExpectFault("(it ends inside a reference)", false);
}

TEST_F(SetCheck, DamagedFileListOrder) {
    // A trailer whose project lies elsewhere: the payload no longer ends where the project starts.
    const std::string bytes = w.Read("out/Setup.exe");
    w.Write("out/Setup.exe", bytes.substr(0, 5000) + "X" + bytes.substr(5000));
    // The integrity record notices first: one byte more lies before it than it covers.
    ExpectFault("the integrity record covers ");
}

// Bytes that nothing else looks at: after the NUL of a set identifier. Only the integrity record
// notices that they changed, in the setup file and in a volume.
TEST_F(SetCheck, ABenignChangeIsCaughtByTheIntegrityRecordOnly) {
    EXPECT_NE(w.Run({"verify", w.Arg("out/Setup.exe")}).out.find("integrity records intact"),
              std::string::npos);
    for (const std::string name : {"out/Setup.exe", "out/Setup2.Cab"}) {
        const std::string original = w.Read(name);
        Patch(name, static_cast<int64_t>(original.size()) - 76 + 40, "x");
        const RunResult verify = w.Run({"verify", w.Arg("out/Setup.exe")});
        EXPECT_EQ(verify.code, 1) << name;
        EXPECT_NE(verify.err.find("do not match its integrity record"), std::string::npos) << verify.err;
        // Extraction decodes as before: nothing it reads has changed.
        EXPECT_EQ(
            w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg("x" + std::to_string(original.size()))}).code, 0);
        w.Write(name, original);
    }
}

TEST_F(SetCheck, ADamagedIntegrityRecord) {
    const std::string bytes = w.Read("out/Setup.exe");
    Patch("out/Setup.exe", static_cast<int64_t>(bytes.size()) - 76 - 32 + 17, "\x7F");
    ExpectFault("the integrity record is damaged");
    EXPECT_EQ(w.Run({"list", w.Arg("out/Setup.exe")}).code, 1);
}

// The setup file's record (version 2) holds the SHA-256 of each volume: list shows them, verify
// checks them. A volume changed and its own record made again passes its own record, not the
// setup file's digest. A version-1 record (an earlier packer's) still verifies, without digests.
TEST_F(SetCheck, TheSetupFilesRecordHoldsEachVolumesDigest) {
    const RunResult list = w.Run({"list", w.Arg("out/Setup.exe")});
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_NE(list.out.find("Integrity      version 2, SHA-256 of " + std::to_string(volumes - 1) +
                            " volume file(s)\n"),
              std::string::npos)
        << list.out;
    for (int v = 2; v <= volumes; ++v) {
        const std::string name = "Setup" + std::to_string(v) + ".Cab";
        EXPECT_NE(list.out.find("  " + name + "   " + tarv::Sha256Hex(w.Read("out/" + name)) + "\n"),
                  std::string::npos)
            << name << "\n"
            << list.out;
    }
    const RunResult verify = w.Run({"verify", w.Arg("out/Setup.exe")});
    EXPECT_EQ(verify.code, 0) << verify.err;
    EXPECT_NE(verify.out.find("version 2: the volumes' SHA-256 match"), std::string::npos) << verify.out;

    const std::string setup = w.Read("out/Setup.exe");
    for (int v = 2; v <= volumes; ++v) {
        SCOPED_TRACE(v);
        const std::string name = "out/Setup" + std::to_string(v) + ".Cab";
        const std::string original = w.Read(name);
        std::string forged = original;
        forged[10] = static_cast<char>(forged[10] ^ 0x01);
        w.Write(name, Resealed(forged, false));
        const RunResult forgedVerify = w.Run({"verify", w.Arg("out/Setup.exe")});
        EXPECT_EQ(forgedVerify.code, 1) << forgedVerify.out;
        EXPECT_NE(forgedVerify.err.find(
                      "Setup" + std::to_string(v) +
                      ".Cab: its SHA-256 differs from the one in the setup file's integrity record"),
                  std::string::npos)
            << forgedVerify.err;
        w.Write(name, original);
        // The setup file's digest of this volume changed instead, and its record made again.
        tarv::VolumeTable table = VolumeTableOf(setup);
        ASSERT_EQ(table.digests.size(), static_cast<std::size_t>(volumes - 1));
        table.digests[static_cast<std::size_t>(v - 2)][31] ^= 0x80;
        w.Write("out/Setup.exe", Resealed(setup, true, &table));
        EXPECT_EQ(w.Run({"verify", w.Arg("out/Setup.exe")}).code, 1);
        w.Write("out/Setup.exe", setup);
    }
    // A digest too few: the table no longer vouches for every volume.
    tarv::VolumeTable shorter = VolumeTableOf(setup);
    shorter.digests.pop_back();
    w.Write("out/Setup.exe", Resealed(setup, true, &shorter));
    const RunResult fewer = w.Run({"verify", w.Arg("out/Setup.exe")});
    EXPECT_EQ(fewer.code, 1);
    EXPECT_NE(fewer.err.find("the payload needs " + std::to_string(volumes - 1)), std::string::npos)
        << fewer.err;

    w.Write("out/Setup.exe", Resealed(setup, true));
    const RunResult v1 = w.Run({"verify", w.Arg("out/Setup.exe")});
    EXPECT_EQ(v1.code, 0) << v1.err;
    EXPECT_NE(v1.out.find("integrity records intact (version 1)"), std::string::npos) << v1.out;
    const RunResult v1List = w.Run({"list", w.Arg("out/Setup.exe")});
    EXPECT_NE(v1List.out.find("Integrity      version 1\n"), std::string::npos) << v1List.out;
}

// What another builder (or an older one) writes: the trailer straight after the project, field 68
// holding 2. It reads and verifies as before, without a record.
TEST_F(SetCheck, ASetWithoutIntegrityRecordsStillVerifies) {
    const int64_t end = last.offset + last.size;
    for (int v = 1; v <= volumes; ++v) {
        const std::string name = v == 1 ? "out/Setup.exe" : "out/Setup" + std::to_string(v) + ".Cab";
        const std::string bytes = w.Read(name);
        std::string trailer = bytes.substr(bytes.size() - 76);
        int64_t content = std::min<int64_t>(5000, end - (v - 1) * 5000);  // a volume's share
        if (v == 1) {
            tarv::SetupTrailer t;
            ASSERT_TRUE(t.Parse(reinterpret_cast<const uint8_t*>(trailer.data()), trailer.size()));
            content = static_cast<int64_t>(t.projectOffset) + t.projectSize;
        }
        // The setup file's record is preceded by the SHA-256 of each volume.
        const int64_t table = v == 1 ? 16 + 32 * (volumes - 1) : 0;
        ASSERT_EQ(bytes.size(), content + tarv::IntegrityPadding(content) + table + 32 + 76) << name;
        trailer[68] = 2;
        trailer[69] = trailer[70] = trailer[71] = 0;
        w.Write(name, bytes.substr(0, static_cast<std::size_t>(content)) + trailer);
    }
    const RunResult verify = w.Run({"verify", w.Arg("out/Setup.exe")});
    EXPECT_EQ(verify.code, 0) << verify.err;
    EXPECT_NE(verify.out.find("no integrity record"), std::string::npos) << verify.out;
    EXPECT_EQ(w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg("x")}).code, 0);
    EXPECT_EQ(w.Read("x/InstallDir/c.txt"), "abcd");
}

// The stub as a PE32 image whose header has room for a signature's fields (what a linker writes).
std::string PeStub(const std::string& fake) {
    std::string stub = fake;
    const uint32_t pe = 0x80;
    std::memcpy(&stub[0x3C], &pe, 4);
    std::memcpy(&stub[pe], "PE\0\0", 4);
    const std::size_t optional = pe + 24;
    stub[optional] = 0x0B;
    stub[optional + 1] = 0x01;
    const uint32_t count = 16;
    std::memcpy(&stub[optional + 92], &count, 4);
    std::memset(&stub[optional + 96 + 32], 0, 8);  // no certificate table yet
    return stub;
}

// What signing does to a setup file: a new checksum, the certificate-table entry, the table itself
// after the trailer (the file is a multiple of 8 bytes already).
void SignLikeAuthenticode(Workspace& w, const std::string& name, const std::string& table) {
    std::string bytes = w.Read(name);
    ASSERT_EQ(bytes.size() % 8, 0u);
    const std::size_t optional = 0x80 + 24;
    const uint32_t checksum = 0x0004A7B1;
    std::memcpy(&bytes[optional + 64], &checksum, 4);
    const auto at = static_cast<uint32_t>(bytes.size());
    const auto size = static_cast<uint32_t>(table.size());
    std::memcpy(&bytes[optional + 96 + 32], &at, 4);
    std::memcpy(&bytes[optional + 96 + 36], &size, 4);
    w.Write(name, bytes + table);
}

TEST(SignedSet, TheTrailerBeforeTheCertificateTableAndTheRecordStillHolds) {
    Workspace w;
    w.Write("stub.exe", PeStub(w.Read("stub.exe")));
    w.Write("app/a.bin", RandomBytes(7000, 1));
    w.Write("app/c.txt", "abcd");
    w.Write("desc.ini", DescriptionHead("VolumeSize = 6000\n") + "[Files]\nFolder = app -> [InstallDir]\n");
    ASSERT_EQ(w.Build().code, 0);
    ASSERT_TRUE(w.Exists("out/Setup2.Cab"));
    ASSERT_NO_FATAL_FAILURE(SignLikeAuthenticode(w, "out/Setup.exe", RandomBytes(1200, 4)));

    const RunResult verify = w.Run({"verify", w.Arg("out/Setup.exe")});
    EXPECT_EQ(verify.code, 0) << verify.err;
    EXPECT_NE(verify.out.find("integrity records intact"), std::string::npos) << verify.out;
    const RunResult list = w.Run({"list", w.Arg("out/Setup.exe")});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_NE(list.out.find("Set identifier 20261217120000123456789"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Byte 68        827740756 (integrity record)"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Signature      certificate table of 1200 bytes at "), std::string::npos)
        << list.out;
    ASSERT_EQ(w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg("x")}).code, 0);
    EXPECT_EQ(w.Read("x/InstallDir/c.txt"), "abcd");

    // A changed byte of the signed part: caught. One of the certificate table: not covered.
    std::string bytes = w.Read("out/Setup.exe");
    bytes[bytes.size() - 10] ^= 1;
    w.Write("out/Setup.exe", bytes);
    EXPECT_EQ(w.Run({"verify", w.Arg("out/Setup.exe")}).code, 0);
    bytes[1500] ^= 1;
    w.Write("out/Setup.exe", bytes);
    const RunResult damaged = w.Run({"verify", w.Arg("out/Setup.exe")});
    EXPECT_EQ(damaged.code, 1);
    EXPECT_NE(damaged.err.find("do not match its integrity record"), std::string::npos) << damaged.err;
}

TEST(ExtractionPaths, SafeMappingOnly) {
    const struct {
        const char* destination;
        const char* relative;  // generic form; nullptr: refused
    } cases[] = {
        {"[InstallDir]\\a\\b.txt", "InstallDir/a/b.txt"},
        {"[TEMPFILEDIR]\\~x.ini", "TempFileDir/~x.ini"},
        {"[Windows Directory]\\Tarv-UnInstall.exe", "Windows Directory/Tarv-UnInstall.exe"},
        {"[Absolute Directory]D:\\Data\\x", "Absolute Directory/D/Data/x"},
        {"[InstallDir]\\\xCE\xC4\\\xCB\xB5.txt", "InstallDir/\xE6\x96\x87/\xE8\xAF\xB4.txt"},
        {"[InstallDir]\\..\\..\\etc\\passwd", nullptr},
        {"[InstallDir]\\a\\..\\b", nullptr},
        {"[InstallDir]\\.", nullptr},
        {"[InstallDir]\\a\\\\b", nullptr},
        {"[InstallDir]\\/etc/passwd", nullptr},
        {"[InstallDir]\\C:\\x", nullptr},
        {"[Absolute Directory]\\etc\\passwd", nullptr},
        {"[Absolute Directory]..\\x", nullptr},
        {"[Nowhere]\\x", nullptr},
        {"C:\\x", nullptr},
        {"[InstallDir]x", nullptr},
        {"[InstallDir]\\\x81", nullptr},
    };
    for (const auto& c : cases) {
        fs::path relative;
        std::string why;
        const bool ok = ExtractionPath(c.destination, relative, why);
        EXPECT_EQ(ok, c.relative != nullptr) << c.destination;
        if (ok && c.relative) {
            EXPECT_EQ(relative.generic_u8string(), c.relative);
        }
    }
}

TEST(FileListEntries, StrictParsing) {
    FileListEntry e = ParseFileListEntry("[InstallDir]\\a.txt,3000,12,n,2004-5-1 3:49:42");
    EXPECT_EQ(e.problem, "");
    EXPECT_EQ(e.offset, 3000);
    EXPECT_EQ(e.size, 12);
    EXPECT_EQ(e.kind, 'N');
    EXPECT_EQ(e.time, "2004-5-1 3:49:42");
    for (const char* bad :
         {"[InstallDir]\\a.txt,3000,12,N", "[InstallDir]\\a.txt,30x0,12,N,t", "[InstallDir]\\a.txt,3000,,N,t",
          "[InstallDir]\\a.txt,3000,12,AB,t", ",3000,12,N,t", "[InstallDir]\\a.txt,2147483647,1,N,t"})
        EXPECT_NE(ParseFileListEntry(bad).problem, "") << bad;
}

}  // namespace
}  // namespace tarvpack::test
