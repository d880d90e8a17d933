// LZMA2 chains: the packer's encoder cuts one stream into frames that go on with one dictionary;
// the setup program's reader extracts files from them by their place in the unpacked space, across
// frames, stored streams and volumes, with the chain decoded on a helper thread or on its own;
// files passed over, files read again (the chain from its first frame), and damaged or misplaced
// frames, which stop the files that need them and nothing before.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "payload/lzma_encoder.h"
#include "payload_test_support.h"
#include "solid_fixture.h"

namespace tarv {
namespace {

class StringInput : public ChainInput {
public:
    explicit StringInput(const std::string& data) : data_(data) {}
    bool Read(uint8_t* buffer, std::size_t size) override {
        if (size > data_.size() - at_) return false;
        std::copy(data_.begin() + static_cast<std::ptrdiff_t>(at_),
                  data_.begin() + static_cast<std::ptrdiff_t>(at_ + size), buffer);
        at_ += size;
        return true;
    }
    bool Rewind() override {
        at_ = 0;
        return true;
    }

private:
    const std::string& data_;
    std::size_t at_ = 0;
};

// Small frames and a small dictionary: a chain of a few hundred KiB becomes many frames.
LzmaPackSettings TestSettings() {
    LzmaPackSettings settings;
    settings.level = 5;
    settings.dictionary = 256 * 1024;
    settings.frameBytes = 64 * 1024;
    settings.matchFinderThreads = 1;
    return settings;
}

std::vector<LzmaFrame> EncodeChain(const std::string& data, const LzmaPackSettings& settings = TestSettings()) {
    StringInput input(data);
    std::vector<LzmaFrame> frames;
    std::string error;
    EXPECT_TRUE(EncodeLzmaChain(input, data.size(), settings, frames, error)) << error;
    return frames;
}

using Part = test::SolidPart;

class LzmaChainTest : public test::SolidFixture {
protected:
    // Texts that repeat one another (what the chain's dictionary is for), random bytes (LZMA2's
    // uncompressed chunks), an empty file.
    LzmaChainTest() {
        for (int i = 0; i < 6; ++i) files_.push_back(test::SampleText(30000 + 10000 * i, i % 3));
        files_.push_back("");
        files_.push_back(test::RandomBytes(300000, 7));
        for (int i = 0; i < 4; ++i) files_.push_back(test::SampleText(90000, 10 + i % 2));
    }
    // A chain for each part that is not stored.
    void Pack(const std::vector<Part>& parts, int32_t volumeSize) {
        int64_t start = 0;
        for (const Part& part : parts) {
            const std::string joined = Joined(part);
            if (part.stored) {
                const test::StreamRef ref = builder_.Add(joined);
                streams_.push_back({StreamCodec::kStored, ref.offset, ref.length, start,
                                    static_cast<int64_t>(joined.size())});
                start += static_cast<int64_t>(joined.size());
                continue;
            }
            const std::vector<LzmaFrame> frames = EncodeChain(joined);
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const test::StreamRef ref =
                    builder_.Add(std::string(frames[i].bytes.begin(), frames[i].bytes.end()));
                streams_.push_back({i == 0 ? StreamCodec::kLzma2 : StreamCodec::kLzma2More, ref.offset, ref.length,
                                    start, static_cast<int64_t>(frames[i].unpacked)});
                start += static_cast<int64_t>(frames[i].unpacked);
            }
        }
        Write(volumeSize);
    }
};

TEST_P(LzmaChainTest, EveryFileInOrderFromChainsAndStoredStreamsThatVolumesCut) {
    // Two chains back to back (the second starts while a frame of the first is written out), a
    // stored file, and a chain behind it, across small volumes.
    Pack({{0, 2}, {2, 7}, {7, 8, true}, {8, 12}}, 60000);
    ASSERT_GT(builder_.VolumeCount(60000), 6);
    ASSERT_GE(streams_.size(), 3u);
    for (std::size_t f = 0; f < files_.size(); ++f) ExpectFile(f);
    EXPECT_FALSE(reader_.StreamDamaged());
    EXPECT_TRUE(prompt_.asked.empty());
}

TEST_P(LzmaChainTest, FilesPassedOverAndReadAgain) {
    Pack({{0, 12}}, 0);
    ExpectFile(1);
    ExpectFile(5);   // 2 to 4 passed over: their frames are decoded for the dictionary
    ExpectFile(11);  // most of the chain passed over
    // Back to earlier files: the chain from its first frame.
    ExpectFile(0);
    ExpectFile(6);  // the empty file
    ExpectFile(7);
    ExpectFile(3);
    EXPECT_FALSE(reader_.StreamDamaged());
}

// The next volume is opened when a file needs it, never by the frames read ahead.
TEST_P(LzmaChainTest, VolumesAreOpenedOnlyWhenAFileNeedsThem) {
    Pack({{0, 12}}, 100000);
    ASSERT_GE(builder_.VolumeCount(100000), 4);
    std::remove(test::JoinPath(dir_.Path(), "Setup3.Cab").c_str());
    ExpectVolume3AskedOnlyWhenAFileNeedsIt(100000);
}

// A damaged frame stops the file that needs it, and every file after it in its chain (they need
// its dictionary), but none before it.
TEST_P(LzmaChainTest, ADamagedFrameStopsItsFilesAndTheChainBehindIt) {
    Pack({{0, 12}}, 0);
    // A frame in the middle of the random file, which LZMA2 keeps in frames of 64 KiB.
    const std::size_t damaged = LastStreamOf(7) - 2;
    std::size_t before = 0;  // the files wholly before it
    while (LastStreamOf(before) < damaged) ++before;
    ASSERT_GE(before, 4u);
    std::string bytes = test::ReadBytes(setup_);
    bytes[static_cast<std::size_t>(streams_[damaged].offset + streams_[damaged].length / 2)] ^= 0x20;
    setup_ = dir_.File("damaged.exe");
    test::WriteBytes(setup_, bytes);
    Open(0);
    for (std::size_t f = 0; f < before; ++f) ExpectFile(f);
    EXPECT_FALSE(Extract(11));
    EXPECT_TRUE(reader_.StreamDamaged());
    EXPECT_TRUE(reader_.DamagedFileIsSetup());
    EXPECT_EQ(test::ReadBytes(dir_.File("out.bin")), "");
    // The files before it read again (the install stop the damage set cleared), from the chain's start.
    stop_ = 0;
    ExpectFile(2);
}

// A file that cannot be written leaves the decoding where it is: the next file follows.
TEST_P(LzmaChainTest, AFailedWriteDoesNotLoseThePlace) {
    Pack({{0, 7}, {7, 8, true}, {8, 12}}, 20000);
    ExpectFile(0);
    EXPECT_FALSE(reader_.ExtractMember(dir_.File("missing/out.bin"), PositionOf(1), files_[1].size()));
    EXPECT_FALSE(reader_.SourceFailed());
    ExpectFile(2);
    EXPECT_FALSE(reader_.ExtractMember(dir_.File("missing/out.bin"), PositionOf(7), files_[7].size()));
    EXPECT_FALSE(reader_.SourceFailed());
    for (std::size_t f = 8; f < files_.size(); ++f) ExpectFile(f);
}

INSTANTIATE_TEST_SUITE_P(Decoders, LzmaChainTest, testing::Values(0u, 1u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                             return std::to_string(info.param) + "Helpers";
                         });

// Frames that break a rule: each case spoils the table or the bytes of a chain of three frames;
// the first frame's file extracts, the third frame's file does not, and nothing of it is written.
TEST(LzmaChainDamageTest, DamagedOrMisplacedFramesStopCleanly) {
    const std::string data = test::SampleText(150000, 1) + test::RandomBytes(140000, 2) + test::SampleText(150000, 3);
    const std::vector<LzmaFrame> frames = EncodeChain(data);
    ASSERT_GE(frames.size(), 3u);
    struct Case {
        const char* what;
        std::function<void(std::vector<SolidStream>&, std::string&)> spoil;
        bool damaged = true;      // else a short read
        bool firstIntact = true;  // the first frame still decodes
    };
    const auto at = [](const SolidStream& s, int32_t i) { return static_cast<std::size_t>(s.offset + i); };
    const Case cases[] = {
        {"a flipped byte in a chunk",
         [&](std::vector<SolidStream>& s, std::string& b) { b[at(s[1], s[1].length / 2)] ^= 1; }},
        {"the CRC changed", [&](std::vector<SolidStream>& s, std::string& b) { b[at(s[1], s[1].length - 1)] ^= 1; }},
        {"no end mark", [&](std::vector<SolidStream>& s, std::string& b) { b[at(s[1], s[1].length - 5)] = 0x80; }},
        {"another dictionary than the chain's",
         [&](std::vector<SolidStream>& s, std::string& b) { b[at(s[1], 0)] ^= 1; }},
        {"a dictionary above 32 MiB",
         [&](std::vector<SolidStream>& s, std::string& b) { b[at(s[0], 0)] = kLzmaMaxDictionaryProperty + 1; },
         true, false},
        {"no property at all", [&](std::vector<SolidStream>& s, std::string& b) { b[at(s[0], 0)] = 41; }, true,
         false},
        {"the frame cut short",
         [](std::vector<SolidStream>& s, std::string&) {
             s[1].length -= 3;
             s[2].offset -= 3;
             s[2].length += 3;
         }},
        {"a frame that claims more than it holds",
         [](std::vector<SolidStream>& s, std::string&) {
             s[1].unpackedLength += 1;
             s[2].unpackedStart += 1;
             s[2].unpackedLength -= 1;
         }},
        {"a frame that claims less",
         [](std::vector<SolidStream>& s, std::string&) {
             s[1].unpackedLength -= 1;
             s[2].unpackedStart -= 1;
             s[2].unpackedLength += 1;
         }},
        {"the middle frame said to start a chain",
         [](std::vector<SolidStream>& s, std::string&) { s[1].codec = StreamCodec::kLzma2; }},
        {"the setup file ends inside a frame",
         [&](std::vector<SolidStream>& s, std::string& b) { b.resize(at(s[1], s[1].length / 2)); }, false},
    };
    for (const Case& k : cases) {
        for (unsigned decoders : {0u, 1u}) {
            test::TempDir dir;
            std::atomic<uint8_t> stop{0};
            PayloadReader reader(stop);
            reader.SetFrameDecoders(decoders);
            test::SetupBuilder builder;
            std::vector<SolidStream> streams;
            int64_t start = 0;
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const test::StreamRef ref = builder.Add(std::string(frames[i].bytes.begin(), frames[i].bytes.end()));
                streams.push_back({i == 0 ? StreamCodec::kLzma2 : StreamCodec::kLzma2More, ref.offset, ref.length,
                                   start, static_cast<int64_t>(frames[i].unpacked)});
                start += static_cast<int64_t>(frames[i].unpacked);
            }
            std::string bytes = builder.SetupFileBytes(0);
            k.spoil(streams, bytes);
            ASSERT_NO_FATAL_FAILURE(test::OpenChanged(reader, dir, builder, bytes, streams)) << k.what;
            if (k.firstIntact) {
                ASSERT_TRUE(reader.ExtractMember(dir.File("a"), 0, 1000)) << k.what;
                EXPECT_EQ(test::ReadBytes(dir.File("a")), data.substr(0, 1000)) << k.what;
            }
            const int64_t third = streams[2].unpackedStart + 10;
            EXPECT_FALSE(reader.ExtractMember(dir.File("c"), third, 1000)) << k.what << " " << decoders;
            EXPECT_TRUE(reader.SourceFailed()) << k.what;
            EXPECT_EQ(reader.StreamDamaged(), k.damaged) << k.what;
            EXPECT_EQ(test::ReadBytes(dir.File("c")), "") << k.what;
        }
    }
}

// What the encoder writes: frames of at most frameBytes (at least one chunk), each with the
// chain's dictionary property, the end mark and the CRC; the same bytes every time; a chain
// smaller than the dictionary asks for less.
TEST(LzmaEncoderTest, FramesKeepTheFormat) {
    const std::string data = test::SampleText(400000, 5) + test::RandomBytes(200000, 6);
    const std::vector<LzmaFrame> frames = EncodeChain(data);
    ASSERT_GT(frames.size(), 4u);
    std::size_t total = 0;
    for (const LzmaFrame& f : frames) {
        EXPECT_LE(f.unpacked, std::size_t{2} << 20);
        EXPECT_EQ(f.bytes[0], frames[0].bytes[0]);
        EXPECT_EQ(f.bytes[f.bytes.size() - 5], 0);
        total += f.unpacked;
    }
    EXPECT_EQ(total, data.size());
    EXPECT_LE(LzmaDictionaryOf(frames[0].bytes[0]), 256u * 1024);
    const std::vector<LzmaFrame> again = EncodeChain(data);
    ASSERT_EQ(again.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_TRUE(again[i].bytes == frames[i].bytes) << i;
    // The default settings: a 32 MiB dictionary, reduced to what a small chain needs.
    LzmaPackSettings defaults;
    defaults.matchFinderThreads = 1;
    const std::vector<LzmaFrame> small = EncodeChain(data, defaults);
    ASSERT_FALSE(small.empty());
    EXPECT_LT(LzmaDictionaryOf(small[0].bytes[0]), kLzmaMaxDictionary);
    EXPECT_GE(LzmaDictionaryOf(small[0].bytes[0]), data.size());
    // An input that fails says so.
    class FailingInput : public ChainInput {
        bool Read(uint8_t*, std::size_t) override { return false; }
        bool Rewind() override { return true; }
    } failing;
    std::vector<LzmaFrame> none;
    std::string error;
    EXPECT_FALSE(EncodeLzmaChain(failing, 1000, TestSettings(), none, error));
}

}  // namespace
}  // namespace tarv
