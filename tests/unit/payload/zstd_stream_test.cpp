// The zstd frame decoder against frames that the system's libzstd writes: whole frames through
// small and odd-sized blocks, and cut, flipped and over-large frames that must fail cleanly.
#include "payload/zstd_stream.h"
#include "zstd_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tarv {
namespace {

using Bytes = std::vector<uint8_t>;

// Text-like bytes with repeats far apart (so that a long window matters) and random stretches.
Bytes Sample(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out;
    out.reserve(size);
    const std::string words[] = {"install ", "setup ", "volume ", "stream ", "\r\n", "file ", "<Task ID=\"2401\">"};
    while (out.size() < size) {
        if (random() % 16 == 0) {
            for (int i = 0; i < 64 && out.size() < size; ++i) out.push_back(static_cast<uint8_t>(random()));
        } else {
            const std::string& w = words[random() % 7];
            out.insert(out.end(), w.begin(), w.end());
        }
    }
    out.resize(size);
    return out;
}

Bytes Encode(const Bytes& data, int level, int windowLog, bool checksum = true) {
    Bytes frame = test::ZstdEncode(data.data(), data.size(), level, windowLog, checksum);
    EXPECT_FALSE(frame.empty());
    return frame;
}

test::ZstdDecoded Decode(const Bytes& frame, std::size_t inBlock, std::size_t outBlock) {
    return test::ZstdDecodeAll(frame.data(), frame.size(), inBlock, outBlock);
}

TEST(ZstdStreamDecoderTest, DecodesFramesThroughAnyBlockSizes) {
    const struct {
        std::size_t size;
        int level, windowLog;
        std::size_t inBlock, outBlock;
    } cases[] = {
        {0, 19, 23, 8192, 8192},           // empty
        {1, 1, 10, 1, 1},                  // one byte, byte by byte
        {100000, 3, 17, 7, 13},            // odd blocks
        {3 << 20, 19, 23, 8192, 65536},    // the packer's window
        {3 << 20, 22, 24, 1 << 20, 4096},  // the largest accepted window
        {600000, 19, 23, 65536, 1},        // output a byte at a time
    };
    for (const auto& c : cases) {
        const Bytes data = Sample(c.size, static_cast<unsigned>(c.size) + 1);
        const Bytes frame = Encode(data, c.level, c.windowLog);
        const test::ZstdDecoded d = Decode(frame, c.inBlock, c.outBlock);
        EXPECT_EQ(d.status, ZstdStreamDecoder::Status::kEnd) << c.size;
        EXPECT_TRUE(d.bytes == data) << c.size;
        EXPECT_EQ(d.inputUsed, frame.size());
    }
}

// What follows a frame (the next stream) is left where it is.
TEST(ZstdStreamDecoderTest, StopsAtTheFramesEnd) {
    const Bytes data = Sample(50000, 3);
    Bytes frame = Encode(data, 19, 20);
    const std::size_t length = frame.size();
    frame.insert(frame.end(), {'N', 'E', 'X', 'T'});
    const test::ZstdDecoded d = Decode(frame, 4096, 4096);
    EXPECT_EQ(d.status, ZstdStreamDecoder::Status::kEnd);
    EXPECT_EQ(d.inputUsed, length);
    EXPECT_TRUE(d.bytes == data);
}

TEST(ZstdStreamDecoderTest, DamagedAndOverLargeFramesFailCleanly) {
    const Bytes data = Sample(1 << 20, 9);
    const Bytes frame = Encode(data, 19, 23);
    using S = ZstdStreamDecoder::Status;
    struct Case {
        const char* what;
        Bytes frame;
        S expected;
    };
    std::vector<Case> cases;
    for (std::size_t at : {std::size_t{0}, std::size_t{5}, frame.size() / 2, frame.size() - 1}) {
        Bytes flipped = frame;
        flipped[at] ^= 0x10;
        cases.push_back({"flipped", flipped, S::kDamaged});
    }
    // The window is refused from the header: nothing of a 32 MiB window is allocated or decoded.
    cases.push_back({"32 MiB window", Encode(Sample(40 << 20, 4), 1, 25), S::kWindowTooLarge});
    cases.push_back({"not zstd", Bytes(100, 'x'), S::kDamaged});
    for (const Case& c : cases) {
        const test::ZstdDecoded d = Decode(c.frame, 8192, 8192);
        EXPECT_EQ(d.status, c.expected) << c.what;
        if (c.expected == S::kWindowTooLarge) {
            EXPECT_TRUE(d.bytes.empty());
        }
    }
    // A cut frame never ends: all its input taken, the decoder waits for more. Cut inside its
    // checksum it has given every byte, unchecked: only kEnd vouches for them.
    for (std::size_t keep : {std::size_t{3}, frame.size() / 3, frame.size() - 1}) {
        const test::ZstdDecoded d = Decode(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(keep)), 8192, 8192);
        EXPECT_EQ(d.status, S::kMore) << keep;
        EXPECT_EQ(d.inputUsed, keep);
    }
}

// Begin starts over: a decoder that failed decodes the next frame.
TEST(ZstdStreamDecoderTest, BeginClearsAFault) {
    ZstdStreamDecoder decoder;
    ASSERT_TRUE(decoder.Begin());
    const Bytes junk(64, 0xAB);
    uint8_t out[256];
    std::size_t inPos = 0, outPos = 0;
    EXPECT_EQ(decoder.Decode(junk.data(), junk.size(), &inPos, out, sizeof out, &outPos),
              ZstdStreamDecoder::Status::kDamaged);
    const Bytes data = Sample(200, 1);
    const Bytes frame = Encode(data, 5, 18);
    ASSERT_TRUE(decoder.Begin());
    inPos = outPos = 0;
    EXPECT_EQ(decoder.Decode(frame.data(), frame.size(), &inPos, out, sizeof out, &outPos),
              ZstdStreamDecoder::Status::kEnd);
    EXPECT_EQ(outPos, data.size());
    EXPECT_EQ(0, std::memcmp(out, data.data(), data.size()));
}

}  // namespace
}  // namespace tarv
