// DrawBitmapFile on the real GDI under Wine: pictures written into a temp folder are drawn into a
// 24-bit DIB section selected into a memory device context, and every pixel is compared with the
// colour the file gives it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/bitmap_builder.h"
#include "startup/draw_bitmap.h"
#include "support/temp_dir.h"

namespace tarv {
namespace {

using test::BitmapSpec;
using test::Rgb;

// Larger than any picture drawn here, so a border of background stays around it and shows drawing
// outside its place.
constexpr int kSurfaceWidth = 40;
constexpr int kSurfaceHeight = 30;
// Fills single bytes, so an untouched pixel reads as 90 in all three channels.
constexpr uint8_t kBackground = 0x5A;

// A 24-bit top-down DIB section in a memory device context, filled with the background byte.
class Surface {
public:
    Surface() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kSurfaceWidth;
        // A negative height makes the section top-down: row 0 comes first in memory, which At
        // relies on.
        info.bmiHeader.biHeight = -kSurfaceHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        // The bitmap selected before is kept, since it has to go back into the context before this
        // one is deleted.
        if (dc_ && bitmap_) previous_ = SelectObject(dc_, bitmap_);
        if (bits_) std::memset(bits_, kBackground, Stride() * kSurfaceHeight);
    }
    ~Surface() {
        // GDI does not delete a bitmap properly while it is selected into a context, so the old
        // one is put back first, then the bitmap and the context go.
        if (previous_) SelectObject(dc_, previous_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    // The object owns its GDI handles; a copy would release them a second time.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    bool Ready() const { return previous_ != nullptr && bits_ != nullptr; }
    HDC Dc() const { return dc_; }
    // DIB rows are padded to a multiple of 4 bytes. 40 pixels take 120 bytes, which already fits,
    // but the rounding keeps other widths right.
    static std::size_t Stride() { return (kSurfaceWidth * 3 + 3) / 4 * 4; }

    Rgb At(int x, int y) const {
        // GDI may hold drawing calls back in a batch; without the flush the memory could still
        // show the state before them.
        GdiFlush();
        const auto* p = static_cast<const uint8_t*>(bits_) + y * Stride() + x * 3;
        // A 24-bit DIB stores blue, green, red, so the order is turned round here.
        return Rgb{p[2], p[1], p[0]};
    }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    void* bits_ = nullptr;
};

std::string Text(const Rgb& c) {
    return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
}

// The colour the file gives the picture's pixel (x, y), counted from the top.
Rgb ExpectedColour(const BitmapSpec& s, int x, int y) {
    // Up to 8 bits the value is an index into the colour table; at 24 bits it is the colour
    // itself, as 0xRRGGBB.
    const uint32_t v = s.value(x, y);
    if (s.bitCount <= 8) return s.colours[v];
    return Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// With colours 0 the picture has no table and its values span 24 bits. A colourUsed of 0 in a
// bitmap header means the full table for the bit count.
BitmapSpec Picture(int32_t width, int32_t height, uint16_t bitCount, int colours, uint32_t colourUsed = 0) {
    BitmapSpec s;
    s.width = width;
    s.height = height;
    s.bitCount = bitCount;
    s.colours = test::DistinctColours(colours);
    s.colourUsed = colourUsed;
    const uint32_t range = colours != 0 ? static_cast<uint32_t>(colours) : 0x1000000;
    // Gives neighbouring pixels different values, so shifted or flipped rows show up. With 200
    // colours, (0,0) gives 7 and (1,0) gives 13080 % 200 = 80. The range is captured by value
    // because the function object outlives this call.
    s.value = [range](int x, int y) { return static_cast<uint32_t>(x * 0x3311 + y * 0x110501 + 7) % range; };
    return s;
}

// 12 is the size of the old BITMAPCOREHEADER, which has no field for the number of colours used.
BitmapSpec Core(BitmapSpec s) {
    s.headerSize = 12;
    return s;
}
BitmapSpec NoFileHeader(BitmapSpec s) {
    s.fileHeader = false;
    return s;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct DrawCase {
    const char* name;
    BitmapSpec spec;
};

class DrawsPicture : public ::testing::TestWithParam<DrawCase> {};

// Compares the whole surface, so a picture drawn at the wrong place fails both inside and outside
// its rectangle.
TEST_P(DrawsPicture, AtItsPlaceInItsOwnColours) {
    const BitmapSpec& spec = GetParam().spec;
    const test::TempDir dir;
    const std::string path = dir.File("picture.bmp");
    test::WriteBytes(path, test::BuildBitmap(spec));
    Surface surface;
    ASSERT_TRUE(surface.Ready());

    const int left = 3, top = 4;
    // Impossible start values, so the checks below pass only if the call fills in both.
    int width = -1, height = -1;
    ASSERT_TRUE(DrawBitmapFile(BoundString(path), surface.Dc(), left, top, width, height));
    EXPECT_EQ(width, spec.width);
    // A top-down file has a negative height, but the reported height is positive: -5 gives 5.
    EXPECT_EQ(height, spec.height < 0 ? -spec.height : spec.height);

    int wrong = 0;
    // Both loops stop after five wrong pixels, enough to see a pattern without flooding the
    // output.
    for (int y = 0; y < kSurfaceHeight && wrong < 5; ++y) {
        for (int x = 0; x < kSurfaceWidth && wrong < 5; ++x) {
            const bool inside = x >= left && x < left + width && y >= top && y < top + height;
            const Rgb want =
                inside ? ExpectedColour(spec, x - left, y - top) : Rgb{kBackground, kBackground, kBackground};
            const Rgb got = surface.At(x, y);
            if (got.red != want.red || got.green != want.green || got.blue != want.blue) {
                ADD_FAILURE() << "pixel (" << x << "," << y << "): " << Text(got) << ", want " << Text(want);
                ++wrong;
            }
        }
    }
}

// The widths are chosen so that file rows need padding: 7 pixels of 24 bits take 21 bytes, stored
// as 24, and 13 pixels of 1 bit take 2 bytes, stored as 4.
INSTANTIATE_TEST_SUITE_P(DrawBitmapFile, DrawsPicture,
                         ::testing::Values(DrawCase{"Bits24", Picture(7, 5, 24, 0)},
                                           DrawCase{"Bits8With200Colours", Picture(9, 6, 8, 200, 200)},
                                           DrawCase{"CoreHeaderBits8", Core(Picture(9, 6, 8, 256))},
                                           DrawCase{"CoreHeaderBits24", Core(Picture(5, 4, 24, 0))},
                                           DrawCase{"Bits4NoFileHeader", NoFileHeader(Picture(11, 3, 4, 16))},
                                           DrawCase{"Bits1", Picture(13, 2, 1, 2)},
                                           DrawCase{"TopDownBits24", Picture(6, -5, 24, 0)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawBitmapFile, RefusedOrMissingFileDrawsNothingAndLeavesTheSizeAlone) {
    const test::TempDir dir;
    BitmapSpec v5 = Picture(7, 5, 24, 0);
    // 124 is the size of BITMAPV5HEADER, a header this function has to refuse; the pixels are the
    // same as in the accepted Bits24 case.
    v5.headerSize = 124;
    const std::string refused = dir.File("v5.bmp");
    test::WriteBytes(refused, test::BuildBitmap(v5));

    for (const std::string& path : {refused, dir.File("missing.bmp")}) {
        Surface surface;
        ASSERT_TRUE(surface.Ready());
        // Marker values that neither file could give, so a size written before the failure would
        // be noticed.
        int width = 77, height = 88;
        EXPECT_FALSE(DrawBitmapFile(BoundString(path), surface.Dc(), 0, 0, width, height)) << path;
        EXPECT_EQ(width, 77);
        EXPECT_EQ(height, 88);
        for (int y = 0; y < kSurfaceHeight; ++y) {
            for (int x = 0; x < kSurfaceWidth; ++x) {
                const Rgb got = surface.At(x, y);
                ASSERT_TRUE(got.red == kBackground && got.green == kBackground && got.blue == kBackground)
                    << path << " pixel (" << x << "," << y << ") " << Text(got);
            }
        }
    }
}

// An indexed picture may need its own palette in the context while it is drawn; the caller must
// find the earlier one selected again afterwards.
TEST(DrawBitmapFile, LeavesTheDeviceContextsPaletteSelected) {
    const test::TempDir dir;
    const std::string path = dir.File("indexed.bmp");
    test::WriteBytes(path, test::BuildBitmap(Picture(9, 6, 8, 200, 200)));
    Surface surface;
    ASSERT_TRUE(surface.Ready());
    const HGDIOBJ before = GetCurrentObject(surface.Dc(), OBJ_PAL);
    int width = 0, height = 0;
    ASSERT_TRUE(DrawBitmapFile(BoundString(path), surface.Dc(), 0, 0, width, height));
    EXPECT_EQ(GetCurrentObject(surface.Dc(), OBJ_PAL), before);
}

}  // namespace
}  // namespace tarv
