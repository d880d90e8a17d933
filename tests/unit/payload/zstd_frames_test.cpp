// The setup program's zstd decoder on frames that the zstd tool wrote (zstd_frames.h): natively
// the system's libzstd decodes, in the Windows builds the decoder built from zstd's source with
// the programs' settings, under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "payload/zstd_stream.h"
#include "zstd_frames.h"
#include "zstd_test_support.h"

namespace tarv {
namespace {

using Bytes = std::vector<uint8_t>;
using Status = ZstdStreamDecoder::Status;

template <std::size_t N>
Bytes Of(const unsigned char (&bytes)[N]) {
    return Bytes(bytes, bytes + N);
}

// The frame in input blocks of `inBlock` bytes, the output taken in blocks of `outBlock`.
test::ZstdDecoded DecodeAll(const Bytes& frame, std::size_t inBlock, std::size_t outBlock) {
    return test::ZstdDecodeAll(frame.data(), frame.size(), inBlock, outBlock);
}

TEST(ZstdFramesTest, ToolFramesDecodeToTheirText) {
    const Bytes text = Of(k_text);
    const struct {
        const char* what;
        Bytes frame;
        std::size_t inBlock, outBlock;
    } cases[] = {
        {"level 19, 8 MiB window", Of(k_text_19), 8192, 8192},
        {"level 1, byte by byte", Of(k_text_1), 1, 1},
        {"without a checksum, odd blocks", Of(k_text_unchecked), 13, 4099},
    };
    for (const auto& c : cases) {
        const test::ZstdDecoded r = DecodeAll(c.frame, c.inBlock, c.outBlock);
        EXPECT_EQ(r.status, Status::kEnd) << c.what;
        EXPECT_TRUE(r.bytes == text) << c.what;
    }
}

TEST(ZstdFramesTest, TheLargestWindowIsAcceptedAndALargerOneRefused) {
    const test::ZstdDecoded accepted = DecodeAll(Of(k_zeros_window_24), 65536, 1 << 20);
    EXPECT_EQ(accepted.status, Status::kEnd);
    EXPECT_EQ(accepted.bytes.size(), std::size_t{20} << 20);
    EXPECT_TRUE(std::all_of(accepted.bytes.begin(), accepted.bytes.end(), [](uint8_t b) { return b == 0; }));

    const test::ZstdDecoded refused = DecodeAll(Of(k_zeros_window_26), 65536, 1 << 20);
    EXPECT_EQ(refused.status, Status::kWindowTooLarge);
    EXPECT_TRUE(refused.bytes.empty());
}

// A flipped byte anywhere is a damaged frame, never different bytes reported as an end; a cut
// frame never ends.
TEST(ZstdFramesTest, FlippedAndCutFramesNeverEnd) {
    const Bytes frame = Of(k_text_19);
    const Bytes text = Of(k_text);
    for (std::size_t at = 0; at < frame.size(); at += 97) {
        Bytes flipped = frame;
        flipped[at] ^= 0x04;
        const test::ZstdDecoded r = DecodeAll(flipped, 8192, 8192);
        EXPECT_TRUE(r.status == Status::kDamaged || (r.status == Status::kEnd && r.bytes == text))
            << "flipped at " << at;
        EXPECT_NE(r.status, Status::kMore) << "flipped at " << at;
    }
    for (std::size_t keep : {std::size_t{0}, std::size_t{4}, frame.size() / 2, frame.size() - 1}) {
        const test::ZstdDecoded r = DecodeAll(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(keep)), 8192, 8192);
        EXPECT_EQ(r.status, Status::kMore) << "cut to " << keep;
    }
}

}  // namespace
}  // namespace tarv
