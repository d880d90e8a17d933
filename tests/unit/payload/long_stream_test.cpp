// Streams long enough to be decoded by two threads in turns, block by block, each writing the
// blocks it decoded: the bytes are right across block ends, for stream after stream, and a stream
// that fails on either side ends cleanly with its decoded bytes kept.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "payload_test_support.h"

namespace tarv {
namespace {

using test::SetupBuilder;
using test::StreamRef;

constexpr std::size_t kBlock = PayloadReader::kOutputBlock;

// Text and random pieces taking turns: references reach back across every block end.
std::string MixedBytes(std::size_t size, uint32_t seed) {
    std::string data;
    for (uint32_t i = 0; data.size() < size; ++i) {
        data += i % 2 ? test::RandomBytes(40000 + i * 131, seed + i) : test::SampleText(70000, seed + i);
    }
    data.resize(size);
    return data;
}

class LongStreamTest : public testing::Test {
protected:
    StreamRef AddLzss(const std::string& data) {
        const std::string stream = test::Lzss(data);
        return builder_.Add(stream);
    }
    void Open() {
        setup_ = builder_.Write(dir_.Path(), 0);
        ASSERT_TRUE(reader_.OpenSetupFile(setup_));
        ASSERT_TRUE(reader_.ExtractProjectDocument(dir_.File("project.xml")));
        reader_.SetVolumeSize(INT_MAX);
    }
    std::string Out() const { return dir_.File("out.bin"); }

    test::TempDir dir_;
    SetupBuilder builder_;
    std::string setup_;
    std::atomic<uint8_t> stop_{0};
    PayloadReader reader_{stop_};
};

TEST_F(LongStreamTest, DecodesRightAcrossBlockEndsStreamAfterStream) {
    struct Case {
        const char* what;
        std::string data;
    };
    const Case cases[] = {
        {"random, two blocks and a byte", test::RandomBytes(2 * kBlock + 1, 1)},
        {"random, three whole blocks", test::RandomBytes(3 * kBlock, 2)},
        {"short text between long streams", test::SampleText(5000, 3)},
        {"text and random, five blocks and a piece", MixedBytes(5 * kBlock + 12345, 4)},
        {"random, just under one block: decoded by the calling thread alone",
         test::RandomBytes(kBlock - 1, 5)},
        {"text and random, nine blocks", MixedBytes(9 * kBlock, 6)},
    };
    std::vector<StreamRef> refs;
    for (const Case& c : cases) refs.push_back(AddLzss(c.data));
    // The long ones are long enough to be decoded in turns.
    for (std::size_t i : {0, 1, 3, 5})
        ASSERT_GE(refs[i].length, PayloadReader::kTurnsLength) << cases[i].what;
    Open();
    // The finish hook runs once the writer is done: the whole file is on disk by then.
    long seenOnDisk = -1;
    reader_.SetFinishHook([&](std::FILE*) { seenOnDisk = static_cast<long>(test::ReadBytes(Out()).size()); });
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < refs.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            ASSERT_TRUE(reader_.ExtractFile(Out(), refs[i].offset, refs[i].length, false));
            EXPECT_TRUE(test::ReadBytes(Out()) == cases[i].data);
            EXPECT_EQ(seenOnDisk, static_cast<long>(cases[i].data.size()));
        }
    }
}

// A stream that claims more bytes than the setup file has: the read fails blocks into the
// stream; what was decoded before is on disk and right.
TEST_F(LongStreamTest, ShortSourceKeepsTheDecodedBlocks) {
    const std::string data = MixedBytes(6 * kBlock, 6);
    const StreamRef ref = AddLzss(data);
    Open();
    const int32_t fileSize = static_cast<int32_t>(test::ReadBytes(setup_).size());
    EXPECT_FALSE(reader_.ExtractFile(Out(), ref.offset, fileSize, false));
    const std::string partial = test::ReadBytes(Out());
    EXPECT_GE(partial.size(), 2 * kBlock);
    EXPECT_TRUE(data.compare(0, partial.size(), partial) == 0);
    EXPECT_EQ(stop_.load(), 0);
    // The reader carries on.
    ASSERT_TRUE(reader_.ExtractFile(Out(), ref.offset, ref.length, false));
    EXPECT_TRUE(test::ReadBytes(Out()) == data);
}

// A destination without space (a full disk): the extraction fails instead of hanging or
// claiming success, the stop flag stays as it is, and the next file is written whole.
TEST_F(LongStreamTest, FullDestinationFailsAndTheNextFileIsWritten) {
#ifdef _WIN32
    const std::string full = "Z:\\dev\\full";
#else
    const std::string full = "/dev/full";
#endif
    if (std::FILE* probe = std::fopen(full.c_str(), "wb")) {
        std::fclose(probe);
    } else {
        GTEST_SKIP() << "no " << full << " here";
    }
    const std::string data = MixedBytes(6 * kBlock, 7);
    const StreamRef ref = AddLzss(data);
    Open();
    EXPECT_FALSE(reader_.ExtractFile(full, ref.offset, ref.length, false));
    EXPECT_EQ(stop_.load(), 0);
    ASSERT_TRUE(reader_.ExtractFile(Out(), ref.offset, ref.length, false));
    EXPECT_TRUE(test::ReadBytes(Out()) == data);
}

}  // namespace
}  // namespace tarv
