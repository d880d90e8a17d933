// The setup program's zstd decoder on frames that the zstd tool wrote (zstd_frames.h): natively
// the system's libzstd decodes, in the Windows builds the decoder built from zstd's source with
// the programs' settings, under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "payload/zstd_frame.h"
#include "zstd_frames.h"
#include "zstd_test_support.h"

namespace tarv {
namespace {

using Bytes = std::vector<uint8_t>;

template <std::size_t N>
Bytes Of(const unsigned char (&bytes)[N]) {
    return Bytes(bytes, bytes + N);
}

TEST(ZstdFramesTest, ToolFramesDecodeToTheirText) {
    const Bytes text = Of(k_text);
    for (const Bytes& frame : {Of(k_text_19), Of(k_text_1)}) {
        const test::ZstdDecoded r = test::ZstdDecodeWhole(frame, text.size());
        EXPECT_EQ(r.status, FrameStatus::kOk);
        EXPECT_TRUE(r.bytes == text);
    }
    // The packer's frames carry their size and a checksum: frames without are not its frames.
    EXPECT_EQ(test::ZstdDecodeWhole(Of(k_text_unchecked), text.size()).status, FrameStatus::kDamaged);
    EXPECT_EQ(test::ZstdDecodeWhole(Of(k_text_streamed), text.size()).status, FrameStatus::kDamaged);
}

TEST(ZstdFramesTest, TheLargestWindowIsAcceptedAndALargerOneRefused) {
    const test::ZstdDecoded accepted = test::ZstdDecodeWhole(Of(k_zeros_window_24), std::size_t{20} << 20);
    EXPECT_EQ(accepted.status, FrameStatus::kOk);
    EXPECT_TRUE(std::all_of(accepted.bytes.begin(), accepted.bytes.end(), [](uint8_t b) { return b == 0; }));

    EXPECT_EQ(test::ZstdDecodeWhole(Of(k_zeros_window_26), std::size_t{40} << 20).status,
              FrameStatus::kWindowTooLarge);
    EXPECT_EQ(test::ZstdDecodeWhole(Of(k_zeros_streamed_window_25), std::size_t{1} << 20).status,
              FrameStatus::kWindowTooLarge);
}

// A flipped byte anywhere is a damaged frame, never other bytes reported as good; a cut frame is
// damaged.
TEST(ZstdFramesTest, FlippedAndCutFramesFail) {
    const Bytes frame = Of(k_text_19);
    const Bytes text = Of(k_text);
    for (std::size_t at = 0; at < frame.size(); at += 97) {
        Bytes flipped = frame;
        flipped[at] ^= 0x04;
        const test::ZstdDecoded r = test::ZstdDecodeWhole(flipped, text.size());
        EXPECT_TRUE(r.status == FrameStatus::kDamaged || (r.status == FrameStatus::kOk && r.bytes == text))
            << "flipped at " << at;
    }
    for (std::size_t keep : {std::size_t{0}, std::size_t{4}, frame.size() / 2, frame.size() - 1}) {
        const Bytes cut(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(keep));
        EXPECT_EQ(test::ZstdDecodeWhole(cut, text.size()).status, FrameStatus::kDamaged) << "cut to " << keep;
    }
}

}  // namespace
}  // namespace tarv
