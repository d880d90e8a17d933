// Bitmap files read into a packed DIB, and the palette drawn with them: fixtures are written into a
// temp folder by the test and read back through the real file functions.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "image/bitmap_builder.h"
#include "image/bitmap_file.h"
#include "payload/stdio_file.h"
#include "support/temp_dir.h"

namespace tarv {
namespace {

using test::BitmapSpec;
using test::BuildBitmap;
using test::DistinctColours;
using test::PackPixels;
using test::Rgb;

// Info header fields, little-endian (the tests run on little-endian machines only).
uint32_t Field32(const PackedBitmap& p, std::size_t at) {
    // `at` counts from the start of the info header: 4 is the width, 8 the height, 20 the image
    // size and 32 the colour count. Copying with memcpy keeps the read valid whatever alignment
    // the field has.
    uint32_t v = 0;
    std::memcpy(&v, p.Info() + at, 4);
    return v;
}
uint16_t Field16(const PackedBitmap& p, std::size_t at) {
    uint16_t v = 0;
    std::memcpy(&v, p.Info() + at, 2);
    return v;
}

std::optional<PackedBitmap> ReadFileBytes(const std::string& bytes) {
    const test::TempDir dir;
    const std::string path = dir.File("picture.bmp");
    test::WriteBytes(path, bytes);
    return ReadBitmapFile(path.c_str());
}

// Gives each colour as blue, green, red and a zero byte, the form BuildBitmap writes for every
// header size except 12, so the result can be compared directly with the table in the packed DIB.
std::string ColourTableBytes(const std::vector<Rgb>& colours) {
    std::string table;
    for (const Rgb& c : colours) {
        table += static_cast<char>(c.blue);
        table += static_cast<char>(c.green);
        table += static_cast<char>(c.red);
        table += '\0';
    }
    return table;
}

std::string Bytes(const uint8_t* data, std::size_t count) {
    return std::string(reinterpret_cast<const char*>(data), count);
}

// A picture whose every pixel differs from its neighbours, in any bit count.
BitmapSpec Picture(int32_t width, int32_t height, uint16_t bitCount, std::vector<Rgb> colours = {},
                   uint32_t colourUsed = 0) {
    BitmapSpec s;
    s.width = width;
    s.height = height;
    s.bitCount = bitCount;
    s.colours = std::move(colours);
    s.colourUsed = colourUsed;
    // Values stay below the colour count so that each index has a table entry: 200 used colours
    // give 0..199, a plain 4-bit picture 0..15. Deeper pictures without a count get 24-bit values,
    // of which PackRow stores only the low two bytes at 16 bits.
    const uint32_t range = colourUsed != 0 ? colourUsed : bitCount <= 8 ? 1u << bitCount : 0x1000000;
    // `range` is captured by value because the function object outlives this call. In a 4-bit
    // picture, pixel (0, 0) is 7 and pixel (1, 0) is 0x3318 % 16 = 8.
    s.value = [range](int x, int y) { return static_cast<uint32_t>(x * 0x3311 + y * 0x110501 + 7) % range; };
    return s;
}

// The With... helpers take the spec by value and return the changed copy, so they can be nested
// and leave the caller's spec as it was.
BitmapSpec WithoutFileHeader(BitmapSpec s) {
    s.fileHeader = false;
    return s;
}
BitmapSpec WithGap(BitmapSpec s, uint32_t gap) {
    s.gapBeforePixels = gap;
    return s;
}
// Changes only the size announced in the header; the rows written by BuildBitmap stay the same.
BitmapSpec WithSizeImage(BitmapSpec s, uint32_t size) {
    s.sizeImage = size;
    return s;
}
// Size 12 switches BuildBitmap to the short layout with three-byte colours. A size above 40 keeps
// the 40-byte fields and fills the rest of the header with zeros.
BitmapSpec WithHeaderSize(BitmapSpec s, uint32_t size) {
    s.headerSize = size;
    return s;
}
BitmapSpec BitFields16() {
    BitmapSpec s = Picture(5, 3, 16);
    // The masks split each 16-bit word into 5, 6 and 5 bits. They take 12 bytes directly behind
    // the 40-byte header, where a colour table would otherwise stand.
    s.compression = kBitmapBitFields;
    s.masks = {0xF800, 0x07E0, 0x001F};
    return s;
}

struct ReadCase {
    const char* name;
    BitmapSpec spec;
    // Stated apart from `spec.colours` because the two can differ: a 24-bit picture without a
    // table still gets a palette of 256 colours, and the bit-field picture gets none.
    std::size_t paletteSize;
};

class ReadsPictures : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadsPictures, IntoAPackedDibWithTheFileColoursAndPixels) {
    const ReadCase& c = GetParam();
    const std::optional<PackedBitmap> picture = ReadFileBytes(BuildBitmap(c.spec));
    ASSERT_TRUE(picture);
    const std::string pixels = PackPixels(c.spec);
    // The sign of the height gives only the row order. For -3, `height` must read 3 with `topDown`
    // set, while the header field checked below stays -3.
    const uint32_t rows = static_cast<uint32_t>(c.spec.height < 0 ? -c.spec.height : c.spec.height);

    EXPECT_EQ(picture->width, c.spec.width);
    EXPECT_EQ(picture->height, static_cast<int32_t>(rows));
    EXPECT_EQ(picture->topDown, c.spec.height < 0);
    EXPECT_EQ(picture->bitCount, c.spec.bitCount);
    EXPECT_EQ(Field32(*picture, 0), 40u);
    EXPECT_EQ(static_cast<int32_t>(Field32(*picture, 4)), c.spec.width);
    EXPECT_EQ(static_cast<int32_t>(Field32(*picture, 8)), c.spec.height)
        << "a top-down header keeps its sign";
    EXPECT_EQ(Field16(*picture, 14), c.spec.bitCount);
    EXPECT_EQ(Field32(*picture, 16), c.spec.compression);
    // The size must come from the dimensions, not from the file: 5 pixels of 24 bits take 15
    // bytes, padded to 16, so 3 rows give 48 even where the file announces 4 or 0xFFFFFFF0.
    EXPECT_EQ(Field32(*picture, 20), pixels.size()) << "image size: the full rows";
    // The header must hold the effective count: a 4-bit file that stores 0 here comes back with
    // 16.
    EXPECT_EQ(Field32(*picture, 32), picture->colourCount);

    const uint32_t expectedColours = c.spec.colourUsed != 0 ? c.spec.colourUsed
                                     : c.spec.bitCount <= 8 ? 1u << c.spec.bitCount
                                                            : 0;
    EXPECT_EQ(picture->colourCount, expectedColours);
    // Masks count as table bytes although `colourCount` is 0 for them. They start at 54, after 14
    // bytes of file header and 40 of info header, so a case with masks needs the file header.
    const std::string table =
        c.spec.masks.empty() ? ColourTableBytes(c.spec.colours) : BuildBitmap(c.spec).substr(54, 12);
    EXPECT_EQ(Bytes(picture->ColourTable(), picture->tableBytes), table);
    EXPECT_EQ(Bytes(picture->Pixels(), picture->PixelBytes()), pixels);

    const std::vector<PaletteColour> palette = BitmapPalette(*picture);
    EXPECT_EQ(palette.size(), c.paletteSize);
    // Both bounds are needed: a 24-bit case without colours has 256 palette entries but nothing in
    // the spec to compare them with.
    for (std::size_t i = 0; i < c.spec.colours.size() && i < palette.size(); ++i) {
        const Rgb& want = c.spec.colours[i];
        EXPECT_EQ(palette[i], (PaletteColour{want.red, want.green, want.blue})) << "entry " << i;
    }
}

// The odd widths exercise row padding: 33 pixels of 1 bit and 9 pixels of 4 bits each fill 5 bytes
// and are stored as 8. The 200 x 60 picture holds 36000 bytes of pixels.
INSTANTIATE_TEST_SUITE_P(
    BitmapFile, ReadsPictures,
    ::testing::Values(
        ReadCase{"Bits24", Picture(5, 3, 24), 256},
        ReadCase{"Bits8With200Colours", Picture(7, 4, 8, DistinctColours(200), 200), 200},
        ReadCase{"Bits4", Picture(9, 3, 4, DistinctColours(16)), 16},
        ReadCase{"Bits1", Picture(33, 2, 1, DistinctColours(2)), 2},
        ReadCase{"NoFileHeader", WithoutFileHeader(Picture(6, 5, 8, DistinctColours(256))), 256},
        ReadCase{"NoFileHeader24", WithoutFileHeader(Picture(3, 3, 24)), 256},
        ReadCase{"TopDown", Picture(4, -3, 24), 256},
        ReadCase{"TopDownIndexed", Picture(4, -3, 4, DistinctColours(16)), 16},
        ReadCase{"PixelOffsetAfterAGap", WithGap(Picture(7, 4, 8, DistinctColours(200), 200), 10), 200},
        ReadCase{"MoreThanOneReadPiece", Picture(200, 60, 24), 256},
        ReadCase{"Bits24WithColourTable", Picture(3, 2, 24, DistinctColours(16), 16), 16},
        ReadCase{"Bits16BitFields", BitFields16(), 0},
        ReadCase{"ImageSizeTooSmallForTheRows", WithSizeImage(Picture(5, 3, 24), 4), 256},
        ReadCase{"ImageSizeHuge", WithSizeImage(Picture(5, 3, 24), 0xFFFFFFF0u), 256}),
    [](const auto& info) { return std::string(info.param.name); });

// A 12-byte core header with three-byte colours gives the same block as the 40-byte header.
class CoreHeader : public ::testing::TestWithParam<std::tuple<uint16_t, bool>> {};

TEST_P(CoreHeader, ReadsLikeTheSamePictureWithAnInfoHeader) {
    const auto [bitCount, fileHeader] = GetParam();
    // The table must be full, 1 << bitCount entries, because a core header has no field for a
    // smaller colour count.
    BitmapSpec info =
        Picture(11, 3, bitCount, bitCount <= 8 ? DistinctColours(1 << bitCount) : std::vector<Rgb>{});
    info.fileHeader = fileHeader;
    // Copied after `fileHeader` is set, so the two files differ only in the header form and the
    // width of their colour entries.
    BitmapSpec core = WithHeaderSize(info, 12);
    const std::optional<PackedBitmap> fromInfo = ReadFileBytes(BuildBitmap(info));
    const std::optional<PackedBitmap> fromCore = ReadFileBytes(BuildBitmap(core));
    ASSERT_TRUE(fromInfo);
    ASSERT_TRUE(fromCore);
    // Comparing the whole block shows that the core header is rewritten as a 40-byte one and each
    // three-byte colour is widened to four.
    EXPECT_EQ(fromCore->dib, fromInfo->dib);
    EXPECT_EQ(fromCore->colourCount, fromInfo->colourCount);
    EXPECT_EQ(BitmapPalette(*fromCore), BitmapPalette(*fromInfo));
}

INSTANTIATE_TEST_SUITE_P(BitmapFile, CoreHeader,
                         ::testing::Combine(::testing::Values(1, 4, 8, 24), ::testing::Bool()));

TEST(BitmapFile, ReadsACorePictureShorterThanAnInfoHeader) {
    // 14 + 12 + 2 * 3 + 4 bytes: fewer than the 40 bytes an info header would take.
    BitmapSpec core = WithHeaderSize(Picture(1, 1, 1, DistinctColours(2)), 12);
    const std::string bytes = BuildBitmap(core);
    ASSERT_EQ(bytes.size(), 36u);
    const std::optional<PackedBitmap> picture = ReadFileBytes(bytes);
    ASSERT_TRUE(picture);
    EXPECT_EQ(Bytes(picture->Pixels(), picture->PixelBytes()), PackPixels(core));
}

TEST(BitmapFile, ShortPixelDataLeaveTheRestZero) {
    const BitmapSpec spec = Picture(10, 10, 24);
    const std::string pixels = PackPixels(spec);
    // Rows of 30 bytes are padded to 32, so the full picture has 320 bytes of pixels. The cut
    // leaves 150: four whole rows and 22 bytes of the fifth.
    const std::optional<PackedBitmap> picture = ReadFileBytes(BuildBitmap(spec).substr(0, 54 + 150));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->PixelBytes(), pixels.size());
    EXPECT_EQ(Bytes(picture->Pixels(), 150), pixels.substr(0, 150));
    // The remaining 170 bytes must be zero, since the picture keeps its full size when the file
    // ends early.
    EXPECT_EQ(Bytes(picture->Pixels() + 150, pixels.size() - 150), std::string(pixels.size() - 150, '\0'));
}

TEST(BitmapFile, PixelOffsetCountsFromWhereTheReadingStarts) {
    const test::TempDir dir;
    const std::string path = dir.File("embedded.bmp");
    const BitmapSpec spec = WithGap(Picture(7, 4, 8, DistinctColours(200), 200), 6);
    // The stored pixel offset is 14 + 40 + 800 + 6 = 860, but five bytes of junk put the pixels at
    // file position 865. Counted from the start of the file, the offset would land on gap bytes
    // (0x77) and the comparison would fail.
    test::WriteBytes(path, "junk!" + BuildBitmap(spec));
    const UniqueFile file = OpenFile(path.c_str(), "rb");
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fseek(file.get(), 5, SEEK_SET), 0);
    const std::optional<PackedBitmap> picture = ReadBitmap(file.get());
    ASSERT_TRUE(picture);
    EXPECT_EQ(Bytes(picture->Pixels(), picture->PixelBytes()), PackPixels(spec));
}

TEST(BitmapFile, MissingFileIsRefused) {
    const test::TempDir dir;
    EXPECT_FALSE(ReadBitmapFile(dir.File("none.bmp").c_str()));
}

// Files refused before any pixel is read: other header forms, truncated headers, and headers that
// announce sizes or counts no sound picture has (they must not lead to huge allocations).
struct Patch {
    // Overwrites `bytes` bytes from offset `at` with the low bytes of `value`, lowest first. The
    // range must lie inside the file, because Patched does not extend the string.
    std::size_t at;
    uint32_t value;
    int bytes;
};

struct RefusedCase {
    const char* name;
    // Holds finished file bytes rather than a BitmapSpec, since cut or patched files cannot be
    // described by one.
    std::string bytes;
};

std::string Patched(std::string bytes, std::initializer_list<Patch> patches) {
    for (const Patch& p : patches)
        for (int i = 0; i < p.bytes; ++i) bytes[p.at + i] = static_cast<char>((p.value >> (8 * i)) & 0xFF);
    return bytes;
}

// Offsets in a file with the "BM" header.
constexpr std::size_t kOffBits = 10, kWidth = 18, kHeight = 22, kBitCount = 28, kCompression = 30,
                      kSizeImage = 34, kClrUsed = 46;

std::vector<RefusedCase> RefusedCases() {
    // Small pictures in forms that are otherwise readable, so that a refusal comes from the cut or
    // the patched field alone.
    const std::string bits24 = BuildBitmap(Picture(4, 2, 24));
    const std::string bits8 = BuildBitmap(Picture(4, 2, 8, DistinctColours(200), 200));
    const std::string bits4 = BuildBitmap(Picture(4, 2, 4, DistinctColours(16)));
    const std::string bits1 = BuildBitmap(Picture(4, 2, 1, DistinctColours(2)));
    // Values sit just past a limit or where arithmetic overflows: 3 colours for 1 bit, 257 for 8
    // bits; 0x80000000 has no positive 32-bit counterpart; 60000 x 60000 pixels of 3 bytes need
    // 10.8 billion bytes, more than 32 bits can count.
    return {
        {"Header108", BuildBitmap(WithHeaderSize(Picture(4, 2, 24), 108))},
        {"Header124", BuildBitmap(WithHeaderSize(Picture(4, 2, 8, DistinctColours(256)), 124))},
        {"Header124NoFileHeader", BuildBitmap(WithoutFileHeader(WithHeaderSize(Picture(4, 2, 24), 124)))},
        {"HeaderSizeZero", Patched(bits24, {{14, 0, 4}})},
        {"ShorterThanFileHeader", bits24.substr(0, 10)},
        {"InfoHeaderTruncated", bits24.substr(0, 14 + 30)},
        {"CoreHeaderTruncated", BuildBitmap(WithHeaderSize(Picture(4, 2, 24), 12)).substr(0, 14 + 8)},
        {"ColourTableTruncated", bits8.substr(0, 54 + 100)},
        {"WidthZero", Patched(bits24, {{kWidth, 0, 4}})},
        {"WidthNegative", Patched(bits24, {{kWidth, static_cast<uint32_t>(-5), 4}})},
        {"WidthHuge", Patched(bits24, {{kWidth, 0x7FFFFFFF, 4}})},
        {"HeightZero", Patched(bits24, {{kHeight, 0, 4}})},
        {"HeightMostNegative", Patched(bits24, {{kHeight, 0x80000000u, 4}})},
        {"HeightHuge", Patched(bits24, {{kHeight, 70000, 4}})},
        {"NeedsGigabytes", Patched(bits24, {{kWidth, 60000, 4}, {kHeight, 60000, 4}})},
        {"BitCountZero", Patched(bits24, {{kBitCount, 0, 2}})},
        {"BitCount7", Patched(bits24, {{kBitCount, 7, 2}})},
        {"BitCount64", Patched(bits24, {{kBitCount, 64, 2}})},
        {"BitCountFFFF", Patched(bits24, {{kBitCount, 0xFFFF, 2}})},
        {"ColoursUsed3For1Bit", Patched(bits1, {{kClrUsed, 3, 4}})},
        {"ColoursUsed17For4Bit", Patched(bits4, {{kClrUsed, 17, 4}})},
        {"ColoursUsed257For8Bit", Patched(bits8, {{kClrUsed, 257, 4}})},
        {"ColoursUsedAllBits", Patched(bits8, {{kClrUsed, 0xFFFFFFFF, 4}})},
        {"ColoursUsed300For24Bit", Patched(bits24, {{kClrUsed, 300, 4}})},
        {"CompressionJpeg", Patched(bits24, {{kCompression, 4, 4}})},
        {"CompressionUnknown", Patched(bits24, {{kCompression, 0xFFFFFFFF, 4}})},
        {"Rle8On24Bit", Patched(bits24, {{kCompression, kBitmapRle8, 4}})},
        {"Rle4On8Bit", Patched(bits8, {{kCompression, kBitmapRle4, 4}})},
        {"Rle8TopDown",
         Patched(bits8, {{kCompression, kBitmapRle8, 4}, {kHeight, static_cast<uint32_t>(-2), 4}})},
        {"Rle8SizeHuge", Patched(bits8, {{kCompression, kBitmapRle8, 4}, {kSizeImage, 0xFFFFFFFF, 4}})},
        {"BitFieldsOn24Bit", Patched(bits24, {{kCompression, kBitmapBitFields, 4}})},
        {"PixelOffsetBeyond2GiB", Patched(bits24, {{kOffBits, 0xFFFFFFF0u, 4}})},
    };
}

class RefusedFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFile, GivesNoPicture) { EXPECT_FALSE(ReadFileBytes(GetParam().bytes)); }

INSTANTIATE_TEST_SUITE_P(BitmapFile, RefusedFile, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BitmapFile, CompressedDataKeepTheirOwnSize) {
    // An 8-bit run-length picture of 4 x 2: two runs and the end-of-bitmap mark.
    BitmapSpec spec = Picture(4, 2, 8, DistinctColours(3), 3);
    spec.compression = kBitmapRle8;
    spec.sizeImage = 10;
    // Without a value function PackRow stores zeros, giving two 4-byte rows as a placeholder for
    // the compressed data.
    spec.value = nullptr;
    std::string bytes = BuildBitmap(spec);
    // The explicit length is required because the data contain zero bytes. Each run is a count and
    // a colour index, here four pixels of colour 1, then four of colour 2, and 00 00 ends each
    // line.
    const std::string rle("\x04\x01\x00\x00\x04\x02\x00\x00\x00\x01", 10);
    // Only bytes behind the pixel offset change, so the offset in the file header still points at
    // the data.
    bytes.replace(bytes.size() - 8, 8, rle);  // the builder wrote 8 bytes of rows
    const std::optional<PackedBitmap> picture = ReadFileBytes(bytes);
    ASSERT_TRUE(picture);
    // 10 is the announced compressed size; computing it from the rows, as for uncompressed
    // pictures, would give 8 and cut off the end mark.
    EXPECT_EQ(Field32(*picture, 20), 10u);
    EXPECT_EQ(Bytes(picture->Pixels(), picture->PixelBytes()), rle);
}

TEST(BitmapPalette, SpreadsTheColourCubeFor24BitPicturesWithoutColours) {
    const std::vector<PaletteColour> palette = SpreadPalette();
    ASSERT_EQ(palette.size(), 256u);
    // The index is split into bits: the low three give red and the next three green, in steps of
    // 32, and the top two give blue in steps of 64. Index 63 is thus red 7 * 32 = 224, green 224,
    // blue 0.
    const std::vector<std::pair<std::size_t, PaletteColour>> expected = {
        {0, {0, 0, 0}},      {1, {32, 0, 0}},  {7, {224, 0, 0}},   {8, {0, 32, 0}},
        {63, {224, 224, 0}}, {64, {0, 0, 64}}, {128, {0, 0, 128}}, {255, {224, 224, 192}},
    };
    for (const auto& [index, colour] : expected) EXPECT_EQ(palette[index], colour) << "entry " << index;
    // The few entries above do not rule out repeats elsewhere; the set shrinks below 256 if any
    // two colours are equal.
    std::set<std::tuple<int, int, int>> distinct;
    for (const PaletteColour& c : palette) distinct.insert({c.red, c.green, c.blue});
    EXPECT_EQ(distinct.size(), 256u);

    const std::optional<PackedBitmap> bits24 = ReadFileBytes(BuildBitmap(Picture(2, 2, 24)));
    ASSERT_TRUE(bits24);
    EXPECT_EQ(BitmapPalette(*bits24), palette);
}

TEST(BitmapPalette, NoneForDeepPicturesWithoutColourTable) {
    // These pictures have neither masks nor colours. Unlike 24-bit ones, they must not fall back
    // to the spread palette, so an empty result is expected from a successful read.
    for (uint16_t bitCount : {16, 32}) {
        const std::optional<PackedBitmap> picture = ReadFileBytes(BuildBitmap(Picture(3, 2, bitCount)));
        ASSERT_TRUE(picture) << bitCount;
        EXPECT_TRUE(BitmapPalette(*picture).empty()) << bitCount;
    }
}

}  // namespace
}  // namespace tarv
