// Solid setups: files one after the other in zstd frames (written here with the system's libzstd)
// and stored streams, extracted by their place in the unpacked space, across frames and volumes,
// with one to three frames decoded ahead on helper threads or none, files passed over, and
// damaged frames stopping cleanly, only once a file needs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "payload/zstd_encoder.h"
#include "payload_test_support.h"
#include "solid_fixture.h"
#include "zstd_test_support.h"

namespace tarv {
namespace {

std::string Frame(const std::string& data, const test::ZstdEncodeOptions& options = {}) {
    const std::vector<uint8_t> frame =
        test::ZstdEncode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), options);
    return std::string(frame.begin(), frame.end());
}

// `reader` on `setup` (payload without volumes), with `streams`.
void OpenSolid(PayloadReader& reader, const std::string& setup, const std::vector<SolidStream>& streams) {
    ASSERT_TRUE(reader.OpenSetupFile(setup));
    reader.SetVolumeSize(0);
    reader.SetVolumeMode(true);
    ASSERT_TRUE(reader.SetSolidStreams(streams));
}

using Part = test::SolidPart;

class SolidStreamTest : public test::SolidFixture {
protected:
    // Files of the product: small texts, an empty one, a large random one, more texts.
    SolidStreamTest() {
        for (int i = 0; i < 6; ++i) files_.push_back(test::SampleText(3000 + 1000 * i, i));
        files_.push_back("");
        files_.push_back(test::RandomBytes(700000, 7));
        for (int i = 0; i < 4; ++i) files_.push_back(test::SampleText(20000, 10 + i));
    }
    // A zstd frame for each part that is not stored.
    void Pack(const std::vector<Part>& parts, int32_t volumeSize,
              const test::ZstdEncodeOptions& options = {}) {
        int64_t start = 0;
        for (const Part& part : parts) {
            const std::string joined = Joined(part);
            const test::StreamRef ref = builder_.Add(part.stored ? joined : Frame(joined, options));
            streams_.push_back({part.stored ? StreamCodec::kStored : StreamCodec::kZstd, ref.offset,
                                ref.length, start, static_cast<int64_t>(joined.size())});
            start += static_cast<int64_t>(joined.size());
        }
        Write(volumeSize);
    }
};

TEST_P(SolidStreamTest, EveryFileInOrderFromFramesAndStoredStreamsThatVolumesCut) {
    // Small volumes: the large file, stored, runs through several of them, and so do frames.
    Pack({{0, 3}, {3, 7}, {7, 8, true}, {8, 10}, {10, 12}}, 150000);
    ASSERT_GT(builder_.VolumeCount(150000), 4);
    for (std::size_t f = 0; f < files_.size(); ++f) ExpectFile(f);
    EXPECT_FALSE(reader_.StreamDamaged());
    EXPECT_TRUE(prompt_.asked.empty());
}

TEST_P(SolidStreamTest, FilesPassedOverAndAFileThatRunsIntoTheNextFrame) {
    // The large file is spread over two frames by building them from its halves.
    const std::string large = files_[7];
    files_[7] = large.substr(0, 300000);
    files_.insert(files_.begin() + 8, large.substr(300000));
    Pack({{0, 2}, {2, 5}, {5, 8}, {8, 9}, {9, 11}, {11, 13}}, 0);
    ExpectFile(0);
    ExpectFile(4);  // 2 and 3 passed over
    // Files 7 and 8 of the table are one file of the product, spread over two frames.
    ASSERT_TRUE(
        reader_.ExtractMember(dir_.File("out.bin"), PositionOf(7), static_cast<int64_t>(large.size())));
    EXPECT_TRUE(test::ReadBytes(dir_.File("out.bin")) == large);
    ExpectFile(12);  // a whole frame passed over
    // Back to earlier files, in the same source file: their frames are read again.
    ExpectFile(1);
    ExpectFile(6);  // the empty file
    ExpectFile(10);
}

// The next volume is opened when a file needs it, never by the frames read ahead: a volume that
// is missing stops the file that needs it, not the ones before it.
TEST_P(SolidStreamTest, VolumesAreOpenedOnlyWhenAFileNeedsThem) {
    files_.erase(files_.begin() + 7);  // text alone: frames of a few KiB, volumes of 3000 bytes
    Pack({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 7}, {7, 9}, {9, 11}}, 3000);
    ASSERT_GE(builder_.VolumeCount(3000), 4);
    std::remove(test::JoinPath(dir_.Path(), "Setup3.Cab").c_str());
    ExpectVolume3AskedOnlyWhenAFileNeedsIt(3000);
}

// A damaged frame read ahead stops only the file that needs it.
TEST_P(SolidStreamTest, ADamagedFrameAheadStopsOnlyItsFiles) {
    Pack({{0, 2}, {2, 4}, {4, 6}, {6, 12}}, 0);
    std::string bytes = test::ReadBytes(setup_);
    bytes[static_cast<std::size_t>(streams_[2].offset + streams_[2].length / 2)] ^= 0x20;
    // A copy of its own: the reader holds the file it opened, which nobody may write meanwhile.
    setup_ = dir_.File("damaged.exe");
    test::WriteBytes(setup_, bytes);
    Open(0);
    for (std::size_t f = 0; f < 4; ++f) ExpectFile(f);
    EXPECT_FALSE(Extract(4));
    EXPECT_TRUE(reader_.StreamDamaged());
    EXPECT_TRUE(reader_.SourceFailed());
    EXPECT_TRUE(reader_.DamagedFileIsSetup());
    EXPECT_EQ(test::ReadBytes(dir_.File("out.bin")), "");
}

// A file that cannot be written leaves the decoding where it is: the next file follows.
TEST_P(SolidStreamTest, AFailedWriteDoesNotLoseThePlace) {
    Pack({{0, 4}, {4, 7}, {7, 8, true}, {8, 12}}, 20000);
    ExpectFile(0);
    EXPECT_FALSE(reader_.ExtractMember(dir_.File("missing/out.bin"), PositionOf(1), files_[1].size()));
    EXPECT_FALSE(reader_.SourceFailed());
    ExpectFile(2);
    EXPECT_FALSE(reader_.ExtractMember(dir_.File("missing/out.bin"), PositionOf(7), files_[7].size()));
    EXPECT_FALSE(reader_.SourceFailed());
    for (std::size_t f = 8; f < files_.size(); ++f) ExpectFile(f);
}

INSTANTIATE_TEST_SUITE_P(Decoders, SolidStreamTest, testing::Values(0u, 1u, 3u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                             return std::to_string(info.param) + "Helpers";
                         });

TEST(SolidStreamDamageTest, DamagedFramesStopWithoutTakingTheirBytes) {
    const std::string a = test::SampleText(5000, 1), b = test::SampleText(7000, 2),
                      c = test::SampleText(9000, 3);
    struct Case {
        const char* what;
        // Changes the stream table or the setup file's bytes.
        std::function<void(std::vector<SolidStream>&, std::string&)> spoil;
        bool damaged = true;  // else a short read
    };
    const auto at = [](const SolidStream& s, int32_t i) { return static_cast<std::size_t>(s.offset + i); };
    const Case cases[] = {
        {"a flipped byte in the frame",
         [&](std::vector<SolidStream>& s, std::string& bytes) { bytes[at(s[1], s[1].length / 2)] ^= 1; }},
        {"the frame's checksum changed",
         [&](std::vector<SolidStream>& s, std::string& bytes) { bytes[at(s[1], s[1].length - 1)] ^= 1; }},
        {"the stream cut short",
         [](std::vector<SolidStream>& s, std::string&) {
             s[1].length -= 5;
             s[2].offset -= 5;
             s[2].length += 5;
             s[2].unpackedLength += 5;
         }},
        {"a stream that claims more bytes than its frame",
         [](std::vector<SolidStream>& s, std::string&) {
             s[1].unpackedLength += 1;
             s[2].unpackedStart += 1;
         }},
        {"a stream that claims fewer",
         [](std::vector<SolidStream>& s, std::string&) {
             s[1].unpackedLength -= 1;
             s[2].unpackedStart -= 1;
         }},
        {"no zstd frame there",
         [&](std::vector<SolidStream>& s, std::string& bytes) {
             for (int32_t i = 0; i < 4; ++i) bytes[at(s[1], i)] = 'x';
         }},
        {"the setup file ends inside the frame",
         [&](std::vector<SolidStream>& s, std::string& bytes) { bytes.resize(at(s[1], s[1].length / 2)); },
         false},
    };
    for (const Case& k : cases) {
        test::TempDir dir;
        std::atomic<uint8_t> stop{0};
        PayloadReader reader(stop);
        test::SetupBuilder builder;
        std::vector<SolidStream> streams;
        int64_t start = 0;
        for (const std::string& joined : {a, b + c}) {
            const test::StreamRef ref = builder.Add(Frame(joined));
            streams.push_back(
                {StreamCodec::kZstd, ref.offset, ref.length, start, static_cast<int64_t>(joined.size())});
            start += static_cast<int64_t>(joined.size());
        }
        streams.push_back({StreamCodec::kStored, streams[1].offset + streams[1].length, 1, start, 1});
        std::string bytes = builder.SetupFileBytes(0);
        k.spoil(streams, bytes);
        ASSERT_NO_FATAL_FAILURE(test::OpenChanged(reader, dir, builder, bytes, streams)) << k.what;
        ASSERT_TRUE(reader.ExtractMember(dir.File("a"), 0, static_cast<int64_t>(a.size()))) << k.what;
        // Both files of the spoilt frame, the last one included: their bytes are never vouched for.
        EXPECT_FALSE(reader.ExtractMember(dir.File("c"), static_cast<int64_t>(a.size() + b.size()),
                                          static_cast<int64_t>(c.size())))
            << k.what;
        EXPECT_TRUE(reader.SourceFailed()) << k.what;
        EXPECT_EQ(reader.StreamDamaged(), k.damaged) << k.what;
        EXPECT_EQ(test::ReadBytes(dir.File("c")), "") << k.what;
    }
}

TEST(SolidStreamDamageTest, AWindowAboveTheLimitIsRefused) {
    test::TempDir dir;
    test::SetupBuilder builder;
    // Streamed without a size, the frame keeps the 32 MiB window it was made with.
    const std::string data(1 << 20, 'z');
    const test::StreamRef ref = builder.Add(Frame(data, {1, kZstdMaxWindowLog + 1, true, false}));
    const std::string setup = builder.Write(dir.Path(), 0);
    std::atomic<uint8_t> stop{0};
    PayloadReader reader(stop);
    ASSERT_NO_FATAL_FAILURE(OpenSolid(
        reader, setup, {{StreamCodec::kZstd, ref.offset, ref.length, 0, static_cast<int64_t>(data.size())}}));
    EXPECT_FALSE(reader.ExtractMember(dir.File("out.bin"), 0, static_cast<int64_t>(data.size())));
    EXPECT_TRUE(reader.StreamDamaged());
    EXPECT_EQ(test::ReadBytes(dir.File("out.bin")).size(), 0u);
}

// The unpacked space may pass 4 GiB (the payload's offsets may not): 300 frames of 16 MiB of zeros,
// each the same frame. A file is reached without the frames before it being read.
TEST(SolidStreamDamageTest, PlacesPastFourGiB) {
    const std::string zeros(static_cast<std::size_t>(kMaxFrameBytes), '\0');
    const std::string frame = Frame(zeros, {1, kZstdMaxWindowLog});
    ASSERT_FALSE(frame.empty());
    test::TempDir dir;
    test::SetupBuilder builder;
    std::vector<SolidStream> streams;
    for (int i = 0; i < 300; ++i) {
        const test::StreamRef ref = builder.Add(frame);
        streams.push_back(
            {StreamCodec::kZstd, ref.offset, ref.length, int64_t{i} * kMaxFrameBytes, kMaxFrameBytes});
    }
    // And one stored stream at the end, past 4 GiB: its bytes are known.
    const std::string tail = test::SampleText(5000, 3);
    const test::StreamRef ref = builder.Add(tail);
    streams.push_back({StreamCodec::kStored, ref.offset, ref.length, 300 * kMaxFrameBytes, 5000});
    const std::string setup = builder.Write(dir.Path(), 0);
    std::atomic<uint8_t> stop{0};
    PayloadReader reader(stop);
    reader.SetFrameDecoders(1);
    ASSERT_NO_FATAL_FAILURE(OpenSolid(reader, setup, streams));
    const int64_t past = int64_t{280} * kMaxFrameBytes;
    ASSERT_GT(past, int64_t{4} << 30);
    // Across a frame end, then into the stored stream from the last frame.
    ASSERT_TRUE(reader.ExtractMember(dir.File("a"), past - 50, 100));
    EXPECT_EQ(test::ReadBytes(dir.File("a")), std::string(100, '\0'));
    ASSERT_TRUE(reader.ExtractMember(dir.File("b"), 300 * kMaxFrameBytes - 10, 1010));
    EXPECT_EQ(test::ReadBytes(dir.File("b")), std::string(10, '\0') + tail.substr(0, 1000));
    EXPECT_FALSE(reader.ExtractMember(dir.File("c"), 300 * kMaxFrameBytes + 4990, 11));
    EXPECT_TRUE(reader.StreamDamaged()) << "a file past the streams' end";
}

// The packer's encoder, its frames read back through the reader: files cut by frame ends, one
// encoder for every frame.
TEST(SolidPackTest, TheEncodersFramesReadBackFileByFile) {
    std::vector<std::string> files;
    std::string all;
    for (int i = 0; i < 30; ++i) {
        files.push_back(i % 7 == 3 ? test::RandomBytes(40000, i) : test::SampleText(9000 * i, i));
        all += files.back();
    }
    const std::size_t frameBytes = 64 * 1024;
    ZstdPackSettings settings;
    settings.level = 3;
    settings.windowLog = ZstdWindowLogFor(frameBytes);
    EXPECT_EQ(settings.windowLog, 16);
    ZstdFrameEncoder encoder;
    test::TempDir dir;
    test::SetupBuilder builder;
    std::vector<SolidStream> streams;
    for (std::size_t start = 0; start < all.size(); start += frameBytes) {
        const std::size_t n = std::min(frameBytes, all.size() - start);
        std::vector<uint8_t> frame;
        ASSERT_TRUE(encoder.Encode(reinterpret_cast<const uint8_t*>(all.data() + start), n, settings, frame))
            << encoder.Error();
        const test::StreamRef ref = builder.Add(std::string(frame.begin(), frame.end()));
        streams.push_back({StreamCodec::kZstd, ref.offset, ref.length, static_cast<int64_t>(start),
                           static_cast<int64_t>(n)});
    }
    ASSERT_GT(streams.size(), 10u);
    const std::string setup = builder.Write(dir.Path(), 0);
    std::atomic<uint8_t> stop{0};
    PayloadReader reader(stop);
    ASSERT_NO_FATAL_FAILURE(OpenSolid(reader, setup, streams));
    int64_t position = 0;
    for (const std::string& f : files) {
        ASSERT_TRUE(reader.ExtractMember(dir.File("out.bin"), position, static_cast<int64_t>(f.size())));
        EXPECT_TRUE(test::ReadBytes(dir.File("out.bin")) == f);
        position += static_cast<int64_t>(f.size());
    }

    EXPECT_EQ(ZstdWindowLogFor(0), 10);
    EXPECT_EQ(ZstdWindowLogFor(std::size_t{8} << 20), 23);
    EXPECT_EQ(ZstdWindowLogFor(std::size_t{1} << 30), kZstdMaxWindowLog);
    std::vector<uint8_t> frame;
    settings.windowLog = kZstdMaxWindowLog + 1;
    EXPECT_FALSE(encoder.Encode(reinterpret_cast<const uint8_t*>(all.data()), 100, settings, frame));
    EXPECT_FALSE(encoder.Error().empty());
    settings.windowLog = 20;
    settings.level = 99;  // zstd takes levels above its highest as its highest
    EXPECT_TRUE(encoder.Encode(reinterpret_cast<const uint8_t*>(all.data()), 100, settings, frame))
        << encoder.Error();
}

}  // namespace
}  // namespace tarv
