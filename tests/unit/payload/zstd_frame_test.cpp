// The zstd frame decoder against frames that the system's libzstd writes: whole frames of every
// size the packer makes, and frames that break one of the rules (cut, flipped, followed by other
// bytes, without their size or checksum, asking for too large a window), which must fail cleanly.
#include "payload/zstd_frame.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zstd_test_support.h"

namespace tarv {
namespace {

using Bytes = std::vector<uint8_t>;

// Text-like bytes with repeats far apart (so that a long window matters) and random stretches.
Bytes Sample(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out;
    out.reserve(size);
    const std::string words[] = {"install ", "setup ", "volume ",           "stream ",
                                 "\r\n",     "file ",  "<Task ID=\"2401\">"};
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

Bytes Encode(const Bytes& data, const test::ZstdEncodeOptions& options = {}) {
    Bytes frame = test::ZstdEncode(data.data(), data.size(), options);
    EXPECT_FALSE(frame.empty());
    return frame;
}

TEST(ZstdFrameDecoderTest, DecodesWholeFrames) {
    const struct {
        std::size_t size;
        int level, windowLog;
    } cases[] = {
        {0, 19, 23},        // empty
        {1, 1, 10},         // one byte
        {100000, 3, 17},    // a window smaller than the frame
        {3 << 20, 19, 23},  // the packer's settings
        {16 << 20, 1, 24},  // the most one stream may hold, in the largest window
        {600000, 22, 23},   // the highest level
    };
    ZstdFrameDecoder decoder;  // one decoder for all: each frame starts afresh
    for (const auto& c : cases) {
        const Bytes data = Sample(c.size, static_cast<unsigned>(c.size) + 1);
        const Bytes frame = Encode(data, {c.level, c.windowLog});
        Bytes out(data.size());
        EXPECT_EQ(decoder.Decode(frame.data(), frame.size(), out.data(), out.size()), FrameStatus::kOk)
            << c.size;
        EXPECT_TRUE(out == data) << c.size;
    }
}

TEST(ZstdFrameDecoderTest, FramesThatBreakARuleFailCleanly) {
    const Bytes data = Sample(1 << 20, 9);
    const Bytes frame = Encode(data);
    struct Case {
        std::string what;
        Bytes frame;
        std::size_t unpacked;
        FrameStatus expected;
    };
    std::vector<Case> cases;
    for (std::size_t at : {std::size_t{0}, std::size_t{5}, frame.size() / 2, frame.size() - 1}) {
        Bytes flipped = frame;
        flipped[at] ^= 0x10;
        cases.push_back({"flipped at " + std::to_string(at), flipped, data.size(), FrameStatus::kDamaged});
    }
    for (std::size_t keep : {std::size_t{0}, std::size_t{3}, frame.size() / 3, frame.size() - 1})
        cases.push_back({"cut to " + std::to_string(keep),
                         Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(keep)), data.size(),
                         FrameStatus::kDamaged});
    Bytes followed = frame;
    followed.insert(followed.end(), frame.begin(), frame.end());  // a second frame behind it
    cases.push_back({"two frames", followed, data.size(), FrameStatus::kDamaged});
    cases.push_back({"a table that claims a byte more", frame, data.size() + 1, FrameStatus::kDamaged});
    cases.push_back({"a table that claims a byte less", frame, data.size() - 1, FrameStatus::kDamaged});
    cases.push_back(
        {"no content size", Encode(data, {19, 23, true, false}), data.size(), FrameStatus::kDamaged});
    cases.push_back({"no checksum", Encode(data, {19, 23, false, true}), data.size(), FrameStatus::kDamaged});
    cases.push_back({"not zstd", Bytes(100, 'x'), 100, FrameStatus::kDamaged});
    // Refused from the header: nothing of the window is allocated or decoded. A frame that names
    // its size has the window of its size; one that is streamed keeps the window it was made with.
    const Bytes large = Sample(20 << 20, 4);
    cases.push_back({"a 32 MiB window", Encode(large, {1, 25}), large.size(), FrameStatus::kWindowTooLarge});
    cases.push_back({"a 32 MiB window over 1 MiB", Encode(data, {1, 25, true, false}), data.size(),
                     FrameStatus::kWindowTooLarge});
    for (const Case& c : cases) {
        const test::ZstdDecoded d = test::ZstdDecodeWhole(c.frame, c.unpacked);
        EXPECT_EQ(d.status, c.expected) << c.what;
    }
}

// A decoder that met a damaged frame decodes the next good one.
TEST(ZstdFrameDecoderTest, AFaultDoesNotStay) {
    ZstdFrameDecoder decoder;
    const Bytes data = Sample(200000, 1);
    Bytes frame = Encode(data, {5, 18});
    Bytes out(data.size());
    frame[frame.size() / 2] ^= 0xFF;
    EXPECT_EQ(decoder.Decode(frame.data(), frame.size(), out.data(), out.size()), FrameStatus::kDamaged);
    frame[frame.size() / 2] ^= 0xFF;
    EXPECT_EQ(decoder.Decode(frame.data(), frame.size(), out.data(), out.size()), FrameStatus::kOk);
    EXPECT_TRUE(out == data);
}

}  // namespace
}  // namespace tarv
