// Solid setups: files one after the other in zstd frames (written here with the system's
// libzstd), extracted by their place in the unpacked space, across frames and volumes, with files
// passed over, and damaged frames stopping cleanly.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "payload/zstd_encoder.h"
#include "payload_test_support.h"
#include "zstd_test_support.h"

namespace tarv {
namespace {

using Solid = PayloadReader::SolidStream;

std::string Frame(const std::string& data, int windowLog = 23, int level = 19) {
    const std::vector<uint8_t> frame =
        test::ZstdEncode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), level, windowLog);
    return std::string(frame.begin(), frame.end());
}

class SolidStreamTest : public testing::Test {
protected:
    // Files of the product: small texts, an empty one, a large random one, more texts.
    SolidStreamTest() {
        for (int i = 0; i < 6; ++i) files_.push_back(test::SampleText(3000 + 1000 * i, i));
        files_.push_back("");
        files_.push_back(test::RandomBytes(700000, 7));
        for (int i = 0; i < 4; ++i) files_.push_back(test::SampleText(20000, 10 + i));
    }
    // Packs the files into frames that end after the given file counts, writes the set.
    void Pack(const std::vector<std::size_t>& frameEnds, int32_t volumeSize, int windowLog = 23, int level = 19) {
        std::vector<Solid> streams;
        std::size_t first = 0;
        int64_t start = 0;
        for (std::size_t end : frameEnds) {
            std::string joined;
            for (std::size_t f = first; f < end; ++f) joined += files_[f];
            const test::StreamRef ref = builder_.Add(Frame(joined, windowLog, level));
            streams.push_back({ref.offset, ref.length, start, static_cast<int64_t>(joined.size())});
            start += static_cast<int64_t>(joined.size());
            first = end;
        }
        streams_ = streams;
        setup_ = builder_.Write(dir_.Path(), volumeSize);
        ASSERT_TRUE(reader_.OpenSetupFile(setup_));
        reader_.SetVolumeSize(volumeSize);
        reader_.SetVolumeMode(true);
        ASSERT_TRUE(reader_.SetSolidStreams(streams_));
    }
    int64_t PositionOf(std::size_t file) const {
        int64_t p = 0;
        for (std::size_t f = 0; f < file; ++f) p += static_cast<int64_t>(files_[f].size());
        return p;
    }
    bool Extract(std::size_t file) {
        return reader_.ExtractMember(dir_.File("out.bin"), PositionOf(file),
                                     static_cast<int64_t>(files_[file].size()));
    }
    void ExpectFile(std::size_t file) {
        ASSERT_TRUE(Extract(file)) << file;
        EXPECT_TRUE(test::ReadBytes(dir_.File("out.bin")) == files_[file]) << file;
    }

    std::vector<std::string> files_;
    std::vector<Solid> streams_;
    test::TempDir dir_;
    test::SetupBuilder builder_;
    std::string setup_;
    std::atomic<uint8_t> stop_{0};
    PayloadReader reader_{stop_};
};

TEST_F(SolidStreamTest, EveryFileInOrderFromFramesThatVolumesCut) {
    // Small volumes: the large file's frame runs through several of them.
    Pack({3, 8, 12}, 150000);
    ASSERT_GT(builder_.VolumeCount(150000), 3);
    for (std::size_t f = 0; f < files_.size(); ++f) ExpectFile(f);
    EXPECT_FALSE(reader_.StreamDamaged());
}

TEST_F(SolidStreamTest, FilesPassedOverAndAFileThatRunsIntoTheNextFrame) {
    // A frame ends in the middle of nothing: file 4 is the last of the first frame, and the
    // member table cuts the large file across two frames by building them from halves.
    const std::string large = files_[7];
    files_[7] = large.substr(0, 300000);
    files_.insert(files_.begin() + 8, large.substr(300000));
    Pack({5, 8, 13}, 0);
    ExpectFile(1);
    ExpectFile(4);  // 2 and 3 passed over
    // Files 7 and 8 of the table are one file of the product, spread over two frames.
    ASSERT_TRUE(reader_.ExtractMember(dir_.File("out.bin"), PositionOf(7),
                                      static_cast<int64_t>(large.size())));
    EXPECT_TRUE(test::ReadBytes(dir_.File("out.bin")) == large);
    ExpectFile(12);
    // Back to an earlier file: its frame starts over.
    ExpectFile(0);
    ExpectFile(6);  // the empty file
}

TEST_F(SolidStreamTest, DamagedFramesStopWithoutTakingTheirBytes) {
    struct Case {
        const char* what;
        // Changes the streams table or the setup file's bytes.
        std::function<void(std::vector<Solid>&, std::string&)> spoil;
    };
    const Case cases[] = {
        {"a flipped byte in the frame",
         [](std::vector<Solid>& s, std::string& bytes) { bytes[static_cast<std::size_t>(s[1].offset + s[1].length / 2)] ^= 1; }},
        {"the stream cut short", [](std::vector<Solid>& s, std::string&) { s[1].length -= 5; }},
        {"a stream that claims more bytes than its frame",
         [](std::vector<Solid>& s, std::string&) {
             s[1].unpackedLength += 1;
             s[2].unpackedStart += 1;
         }},
        {"a stream that claims fewer",
         [](std::vector<Solid>& s, std::string&) {
             s[1].unpackedLength -= 1;
             s[2].unpackedStart -= 1;
         }},
        {"no zstd frame there", [](std::vector<Solid>& s, std::string& bytes) {
             for (int32_t i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(s[1].offset + i)] = 'x';
         }},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        std::atomic<uint8_t> stop{0};
        PayloadReader reader(stop);
        std::vector<Solid> streams;
        std::string joined[2] = {files_[0] + files_[1], files_[2] + files_[3] + files_[4]};
        test::SetupBuilder builder;
        int64_t start = 0;
        for (const std::string& j : joined) {
            const test::StreamRef ref = builder.Add(Frame(j));
            streams.push_back({ref.offset, ref.length, start, static_cast<int64_t>(j.size())});
            start += static_cast<int64_t>(j.size());
        }
        streams.push_back({streams[1].offset + streams[1].length, 1, start, 1});  // a stream behind
        std::string bytes = builder.SetupFileBytes(0);
        c.spoil(streams, bytes);
        const std::string path = dir.File("setup.exe");
        test::WriteBytes(path, bytes);
        ASSERT_TRUE(reader.OpenSetupFile(path)) << c.what;
        reader.SetVolumeSize(0);
        reader.SetVolumeMode(true);
        ASSERT_TRUE(reader.SetSolidStreams(streams)) << c.what;
        ASSERT_TRUE(reader.ExtractMember(dir.File("a"), 0, static_cast<int64_t>(files_[0].size()))) << c.what;
        // The last file of the spoilt frame: its bytes are never vouched for.
        const int64_t last = static_cast<int64_t>(files_[0].size() + files_[1].size() + files_[2].size() + files_[3].size());
        EXPECT_FALSE(reader.ExtractMember(dir.File("b"), last, static_cast<int64_t>(files_[4].size()))) << c.what;
        EXPECT_TRUE(reader.StreamDamaged()) << c.what;
        EXPECT_TRUE(reader.SourceFailed()) << c.what;
    }
}

TEST_F(SolidStreamTest, AWindowAboveTheLimitIsRefused) {
    // Streamed without a size, the frame keeps the 32 MiB window it was made with.
    files_ = {std::string(40 << 20, 'z')};
    Pack({1}, 0, kZstdMaxWindowLog + 1, 1);
    EXPECT_FALSE(Extract(0));
    EXPECT_TRUE(reader_.StreamDamaged());
    EXPECT_EQ(test::ReadBytes(dir_.File("out.bin")).size(), 0u);
}

// The packer's frames, read back through the reader: files cut by frame ends, and the same frames
// whatever the number of threads.
TEST_F(SolidStreamTest, ThePackersFramesReadBackFileByFile) {
    std::vector<std::pair<const uint8_t*, std::size_t>> inputs;
    for (const std::string& f : files_) inputs.emplace_back(reinterpret_cast<const uint8_t*>(f.data()), f.size());
    ZstdPackSettings settings;
    settings.frameBytes = 64 * 1024;
    settings.level = 3;
    settings.threads = 1;
    const std::vector<ZstdPackedFrame> one = ZstdPackSolid(inputs, settings);
    settings.threads = 4;
    const std::vector<ZstdPackedFrame> four = ZstdPackSolid(inputs, settings);
    ASSERT_EQ(one.size(), four.size());
    ASSERT_GT(one.size(), 10u);
    std::vector<Solid> streams;
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_TRUE(one[i].bytes == four[i].bytes) << i;
        const test::StreamRef ref = builder_.Add(std::string(one[i].bytes.begin(), one[i].bytes.end()));
        streams.push_back({ref.offset, ref.length, one[i].unpackedStart, one[i].unpackedLength});
    }
    setup_ = builder_.Write(dir_.Path(), 0);
    ASSERT_TRUE(reader_.OpenSetupFile(setup_));
    reader_.SetVolumeSize(0);
    reader_.SetVolumeMode(true);
    ASSERT_TRUE(reader_.SetSolidStreams(streams));
    for (std::size_t f = 0; f < files_.size(); ++f) ExpectFile(f);

    EXPECT_TRUE(ZstdPackSolid({}, settings).empty());
    settings.windowLog = kZstdMaxWindowLog + 1;
    EXPECT_THROW(ZstdPackSolid(inputs, settings), std::runtime_error);
}

TEST(SolidStreamTableTest, StreamsMustFollowOneAnother) {
    std::atomic<uint8_t> stop{0};
    PayloadReader reader(stop);
    EXPECT_TRUE(reader.SetSolidStreams({{10, 5, 0, 100}, {15, 5, 100, 50}}));
    EXPECT_FALSE(reader.SetSolidStreams({{10, 5, 0, 100}, {15, 5, 99, 50}}));   // overlapping
    EXPECT_FALSE(reader.SetSolidStreams({{10, 5, 0, 100}, {12, 5, 100, 50}}));  // payload overlap
    EXPECT_FALSE(reader.SetSolidStreams({{10, 5, 0, 0}}));                      // empty
    EXPECT_FALSE(reader.SetSolidStreams({{10, 0, 0, 10}}));                     // no bytes
    EXPECT_FALSE(reader.ExtractMember("x", 0, 1));  // no streams left
}

}  // namespace
}  // namespace tarv
