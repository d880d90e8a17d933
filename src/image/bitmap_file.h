// Windows bitmap files read into a packed DIB: the 40-byte info header, the colour table as
// 4-byte entries and the pixel data in one block, as the drawing calls of the system take it.
// Portable: the setup program draws it, the tests and the fuzzer read it on any system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

namespace tarv {

// Sizes of the headers a bitmap file may carry.
constexpr std::size_t kBitmapFileHeaderSize = 14;  // "BM", file size, reserved, pixel offset
constexpr std::size_t kBitmapInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr std::size_t kBitmapCoreHeaderSize = 12;  // BITMAPCOREHEADER

// Limits on what a picture file may announce. A setup's pictures are a few hundred pixels wide;
// anything beyond these is a broken or hostile file, refused before any allocation.
constexpr int32_t kMaxBitmapSide = 65535;
constexpr uint64_t kMaxBitmapPixelBytes = 64ull << 20;

// Compression codes of the info header that the reader accepts.
constexpr uint32_t kBitmapRgb = 0;
constexpr uint32_t kBitmapRle8 = 1;
constexpr uint32_t kBitmapRle4 = 2;
constexpr uint32_t kBitmapBitFields = 3;

// A picture in memory. `dib` holds, in this order: a 40-byte info header (a core header is
// converted), `tableBytes` of colour table (`colourCount` 4-byte entries blue, green, red, 0; or,
// for bit-field pictures, the three 4-byte colour masks), and the pixel data.
struct PackedBitmap {
    std::vector<uint8_t> dib;
    std::size_t tableBytes = 0;
    uint32_t colourCount = 0;
    int32_t width = 0;   // pixels
    int32_t height = 0;  // pixels, always positive; the header keeps a top-down picture's sign
    uint16_t bitCount = 0;
    bool topDown = false;

    const uint8_t* Info() const { return dib.data(); }
    const uint8_t* ColourTable() const { return dib.data() + kBitmapInfoHeaderSize; }
    const uint8_t* Pixels() const { return dib.data() + kBitmapInfoHeaderSize + tableBytes; }
    std::size_t PixelBytes() const { return dib.size() - kBitmapInfoHeaderSize - tableBytes; }
};

// Reads a bitmap file (path in bytes of the ANSI code page). Empty when the file cannot be opened,
// is too short for its headers, has a header other than the 40-byte info or 12-byte core header,
// or announces sizes, bit counts, colour counts or compressions that no sound picture has. Pixel
// data shorter than announced are read as far as they go; the rest stays zero.
std::optional<PackedBitmap> ReadBitmapFile(const char* path);

// The same from an open file, starting at its current position.
std::optional<PackedBitmap> ReadBitmap(std::FILE* file);

struct PaletteColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const PaletteColour& a, const PaletteColour& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
};

// The logical palette to realize before drawing: the colour table's entries; for a 24-bit picture
// without colour table, 256 colours spread over the colour cube; otherwise none (empty).
std::vector<PaletteColour> BitmapPalette(const PackedBitmap& picture);

// The spread palette alone: red in steps of 32 fastest, then green in steps of 32, then blue in
// steps of 64, from black to (224, 224, 192).
std::vector<PaletteColour> SpreadPalette();

}  // namespace tarv
