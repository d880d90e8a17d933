// A solid setup's tables as the setup program reads and checks them: Stream values that read and
// those that do not, the streams' rules, the file list's places (past 4 GiB too).
#include "payload/solid_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarv {
namespace {

TEST(SolidLayoutTest, StreamLinesReadBackAndStrangeOnesDoNot) {
    const SolidStream zstd{StreamCodec::kZstd, 205312, 1795162, 13442, 8388608};
    const SolidStream stored{StreamCodec::kStored, 7, 100, int64_t{5} << 32, 100};
    const SolidStream chain{StreamCodec::kLzma2, 4096, 5453, 0, 15376};
    const SolidStream more{StreamCodec::kLzma2More, 9549, 246408, 15376, 2058068};
    for (const SolidStream& s : {zstd, stored, chain, more}) {
        SolidStream read;
        ASSERT_TRUE(ParseStreamLine(StreamLine(s), &read)) << StreamLine(s);
        EXPECT_EQ(read.codec, s.codec);
        EXPECT_EQ(read.offset, s.offset);
        EXPECT_EQ(read.length, s.length);
        EXPECT_EQ(read.unpackedStart, s.unpackedStart);
        EXPECT_EQ(read.unpackedLength, s.unpackedLength);
    }
    EXPECT_EQ(StreamLine(zstd), "zstd,205312,1795162,13442,8388608");
    EXPECT_EQ(StreamLine(more), "lzma2+,9549,246408,15376,2058068");
    for (const char* bad : {"", "zstd", "zstd,1,2,3", "zstd,1,2,3,4,5", "ZSTD,1,2,3,4", "lzss,1,2,3,4",
                            "lzma,1,2,3,4", "lzma2++,1,2,3,4", "lzma2 ,1,2,3,4",
                            "zstd, 1,2,3,4", "zstd,+1,2,3,4", "zstd,1,-2,3,4", "zstd,1,2,3,4x", "zstd,1,2,,4",
                            "zstd,2147483648,2,3,4", "zstd,1,2147483648,3,4", "zstd,1,2,3,1000000000000000000"}) {
        SolidStream read{StreamCodec::kStored, 9, 9, 9, 9};
        EXPECT_FALSE(ParseStreamLine(bad, &read)) << bad;
        EXPECT_EQ(read.offset, 9) << bad;
    }
}

TEST(SolidLayoutTest, StreamsKeepTheirRules) {
    const int64_t most = kMaxFrameBytes;
    const struct {
        const char* what;
        std::vector<SolidStream> streams;
        const char* problem;  // empty: they keep the rules
    } cases[] = {
        {"two streams", {{StreamCodec::kZstd, 10, 5, 0, 100}, {StreamCodec::kStored, 15, 50, 100, 50}}, ""},
        {"the largest frame", {{StreamCodec::kZstd, 10, 5, 0, most}}, ""},
        {"the largest frame, then a stored stream",
         {{StreamCodec::kZstd, 10, 5, 0, most}, {StreamCodec::kStored, 15, 9, int64_t{1} << 24, 9}}, ""},
        {"none", {}, "it has no streams"},
        {"an empty stream", {{StreamCodec::kZstd, 10, 0, 0, 10}}, "stream 1 is empty"},
        {"nothing unpacked", {{StreamCodec::kZstd, 10, 5, 0, 0}}, "stream 1 is empty"},
        {"a gap", {{StreamCodec::kZstd, 10, 5, 0, 100}, {StreamCodec::kZstd, 16, 5, 100, 50}},
         "stream 2 does not follow the stream before it"},
        {"an overlap", {{StreamCodec::kZstd, 10, 5, 0, 100}, {StreamCodec::kZstd, 12, 5, 100, 50}},
         "stream 2 does not follow the stream before it"},
        {"unpacked bytes twice", {{StreamCodec::kZstd, 10, 5, 0, 100}, {StreamCodec::kZstd, 15, 5, 99, 50}},
         "stream 2 does not hold the bytes after the stream before it"},
        {"not from 0", {{StreamCodec::kZstd, 10, 5, 1, 100}}, "stream 1 does not hold the bytes after"},
        {"a frame too large", {{StreamCodec::kZstd, 10, 5, 0, most + 1}}, "stream 1 unpacks to more than 16 MiB"},
        {"stored, not its length", {{StreamCodec::kStored, 10, 5, 0, 6}}, "stream 1 is stored, but not as long"},
        {"past offset 2147483647", {{StreamCodec::kStored, 2147483600, 100, 0, 100}},
         "stream 1 reaches past offset 2147483647"},
        {"two chains and a stored stream",
         {{StreamCodec::kLzma2, 10, 5, 0, most},
          {StreamCodec::kLzma2More, 15, 5, most, 100},
          {StreamCodec::kStored, 20, 9, most + 100, 9},
          {StreamCodec::kLzma2, 29, 5, most + 109, 100}},
         ""},
        {"a chain's frame too large", {{StreamCodec::kLzma2, 10, 5, 0, most + 1}},
         "stream 1 unpacks to more than 16 MiB"},
        {"a chain that goes on from nothing", {{StreamCodec::kLzma2More, 10, 5, 0, 100}},
         "stream 1 goes on with an LZMA2 chain, but follows none"},
        {"a chain that goes on behind a stored stream",
         {{StreamCodec::kLzma2, 10, 5, 0, 5}, {StreamCodec::kStored, 15, 5, 5, 5}, {StreamCodec::kLzma2More, 20, 5, 10, 100}},
         "stream 3 goes on with an LZMA2 chain"},
        {"zstd and LZMA2 in one table",
         {{StreamCodec::kZstd, 10, 5, 0, 100}, {StreamCodec::kLzma2, 15, 5, 100, 100}},
         "stream 2 mixes zstd and LZMA2 streams"},
        {"a chain that goes on behind a zstd frame",
         {{StreamCodec::kZstd, 10, 5, 0, 100}, {StreamCodec::kLzma2More, 15, 5, 100, 100}},
         "stream 2 goes on with an LZMA2 chain"},
    };
    for (const auto& c : cases) {
        const std::string problem = CheckSolidStreams(c.streams);
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "") << c.what;
        } else {
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.what << ": " << problem;
        }
    }
}

TEST(SolidLayoutTest, FilesFollowOneAnotherAndFillTheStreams) {
    const auto lines = [](std::vector<std::string> texts) {
        BoundStringList list;
        for (const std::string& t : texts) list.Add(t);
        return list;
    };
    const int64_t big = (int64_t{5} << 32) + 7;  // past 4 GiB
    const std::string bigText = std::to_string(big);
    // Files of 2 GiB each, the largest: the fourth begins past 6 GiB.
    const int64_t most = 2147483647;
    std::vector<std::string> large;
    for (int i = 0; i < 4; ++i)
        large.push_back("[A]\\f" + std::to_string(i) + "," + std::to_string(i * most) + "," +
                        std::to_string(i < 3 ? most : 3) + ",A,t");
    const struct {
        const char* what;
        BoundStringList files;
        int64_t unpacked;
        const char* problem;
    } cases[] = {
        {"three files", lines({"[A]\\a,0,10,K,t", "[A]\\b,10,0,A,t", "[A]\\c,10,5,A,t"}), 15, ""},
        {"past 4 GiB", lines(large), 3 * most + 3, ""},
        {"a gap", lines({"[A]\\a,0,10,K,t", "[A]\\b,11,4,A,t"}), 15, "file-list line 2 does not follow"},
        {"too far", lines({"[A]\\a,0,10,K,t", "[A]\\b,10,6,A,t"}), 15, "file-list line 2 reaches past"},
        {"too short", lines({"[A]\\a,0,10,K,t"}), 15, "the files do not fill the streams"},
        {"no size", lines({"[A]\\a,0"}), 0, "file-list line 1 does not name"},
        {"a sign", lines({"[A]\\a,+0,10,K,t"}), 10, "file-list line 1 does not name"},
        {"a size past 2 GiB", lines({"[A]\\a,0,2147483648,K,t"}), 2147483648LL, "file-list line 1 does not name"},
    };
    for (const auto& c : cases) {
        const std::string problem = CheckSolidFiles(c.files, c.unpacked);
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "") << c.what;
        } else {
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.what << ": " << problem;
        }
    }
    int64_t position = 0, size = 0;
    ASSERT_TRUE(ReadSolidPlace("[InstallDir]\\x," + bigText + ",12,A,2004-5-1 3:49:42", &position, &size));
    EXPECT_EQ(position, big);
    EXPECT_EQ(size, 12);
}

// The setup and the packer read both tables through ReadSolidTables: the first stream line that
// does not read stops it (the packer still counts the volumes of those before it), and only
// tables whose lines all read are checked by the rules.
TEST(SolidLayoutTest, TablesReadTogether) {
    const auto lines = [](std::vector<std::string> texts) {
        BoundStringList list;
        for (const std::string& t : texts) list.Add(t);
        return list;
    };
    const BoundStringList files = lines({"[A]\\a,0,10,K,t", "[A]\\b,10,5,A,t"});
    SolidTables good = ReadSolidTables(lines({"stored,4096,15,0,15"}), files);
    EXPECT_EQ(good.unreadLine, 0);
    EXPECT_EQ(good.problem, "");
    ASSERT_EQ(good.streams.size(), 1u);
    EXPECT_EQ(good.streams[0].offset, 4096);

    SolidTables unread = ReadSolidTables(lines({"stored,4096,10,0,10", "stored,4106,x,10,5"}), files);
    EXPECT_EQ(unread.unreadLine, 2);
    EXPECT_EQ(unread.problem, "");
    EXPECT_EQ(unread.streams.size(), 1u);

    SolidTables none = ReadSolidTables(BoundStringList(), files);
    EXPECT_EQ(none.unreadLine, 0);
    EXPECT_EQ(none.problem, CheckSolidStreams({}));
    EXPECT_NE(none.problem, "");

    SolidTables shortFiles = ReadSolidTables(lines({"stored,4096,20,0,20"}), files);
    EXPECT_EQ(shortFiles.problem, CheckSolidFiles(files, 20));
    EXPECT_NE(shortFiles.problem, "");
}

}  // namespace
}  // namespace tarv
