// Bitmap files made in the test: pictures described by their pixels, written with any header form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarv::test {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// What a fixture file holds. `value(x, y)` is a picture row y from the top: a colour index for
// indexed pictures, 0xRRGGBB for 24-bit ones, the stored word for 16- and 32-bit ones.
struct BitmapSpec {
    uint32_t headerSize = 40;  // 40, 12 (core), or any other size to be refused
    bool fileHeader = true;    // the 14-byte "BM" header
    int32_t width = 0;
    int32_t height = 0;  // negative: rows stored top-down
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t colourUsed = 0;
    std::vector<Rgb> colours;      // the colour table as written
    std::vector<uint32_t> masks;   // bit-field masks, written before the colour table
    uint32_t gapBeforePixels = 0;  // bytes between the colour table and the pixels
    std::function<uint32_t(int x, int y)> value;
};

inline void PutLe(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Bytes of one row of the stored picture (padded to 4 bytes).
inline std::string PackRow(const BitmapSpec& s, int y) {
    std::string row;
    uint32_t bits = 0;
    int used = 0;
    for (int x = 0; x < s.width; ++x) {
        const uint32_t v = s.value ? s.value(x, y) : 0;
        if (s.bitCount >= 16) {
            PutLe(row, v, s.bitCount / 8);  // 24-bit: blue, green, red
            continue;
        }
        bits = bits << s.bitCount | (v & ((1u << s.bitCount) - 1));
        used += s.bitCount;
        if (used == 8) {
            row += static_cast<char>(bits);
            bits = 0;
            used = 0;
        }
    }
    if (used > 0) row += static_cast<char>(bits << (8 - used));
    while (row.size() % 4 != 0) row += '\0';
    return row;
}

// The pixel data as stored: bottom row first unless the height is negative.
inline std::string PackPixels(const BitmapSpec& s) {
    const int rows = s.height < 0 ? -s.height : s.height;
    std::string pixels;
    for (int r = 0; r < rows; ++r) pixels += PackRow(s, s.height < 0 ? r : rows - 1 - r);
    return pixels;
}

inline std::string BuildBitmap(const BitmapSpec& s) {
    std::string header;
    PutLe(header, s.headerSize, 4);
    if (s.headerSize == 12) {
        PutLe(header, static_cast<uint32_t>(s.width), 2);
        PutLe(header, static_cast<uint32_t>(s.height), 2);
        PutLe(header, 1, 2);
        PutLe(header, s.bitCount, 2);
    } else {
        PutLe(header, static_cast<uint32_t>(s.width), 4);
        PutLe(header, static_cast<uint32_t>(s.height), 4);
        PutLe(header, 1, 2);
        PutLe(header, s.bitCount, 2);
        PutLe(header, s.compression, 4);
        PutLe(header, s.sizeImage, 4);
        PutLe(header, 0, 4);  // pixels per metre: 0, as a converted core header has them
        PutLe(header, 0, 4);
        PutLe(header, s.colourUsed, 4);
        PutLe(header, 0, 4);
        header.resize(s.headerSize > 40 ? s.headerSize : 40, '\0');
    }
    for (uint32_t mask : s.masks) PutLe(header, mask, 4);
    for (const Rgb& c : s.colours) {
        header += static_cast<char>(c.blue);
        header += static_cast<char>(c.green);
        header += static_cast<char>(c.red);
        if (s.headerSize != 12) header += '\0';
    }
    header.append(s.gapBeforePixels, '\x77');
    const std::string pixels = PackPixels(s);
    if (!s.fileHeader) return header + pixels;
    std::string file = "BM";
    PutLe(file, static_cast<uint32_t>(14 + header.size() + pixels.size()), 4);
    PutLe(file, 0, 4);
    PutLe(file, static_cast<uint32_t>(14 + header.size()), 4);
    return file + header + pixels;
}

// A colour table of `count` distinct colours.
inline std::vector<Rgb> DistinctColours(int count) {
    std::vector<Rgb> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back(
            Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
    return colours;
}

}  // namespace tarv::test
