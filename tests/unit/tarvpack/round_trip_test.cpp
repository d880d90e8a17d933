// build -> extract gives back every file byte for byte, with both codecs: one setup file, volume
// sets whose streams cross one and two volume ends, empty and stored files, GB2312 names; and the
// same bytes for any thread count.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "description.h"
#include "pack_plan.h"
#include "payload/integrity_record.h"
#include "set_reader.h"
#include "set_writer.h"
#include "tarvpack_test_support.h"
#include "text/code_page.h"

namespace tarvpack::test {
namespace {

namespace fs = std::filesystem;

std::vector<FileListEntry> FileListOf(const Workspace& w, const std::string& setup) {
    SetupSet set;
    Diagnostics diag;
    EXPECT_TRUE(set.Open(w.Path(setup), w.Path("listed-project.xml"), diag));
    return set.Files();
}

class RoundTripBoth : public ::testing::TestWithParam<const char*> {
protected:
    bool Solid() const { return std::string(GetParam()) != "lzss"; }
    bool Chains() const { return std::string(GetParam()) == "lzma2"; }
    std::vector<std::string> Codec() const { return {"--codec", GetParam()}; }
};

TEST_P(RoundTripBoth, OneSetupFileWithTreesEmptyStoredAndChineseNames) {
    Workspace w;
    w.Write("app/Viewer.exe", "MZ" + RandomBytes(20000, 1));
    w.Write("app/readme.txt", TextBytes(50000, 2));
    w.Write("app/empty.dat", "");
    w.Write("app/data/archive.zip", RandomBytes(7000, 3));
    w.Write("app/\xE6\x96\x87\xE6\xA1\xA3/\xE8\xAF\xB4\xE6\x98\x8E.txt",
            TextBytes(3000, 4));  // 文档/说明.txt
    w.MakeFolder("app/logs/old");
    w.Write("big.bin", RandomBytes(70000, 5));
    w.Write("licence.htm", "<html><body>Licence</body></html>");
    w.Write("desc.ini",
            DescriptionHead() +
                "Licence = licence.htm\n"
                "[Files]\n"
                "StoreExtensions = zip\n"
                "Folder = app -> [InstallDir]\n"
                "File = big.bin -> [InstallDir]\\\xE6\x95\xB0\xE6\x8D\xAE\\big.bin, stored\n"  // 数据
                "EmptyFolder = [InstallDir]\\Cache\n");
    const RunResult build = w.Build(Codec());
    ASSERT_EQ(build.code, 0) << build.err;
    EXPECT_FALSE(w.Exists("out/Setup2.Cab"));
    ExpectExtractedLike(w, "out/Setup.exe",
                        {{"app/Viewer.exe", "InstallDir/Viewer.exe"},
                         {"app/readme.txt", "InstallDir/readme.txt"},
                         {"app/empty.dat", "InstallDir/empty.dat"},
                         {"app/data/archive.zip", "InstallDir/data/archive.zip"},
                         {"app/\xE6\x96\x87\xE6\xA1\xA3/\xE8\xAF\xB4\xE6\x98\x8E.txt",
                          "InstallDir/\xE6\x96\x87\xE6\xA1\xA3/\xE8\xAF\xB4\xE6\x98\x8E.txt"},
                         {"big.bin", "InstallDir/\xE6\x95\xB0\xE6\x8D\xAE/big.bin"},
                         {"lang.lng", "TempFileDir/~TarvInstall-Language.ini"},
                         {"licence.htm", "TempFileDir/~TarvInstall-SoftDoc.HTM"}});
    EXPECT_TRUE(fs::is_directory(w.Path("x/InstallDir/logs/old")));
    EXPECT_TRUE(fs::is_directory(w.Path("x/InstallDir/Cache")));

    // Kinds: the zip (by extension) and big.bin are stored, so their streams are their bytes.
    std::map<std::string, FileListEntry> byName;
    for (const FileListEntry& e : FileListOf(w, "out/Setup.exe")) byName[e.destination] = e;
    EXPECT_EQ(byName["[InstallDir]\\data\\archive.zip"].kind, 'N');
    EXPECT_EQ(byName["[InstallDir]\\data\\archive.zip"].size, 7000);
    EXPECT_EQ(byName["[InstallDir]\\\xCA\xFD\xBE\xDD\\big.bin"].kind, 'N');  // GB2312 数据
    EXPECT_EQ(byName["[InstallDir]\\empty.dat"].size, 0);
    EXPECT_EQ(byName["[InstallDir]\\readme.txt"].kind, 'A');
    EXPECT_EQ(byName.count("[InstallDir]\\\xCE\xC4\xB5\xB5\\\xCB\xB5\xC3\xF7.txt"), 1u);  // GB2312 文档\说明
    if (!Solid()) {
        EXPECT_LT(byName["[InstallDir]\\readme.txt"].size, 50000 / 2) << "text compresses";
        return;
    }
    // A solid setup: the files' own sizes; the stored files in stored streams of their own, the
    // others in zstd frames or LZMA2 chains (each stored file ends a chain, which goes on behind it).
    EXPECT_EQ(byName["[InstallDir]\\readme.txt"].size, 50000);
    std::unique_ptr<SetupSet> set = OpenSet(w);
    ASSERT_TRUE(set);
    std::vector<std::string> codecs;
    for (const tarv::SolidStream& stream : set->Streams())
        codecs.push_back(tarv::StreamCodecName(stream.codec));
    // Language file | licence | Viewer.exe, readme.txt (empty.dat takes no room) | archive.zip |
    // 说明.txt | big.bin.
    const std::string c = Chains() ? "lzma2" : "zstd";
    EXPECT_EQ(codecs, (std::vector<std::string>{c, c, c, "stored", c, "stored"}));
    EXPECT_EQ(set->Streams()[3].length, 7000);
    EXPECT_EQ(set->Streams()[5].length, 70000);
    EXPECT_LT(set->Streams()[2].length, 20000 + 50000 / 2) << "text compresses";
}

// The payload offset right behind the language file in an LZSS set: the stub and the language
// file's stream.
int64_t FirstProductOffset(const Workspace& w) {
    w.Write("probe.ini", DescriptionHead());
    const RunResult probe = w.Build({"--codec", "lzss"}, "probe.ini", "out/probe.exe");
    EXPECT_EQ(probe.code, 0) << probe.err;
    const auto files = FileListOf(w, "out/probe.exe");
    return files.empty() ? 0 : files[0].offset + files[0].size;
}

int Crossings(const FileListEntry& e, int64_t volumeSize) {
    if (e.size == 0) return 0;
    return static_cast<int>((e.offset + e.size - 1) / volumeSize - e.offset / volumeSize);
}

TEST(RoundTrip, LzssVolumeSetWithStreamsAcrossOneAndTwoVolumeEnds) {
    Workspace w;
    const int64_t p = FirstProductOffset(w);
    ASSERT_GT(p, 3000);
    ASSERT_LT(p, 3900);
    // With volumes of 8000 bytes and the stub's 3000, these stored streams lie at
    // [p, p+4000), [p+4000, p+14000) across two volume ends, [p+14000, p+22000) across one.
    w.Write("f1.bin", RandomBytes(4000, 11));
    w.Write("f2.bin", RandomBytes(10000, 12));
    w.Write("f3.bin", RandomBytes(8000, 13));
    w.Write("f4.txt", TextBytes(60000, 14));   // compressed, crosses at least one volume end
    w.Write("f5.bin", RandomBytes(9000, 15));  // compressed random data grows: crosses too
    w.Write("f6.dat", "");
    w.Write("desc.ini", DescriptionHead("VolumeSize = 8000\n") +
                            "[Files]\n"
                            "File = f1.bin -> [InstallDir]\\f1.bin, stored\n"
                            "File = f2.bin -> [InstallDir]\\f2.bin, N\n"
                            "File = f3.bin -> [InstallDir]\\f3.bin, stored\n"
                            "File = f4.txt -> [InstallDir]\\f4.txt\n"
                            "File = f5.bin -> [InstallDir]\\f5.bin\n"
                            "File = f6.dat -> [InstallDir]\\f6.dat\n");
    const RunResult build = w.Build({"-j", "3", "--codec", "lzss"});
    ASSERT_EQ(build.code, 0) << build.err;
    const auto files = FileListOf(w, "out/Setup.exe");
    ASSERT_EQ(files.size(), 7u);
    EXPECT_EQ(Crossings(files[1], 8000), 0);
    EXPECT_EQ(Crossings(files[2], 8000), 2);
    EXPECT_EQ(Crossings(files[3], 8000), 1);
    EXPECT_GE(Crossings(files[4], 8000), 1);
    EXPECT_GE(Crossings(files[5], 8000), 1);
    // The setup file: exactly 8000 payload bytes (stub included), the project, the trailer.
    const std::string setup = w.Read("out/Setup.exe");
    EXPECT_EQ(setup.substr(0, Workspace::kStubSize), w.Read("stub.exe"));
    const int64_t end = files.back().offset + files.back().size;
    const int volumes = static_cast<int>((end - 1) / 8000 + 1);
    for (int v = 2; v <= volumes; ++v) {
        const std::string name = "out/Setup" + std::to_string(v) + ".Cab";
        ASSERT_TRUE(w.Exists(name)) << name;
        const int64_t share = std::min<int64_t>(8000, end - (v - 1) * 8000);
        // Its share, the padding, its integrity record and its trailer.
        EXPECT_EQ(static_cast<int64_t>(w.Read(name).size()),
                  share + static_cast<int64_t>(tarv::IntegrityPadding(share)) + 32 + 76)
            << name;
    }
    EXPECT_FALSE(w.Exists("out/Setup" + std::to_string(volumes + 1) + ".Cab"));
    ExpectExtractedLike(w, "out/Setup.exe",
                        {{"f1.bin", "InstallDir/f1.bin"},
                         {"f2.bin", "InstallDir/f2.bin"},
                         {"f3.bin", "InstallDir/f3.bin"},
                         {"f4.txt", "InstallDir/f4.txt"},
                         {"f5.bin", "InstallDir/f5.bin"},
                         {"f6.dat", "InstallDir/f6.dat"}});
}

TEST(RoundTrip, LzssEmptyStreamAtAVolumeStartGetsItsVolume) {
    // The payload ends exactly at the end of the setup file's share; the empty file after it
    // maps to volume 2, which the setup program opens: it must exist, with no payload bytes.
    Workspace w;
    const int64_t p = FirstProductOffset(w);
    w.Write("f1.bin", RandomBytes(1000, 21));
    w.Write("f2.dat", "");
    w.Write("desc.ini", DescriptionHead() +
                            "[Files]\n"
                            "File = f1.bin -> [InstallDir]\\f1.bin, stored\n"
                            "File = f2.dat -> [InstallDir]\\f2.dat\n");
    const RunResult build = w.Build({"--volume-size", std::to_string(p + 1000), "--codec", "lzss"});
    ASSERT_EQ(build.code, 0) << build.err;
    ASSERT_TRUE(w.Exists("out/Setup2.Cab"));
    EXPECT_EQ(w.Read("out/Setup2.Cab").size(), tarv::IntegrityPadding(0) + 32 + 76);
    EXPECT_FALSE(w.Exists("out/Setup3.Cab"));
    ExpectExtractedLike(w, "out/Setup.exe",
                        {{"f1.bin", "InstallDir/f1.bin"}, {"f2.dat", "InstallDir/f2.dat"}});
}

std::map<std::string, std::string> SetBytes(const Workspace& w, const std::string& folder) {
    std::map<std::string, std::string> bytes;
    for (const std::string& name : w.List(folder))
        if (name.back() != '/') bytes[name] = w.Read(folder + "/" + name);
    return bytes;
}

TEST_P(RoundTripBoth, SameBytesForAnyThreadCount) {
    Workspace w;
    for (int i = 0; i < 24; ++i)
        w.Write("app/f" + std::to_string(i) + ".txt",
                TextBytes(static_cast<std::size_t>(1000 + 3000 * i), 100 + i));
    w.Write("app/rnd.bin", RandomBytes(100000, 99));
    w.Write("desc.ini", DescriptionHead("VolumeSize = 60000\n") + "[Files]\nFolder = app -> [InstallDir]\n");
    w.MakeFolder("one");
    w.MakeFolder("many");
    // Small frames: several of them, packed side by side.
    std::vector<std::string> options = Codec();
    if (Solid() && !Chains()) options.insert(options.end(), {"--frame-size", "65536", "--level", "3"});
    if (Chains()) options.insert(options.end(), {"--level", "3"});
    std::vector<std::string> one = options, many = options;
    one.insert(one.end(), {"-j", "1"});
    many.insert(many.end(), {"-j", "7"});
    ASSERT_EQ(w.Build(one, "desc.ini", "one/Setup.exe").code, 0);
    ASSERT_EQ(w.Build(many, "desc.ini", "many/Setup.exe").code, 0);
    const auto oneSet = SetBytes(w, "one");
    EXPECT_GT(oneSet.size(), 3u) << "several volumes";
    EXPECT_EQ(oneSet, SetBytes(w, "many"));
    if (Solid()) {
        // zstd: several frames; LZMA2: the language file's chain and the product's.
        EXPECT_GT(OpenSet(w, "one/Setup.exe")->Streams().size(), Chains() ? 1u : 3u);
    }

    // Without --set-id each build gets its own identifier; nothing else differs.
    w.MakeFolder("fresh");
    std::vector<std::string> args = {"build",  w.Arg("desc.ini"), "-o", w.Arg("fresh/Setup.exe"),
                                     "--stub", w.Arg("stub.exe"), "-j", "2",
                                     "--quiet"};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult fresh = w.Run(args);
    ASSERT_EQ(fresh.code, 0) << fresh.err;
    const auto other = SetBytes(w, "fresh");
    ASSERT_EQ(other.size(), oneSet.size());
    for (const auto& [name, bytes] : oneSet) {
        const std::string& b = other.at(name);
        ASSERT_EQ(b.size(), bytes.size()) << name;
        // The integrity record before the trailer covers the identifier too, and the setup file's
        // SHA-256 of each volume before it the volumes' identifiers.
        const std::size_t trailer = bytes.size() - 76;
        const std::size_t table = name == "Setup.exe" ? 16 + 32 * (oneSet.size() - 1) : 0;
        EXPECT_EQ(b.substr(0, trailer - 32 - table), bytes.substr(0, trailer - 32 - table)) << name;
        EXPECT_EQ(b.substr(trailer + 23), bytes.substr(trailer + 23)) << name;
        const std::string id = b.substr(trailer, 23);
        EXPECT_NE(id, bytes.substr(trailer, 23));
        EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
        EXPECT_EQ(b[trailer + 23], '\0');
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, RoundTripBoth, ::testing::Values("lzma2", "zstd", "lzss"));

// Packs desc.ini through the library, with `tamper` changing the plan before the writing starts.
bool PackWith(const Workspace& w, const std::string& output, std::size_t spillAbove,
              const std::function<void(PackPlan&)>& tamper, Diagnostics& diag, Codec codec = Codec::kLzss) {
    const tarv::CodePageScope gb2312(936);
    Description d;
    PackPlan plan;
    if (!LoadDescription(w.Path("desc.ini"), "desc.ini", {}, d, diag) || !MakePackPlan(d, {}, plan, diag))
        return false;
    if (tamper) tamper(plan);
    BuildOptions options;
    options.output = w.Path(output);
    options.stub = w.Path("stub.exe");
    options.volumeSize = 9000;
    options.threads = 3;
    options.setIdentifier = Workspace::kSetId;
    options.spillAbove = spillAbove;
    options.codec = codec;
    options.frameBytes = 8192;
    BuildResult result;
    return WriteSet(d, nullptr, plan, options, result, diag);
}

class HalfWay : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 6; ++i) w.Write("app/f" + std::to_string(i) + ".bin", RandomBytes(5000, 40 + i));
        w.Write("desc.ini", DescriptionHead() + "[Files]\nFolder = app -> [InstallDir]\n");
        w.MakeFolder("a");
        w.MakeFolder("b");
    }
    Workspace w;
};

TEST_F(HalfWay, SpilledStreamsGiveTheSameBytes) {
    Diagnostics diag;
    ASSERT_TRUE(PackWith(w, "a/Setup.exe", 8u << 20, nullptr, diag));
    ASSERT_TRUE(PackWith(w, "b/Setup.exe", 100, nullptr, diag)) << diag.Messages().front();
    EXPECT_GT(w.List("a").size(), 3u);
    EXPECT_EQ(SetBytes(w, "a"), SetBytes(w, "b"));
}

TEST_F(HalfWay, FailureLeavesNothingBehind) {
    // The writing stops at the fifth stream, with earlier volumes written and later streams
    // compressed and waiting in spill files (LZSS) or in memory (frames of a solid set): all of
    // it goes.
    const std::function<void(PackPlan&)> tampers[] = {
        [](PackPlan& plan) { plan.items[4].size += 1; },
        [&](PackPlan& plan) { plan.items[4].source = w.Path("gone.bin"); },
    };
    const char* const messages[] = {"changed while it was packed", "gone.bin: cannot be read"};
    for (int i = 0; i < 4; ++i) {
        Diagnostics diag;
        EXPECT_FALSE(
            PackWith(w, "a/Setup.exe", 100, tampers[i % 2], diag, i < 2 ? Codec::kLzss : Codec::kZstd));
        EXPECT_EQ(diag.Code(), kExitInput);
        ASSERT_FALSE(diag.Messages().empty());
        EXPECT_NE(diag.Messages().back().find(messages[i % 2]), std::string::npos) << diag.Messages().back();
        EXPECT_EQ(w.List("a"), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tarvpack::test
