// Solid setups as tarvpack builds, lists, verifies and extracts them: frames and stored streams
// cut by volume ends, many small files, a file over several frames, empty files; the codec of
// every stream in list; damaged frames and broken tables found by verify and refused by extract;
// the build options that choose the codec, the level and the frames.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "payload/solid_layout.h"
#include "set_reader.h"
#include "solid_pack.h"
#include "tarvpack_test_support.h"

namespace tarvpack::test {
namespace {

// How many volume ends a stream runs across.
int Crossings(const tarv::SolidStream& s, int64_t volumeSize) {
    return static_cast<int>((int64_t{s.offset} + s.length - 1) / volumeSize - s.offset / volumeSize);
}

TEST(SolidSet, FramesAndStoredStreamsAcrossVolumeEnds) {
    Workspace w;
    w.Write("f1.bin", RandomBytes(10000, 11));  // random: its frame is as long as it
    w.Write("f2.txt", TextBytes(300000, 12));
    w.Write("f3.bin", RandomBytes(20000, 13));  // stored: across two volume ends at least
    w.Write("f4.dat", "");
    w.Write("f5.bin", RandomBytes(70000, 14));  // a frame of 64 KiB and the start of the next
    w.Write("desc.ini", DescriptionHead("VolumeSize = 8000\n") +
                            "[Files]\n"
                            "File = f1.bin -> [InstallDir]\\f1.bin\n"
                            "File = f2.txt -> [InstallDir]\\f2.txt\n"
                            "File = f3.bin -> [InstallDir]\\f3.bin, stored\n"
                            "File = f4.dat -> [InstallDir]\\f4.dat\n"
                            "File = f5.bin -> [InstallDir]\\f5.bin\n");
    const RunResult build = w.Build({"--codec", "zstd", "--frame-size", "65536", "-j", "3"});
    ASSERT_EQ(build.code, 0) << build.err;
    std::unique_ptr<SetupSet> set = OpenSet(w);
    ASSERT_TRUE(set);
    ASSERT_TRUE(set->Solid());
    EXPECT_EQ(set->TableProblem(), "");
    int most = 0;
    bool storedCrossesTwo = false;
    for (const tarv::SolidStream& s : set->Streams()) {
        most = std::max(most, Crossings(s, 8000));
        if (s.codec == tarv::StreamCodec::kStored) storedCrossesTwo = Crossings(s, 8000) >= 2;
        EXPECT_LE(s.unpackedLength, 65536);
    }
    EXPECT_GE(most, 2);
    EXPECT_TRUE(storedCrossesTwo);
    EXPECT_TRUE(w.Exists("out/Setup9.Cab"));
    ExpectExtractedLike(w, "out/Setup.exe",
                        {{"f1.bin", "InstallDir/f1.bin"},
                         {"f2.txt", "InstallDir/f2.txt"},
                         {"f3.bin", "InstallDir/f3.bin"},
                         {"f4.dat", "InstallDir/f4.dat"},
                         {"f5.bin", "InstallDir/f5.bin"}});
}

TEST(SolidSet, ManySmallFilesAFileOverSeveralFramesAndEmptyFiles) {
    Workspace w;
    std::string files = "[Files]\nFile = empty.dat -> [InstallDir]\\first.dat\n";
    w.Write("empty.dat", "");
    std::vector<std::pair<std::string, std::string>> expected = {{"empty.dat", "InstallDir/first.dat"}};
    for (int i = 0; i < 300; ++i) {
        const std::string name = "small/s" + std::to_string(i) + ".txt";
        w.Write(name, TextBytes(100 + static_cast<std::size_t>(i) * 13, static_cast<uint32_t>(i)));
        expected.push_back({name, "InstallDir/s/s" + std::to_string(i) + ".txt"});
    }
    files += "Folder = small -> [InstallDir]\\s\n";
    w.Write("huge.bin", TextBytes(3 << 20, 77) + RandomBytes(200000, 78));
    files +=
        "File = huge.bin -> [InstallDir]\\huge.bin\n"
        "File = empty.dat -> [InstallDir]\\between.dat\n"
        "File = empty.dat -> [InstallDir]\\stored-empty.dat, stored\n"
        "File = empty.dat -> [InstallDir]\\last.dat\n";
    expected.push_back({"huge.bin", "InstallDir/huge.bin"});
    for (const char* e : {"between", "stored-empty", "last"})
        expected.push_back({"empty.dat", std::string("InstallDir/") + e + ".dat"});
    w.Write("desc.ini", DescriptionHead() + files);
    const RunResult build = w.Build({"--codec", "zstd", "--frame-size", "1048576", "--level", "3"});
    ASSERT_EQ(build.code, 0) << build.err;
    std::unique_ptr<SetupSet> set = OpenSet(w);
    ASSERT_TRUE(set);
    // Empty files take no room, and no stream: every stream is a zstd frame.
    for (const tarv::SolidStream& s : set->Streams()) EXPECT_EQ(s.codec, tarv::StreamCodec::kZstd);
    EXPECT_GE(set->Streams().size(), 4u);
    // The huge file runs through four frames (the first holds the language file alone).
    const RunResult list = w.Run({"list", w.Arg("out/Setup.exe")});
    ASSERT_EQ(list.code, 0) << list.err;
    const std::size_t huge = list.out.find("[InstallDir]\\huge.bin");
    ASSERT_NE(huge, std::string::npos) << list.out;
    const std::string line = list.out.substr(huge, list.out.find('\n', huge) - huge);
    EXPECT_NE(line.find("  2-5"), std::string::npos) << line;
    ExpectExtractedLike(w, "out/Setup.exe", expected);
}

TEST(SolidSet, ListShowsTheCodecOfEveryStream) {
    Workspace w;
    w.Write("a.txt", TextBytes(5000, 1));
    w.Write("b.zip", RandomBytes(3000, 2));
    w.Write("c.txt", TextBytes(4000, 3));
    w.Write("desc.ini",
            DescriptionHead() +
                "[Files]\nFile = a.txt -> [InstallDir]\\a.txt\n"
                "File = b.zip -> [InstallDir]\\b.zip, stored\nFile = c.txt -> [InstallDir]\\c.txt\n");
    ASSERT_EQ(w.Build({"--codec", "zstd"}).code, 0);
    RunResult list = w.Run({"list", w.Arg("out/Setup.exe")});
    ASSERT_EQ(list.code, 0) << list.err;
    // The language file ends its frame: start-up reads it alone.
    for (const char* text : {"Streams        4, ", "(solid)", "    1  zstd          3000", "    2  zstd    ",
                             "    3  stored  ", "    4  zstd    ", "Position", "[InstallDir]\\b.zip"})
        EXPECT_NE(list.out.find(text), std::string::npos) << text << "\n" << list.out;
    EXPECT_EQ(OpenSet(w)->Streams()[0].unpackedLength, static_cast<int64_t>(w.Read("lang.lng").size()));
    // LZMA2, the default: the language file's chain, the product's, the stored file, which ends
    // the chain, and a chain behind it.
    ASSERT_EQ(w.Build({}).code, 0);
    list = w.Run({"list", w.Arg("out/Setup.exe")});
    ASSERT_EQ(list.code, 0) << list.err;
    for (const char* text : {"Streams        4, ", "    1  lzma2         3000", "    2  lzma2   ", "    3  stored  ",
                             "    4  lzma2   "})
        EXPECT_NE(list.out.find(text), std::string::npos) << text << "\n" << list.out;
    // An LZSS set: each file's stream with its codec.
    ASSERT_EQ(w.Build({"--codec", "lzss"}).code, 0);
    list = w.Run({"list", w.Arg("out/Setup.exe")});
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out.find("Streams "), std::string::npos) << list.out;
    for (const char* text : {"Codec   Volume", "  K     ", "lzss    1", "stored  1"})
        EXPECT_NE(list.out.find(text), std::string::npos) << text << "\n" << list.out;
}

// A solid set of three frames behind the language file's, damaged in the ways a setup program must
// refuse: verify names the fault (exit 1), extract stops (exit 1).
class SolidDamage : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) w.Write("app/f" + std::to_string(i) + ".txt", TextBytes(100000, 30 + i));
        w.Write("desc.ini", DescriptionHead() + "[Files]\nFolder = app -> [InstallDir]\n");
        ASSERT_EQ(w.Build({"--codec", "zstd", "--frame-size", "65536", "--level", "3"}).code, 0);
        std::unique_ptr<SetupSet> set = OpenSet(w);
        ASSERT_TRUE(set);
        streams = set->Streams();
        ASSERT_GE(streams.size(), 4u);
        second = set->Files()[2];
        ASSERT_EQ(second.destination, "[InstallDir]\\f1.txt");
        ASSERT_EQ(w.Run({"verify", w.Arg("out/Setup.exe")}).code, 0);
    }
    void ExpectRefused(const std::string& text) {
        const RunResult verify = w.Run({"verify", w.Arg("out/Setup.exe")});
        EXPECT_EQ(verify.code, 1) << verify.out;
        EXPECT_NE(verify.err.find(text), std::string::npos) << verify.err;
        const std::string into = "x" + std::to_string(++extractions);
        const RunResult extract = w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg(into)});
        EXPECT_EQ(extract.code, 1) << extract.err;
        EXPECT_FALSE(w.Exists(into + "/InstallDir/f2.txt"));
    }
    // Replaces the first `from` in the project by `to`.
    void EditProject(const std::string& from, const std::string& to) {
        RewriteProject(w, "out/Setup.exe", [&](std::string& xml) {
            const std::size_t at = xml.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            xml.replace(at, from.size(), to);
        });
    }
    std::string Line(std::size_t s) const { return tarv::StreamLine(streams[s]); }

    Workspace w;
    std::vector<tarv::SolidStream> streams;
    FileListEntry second;  // the second product file's line
    int extractions = 0;
};

TEST_F(SolidDamage, AChangedByteInAFrame) {
    std::string bytes = w.Read("out/Setup.exe");
    bytes[static_cast<std::size_t>(streams[2].offset + streams[2].length / 2)] ^= 0x08;
    w.Write("out/Setup.exe", bytes);
    ExpectRefused("stream 3 (payload offset " + std::to_string(streams[2].offset));
}

TEST_F(SolidDamage, BrokenTables) {
    const std::string original = w.Read("out/Setup.exe");
    tarv::SolidStream gap = streams[2];
    gap.offset += 1;
    tarv::SolidStream large = streams[3];
    large.unpackedLength = int64_t{20} << 20;
    const struct {
        std::string from, to, message;
    } cases[] = {
        {Line(1), "zstd,1,2,3", "stream table line 2 does not read"},
        {Line(1), "lzma" + Line(1).substr(4), "stream table line 2 does not read"},
        {Line(2), tarv::StreamLine(gap), "stream 3 does not follow the stream before it"},
        {Line(3), tarv::StreamLine(large), "stream 4 unpacks to more than 16 MiB"},
        // The second product file said to start a byte later.
        {"f1.txt," + std::to_string(second.offset) + ",", "f1.txt," + std::to_string(second.offset + 1) + ",",
         "file-list line 3 does not follow the line before it"},
        {"<Stream>" + Line(streams.size() - 1) + "</Stream>", "", "reaches past the streams' end"},
    };
    for (const auto& c : cases) {
        w.Write("out/Setup.exe", original);
        EditProject(c.from, c.to);
        SCOPED_TRACE(c.message);
        ExpectRefused(c.message);
    }
}

// How the packer cuts a plan into streams, without reading a file: the language file and the
// other temp files end their frames, a stored file has a stream of its own, an empty file none,
// a file runs on over frames, and places pass 4 GiB.
TEST(SolidPlan, StreamsOfAPlan) {
    PackPlan plan;
    const auto item = [&](char kind, uint64_t size) {
        PackItem i;
        i.kind = kind;
        i.size = size;
        plan.items.push_back(i);
    };
    const uint64_t mib = 1 << 20;
    item('K', 100);         // the language file
    item('K', 3 * mib);     // a picture
    item('K', 10);          // the licence
    item('A', 20 * mib);    // over three frames of 8 MiB
    item('A', 0);           // no room, no stream
    item('N', 5 * mib);     // stored
    item('A', 2100 * mib);  // 2 GiB and more, over frames
    item('L', 2100 * mib);
    item('A', 1000);  // past 4 GiB
    item('U', 300000);
    std::vector<int64_t> positions;
    const std::vector<PlannedStream> streams = PlanSolidStreams(plan, 8 * mib, positions);
    ASSERT_EQ(positions.size(), plan.items.size());
    int64_t at = 0;
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        EXPECT_EQ(positions[i], at) << i;
        at += static_cast<int64_t>(plan.items[i].size);
    }
    EXPECT_GT(positions[8], int64_t{4} << 30);
    // Each stream follows the one before; every byte of every file lies in exactly one.
    std::vector<uint64_t> covered(plan.items.size(), 0);
    int64_t next = 0;
    for (const PlannedStream& s : streams) {
        EXPECT_EQ(s.unpackedStart, next);
        EXPECT_GT(s.unpackedLength, 0);
        EXPECT_LE(static_cast<uint64_t>(s.unpackedLength), 8 * mib);
        uint64_t sum = 0;
        for (const SolidPiece& p : s.pieces) {
            EXPECT_EQ(p.from, covered[p.item]) << "pieces of a file in order";
            covered[p.item] += p.length;
            sum += p.length;
        }
        EXPECT_EQ(sum, static_cast<uint64_t>(s.unpackedLength));
        next += s.unpackedLength;
    }
    for (std::size_t i = 0; i < plan.items.size(); ++i) EXPECT_EQ(covered[i], plan.items[i].size) << i;
    // Language file | picture, licence | 20 MiB in 8 + 8 + 4, no more room after that: the stored
    // file takes its own stream.
    ASSERT_GE(streams.size(), 7u);
    EXPECT_EQ(streams[0].unpackedLength, 100);
    EXPECT_EQ(streams[1].unpackedLength, static_cast<int64_t>(3 * mib + 10));
    EXPECT_EQ(streams[2].unpackedLength, static_cast<int64_t>(8 * mib));
    EXPECT_EQ(streams[4].unpackedLength, static_cast<int64_t>(4 * mib));
    EXPECT_EQ(streams[5].codec, tarv::StreamCodec::kStored);
    EXPECT_EQ(streams[5].unpackedLength, static_cast<int64_t>(5 * mib));
    for (std::size_t s = 0; s < streams.size(); ++s) {
        if (s != 5) {
            EXPECT_EQ(streams[s].codec, tarv::StreamCodec::kZstd) << s;
        }
    }
}

TEST(SolidSet, TheBuildOptionsChooseCodecLevelAndFrames) {
    Workspace w;
    w.Write("a.txt", TextBytes(600000, 1));
    w.Write("desc.ini", DescriptionHead() + "[Files]\nFile = a.txt -> [InstallDir]\\a.txt\n");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } usage[] = {
        {{"--codec", "lzma"}, "--codec needs lzma2, zstd or lzss"},
        {{"--codec"}, "--codec needs lzma2, zstd or lzss"},
        {{"--codec", "zstd", "--level", "0"}, "--level needs a number from 1 to 22"},
        {{"--level", "23", "--codec", "zstd"}, "--level needs a number from 1 to 22"},
        {{"--level", "10"}, "--level needs a number from 0 to 9 for lzma2"},
        {{"--level", "x"}, "--level needs a number from 0 to 9 for lzma2"},
        {{"--codec", "zstd", "--frame-size", "65535"},
         "--frame-size needs a number of bytes from 65536 to 16777216"},
        {{"--codec", "zstd", "--frame-size", "16777217"},
         "--frame-size needs a number of bytes from 65536 to 16777216"},
        {{"--frame-size", "2097151"}, "--frame-size needs a number of bytes from 2097152 to 16777216 for lzma2"},
        {{"--frame-size", "16777217"}, "--frame-size needs a number of bytes from 2097152 to 16777216 for lzma2"},
        {{"--dictionary", "65535"}, "--dictionary needs a number of bytes from 65536 to 33554432"},
        {{"--dictionary", "33554433"}, "--dictionary needs a number of bytes from 65536 to 33554432"},
        {{"--codec", "zstd", "--dictionary", "65536"}, "--dictionary is for --codec lzma2"},
    };
    for (const auto& u : usage) {
        const RunResult r = w.Build(u.args);
        EXPECT_EQ(r.code, 2) << u.message;
        EXPECT_NE(r.err.find(u.message), std::string::npos) << r.err;
    }
    const auto payload = [&](const std::vector<std::string>& args, std::size_t* streams) {
        const RunResult r = w.Build(args);
        EXPECT_EQ(r.code, 0) << r.err;
        std::unique_ptr<SetupSet> set = OpenSet(w);
        *streams = set ? set->Streams().size() : 0;
        return set ? set->Trailer().projectOffset : 0;
    };
    std::size_t one = 0, small = 0, fast = 0;
    const int32_t best = payload({"--codec", "zstd"}, &one);
    const int32_t smallFrames = payload({"--codec", "zstd", "--frame-size", "65536"}, &small);
    const int32_t level1 = payload({"--codec", "zstd", "--level", "1"}, &fast);
    // The language file's frame, then 600,000 bytes in frames of 8 MiB, or of 65,536.
    EXPECT_EQ(one, 2u);
    EXPECT_EQ(small, 11u);
    EXPECT_EQ(fast, 2u);
    EXPECT_LT(best, smallFrames);
    EXPECT_LT(best, level1);
    // LZMA2, the default: the language file's chain and the product's; a smaller dictionary or a
    // lower level costs size.
    std::size_t chains = 0, smallDictionary = 0, level0 = 0;
    const int32_t lzma2 = payload({}, &chains);
    EXPECT_EQ(chains, 2u);
    EXPECT_LT(lzma2, best);
    EXPECT_LT(lzma2, payload({"--level", "0"}, &level0));
    EXPECT_LE(lzma2, payload({"--dictionary", "65536"}, &smallDictionary));
    EXPECT_EQ(OpenSet(w)->Streams()[1].codec, tarv::StreamCodec::kLzma2);
    const RunResult r = w.Build({"--codec", "lzss"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("(lzss)"), std::string::npos) << r.out;
    EXPECT_FALSE(OpenSet(w)->Solid());
}

}  // namespace
}  // namespace tarvpack::test
