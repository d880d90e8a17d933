#include "image/bitmap_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "payload/stdio_file.h"

namespace tarv {

namespace {

// Pixel data are read in pieces of this size.
constexpr std::size_t kReadPiece = 32768;
constexpr std::size_t kMaskBytes = 12;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

// The colour count implied by a bit count when the header gives none.
uint32_t ColourCountOfBits(uint32_t bitCount) {
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

bool IsKnownBitCount(uint32_t bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
           bitCount == 32;
}

// The header fields the reader works with, taken from either header form.
struct HeaderFields {
    bool core = false;
    int64_t width = 0;
    int64_t height = 0;
    uint32_t planes = 0;
    uint32_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t colourUsed = 0;
};

// Reads the info header behind the current position: its size field decides how many bytes
// follow, so a small core-header file is read as well as a long one.
bool ReadInfoHeader(std::FILE* file, uint8_t (&header)[kBitmapInfoHeaderSize], HeaderFields& fields) {
    std::memset(header, 0, sizeof header);
    if (!ReadExactly(file, header, 4)) return false;
    const uint32_t size = Le32(header);
    if (size != kBitmapInfoHeaderSize && size != kBitmapCoreHeaderSize) return false;
    if (!ReadExactly(file, header + 4, size - 4)) return false;
    fields.core = size == kBitmapCoreHeaderSize;
    if (fields.core) {
        fields.width = Le16(header + 4);
        fields.height = Le16(header + 6);
        fields.planes = Le16(header + 8);
        fields.bitCount = Le16(header + 10);
        return true;
    }
    fields.width = static_cast<int32_t>(Le32(header + 4));
    fields.height = static_cast<int32_t>(Le32(header + 8));
    fields.planes = Le16(header + 12);
    fields.bitCount = Le16(header + 14);
    fields.compression = Le32(header + 16);
    fields.sizeImage = Le32(header + 20);
    fields.colourUsed = Le32(header + 32);
    return true;
}

// Compressions the drawing call can take for this bit count and row order.
bool IsSoundCompression(const HeaderFields& f) {
    switch (f.compression) {
    case kBitmapRgb:
        return true;
    case kBitmapRle8:
        return f.bitCount == 8 && f.height > 0;
    case kBitmapRle4:
        return f.bitCount == 4 && f.height > 0;
    case kBitmapBitFields:
        return (f.bitCount == 16 || f.bitCount == 32) && f.colourUsed == 0;
    default:
        return false;
    }
}

// The colour count of the header, or nothing when it announces more colours than its bit count
// can index (at most 256 for the deeper pictures, whose table only guides palette devices).
std::optional<uint32_t> ColourCount(const HeaderFields& f) {
    if (f.colourUsed == 0) return ColourCountOfBits(f.bitCount);
    const uint32_t most = f.bitCount <= 8 ? 1u << f.bitCount : 256;
    if (f.colourUsed > most) return std::nullopt;
    return f.colourUsed;
}

// The number of pixel bytes to read, or nothing for sizes no sound picture has. Uncompressed rows
// always take their full size, whatever the header says, so the drawing call never reads beyond
// the block; compressed data take the header's size.
std::optional<uint64_t> PixelByteCount(const HeaderFields& f) {
    if (f.width <= 0 || f.width > kMaxBitmapSide) return std::nullopt;
    if (f.height == 0 || f.height > kMaxBitmapSide || f.height < -kMaxBitmapSide) return std::nullopt;
    const uint64_t stride =
        (static_cast<uint64_t>(f.bitCount) * static_cast<uint64_t>(f.width) + 31) / 32 * 4;
    const uint64_t rows = static_cast<uint64_t>(f.height < 0 ? -f.height : f.height);
    const bool compressed = f.compression == kBitmapRle8 || f.compression == kBitmapRle4;
    const uint64_t bytes = compressed && f.sizeImage != 0 ? f.sizeImage : stride * rows;
    if (bytes > kMaxBitmapPixelBytes) return std::nullopt;
    return bytes;
}

// Reads the colour table behind the header into the block; core entries (blue, green, red) are
// widened to four bytes.
bool ReadColourTable(std::FILE* file, bool core, PackedBitmap& picture) {
    uint8_t* table = picture.dib.data() + kBitmapInfoHeaderSize;
    if (!core) return ReadExactly(file, table, picture.tableBytes);
    std::vector<uint8_t> triples(picture.colourCount * 3);
    if (!ReadExactly(file, triples.data(), triples.size())) return false;
    for (uint32_t i = 0; i < picture.colourCount; ++i) std::memcpy(table + 4 * i, &triples[3 * i], 3);
    return true;
}

// Reads up to `count` bytes in pieces; a short read ends it and leaves the rest as it is.
void ReadPixelData(std::FILE* file, uint8_t* pixels, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t piece = std::min(kReadPiece, count - done);
        const std::size_t got = std::fread(pixels + done, 1, piece, file);
        done += got;
        if (got < piece) return;
    }
}

}  // namespace

std::optional<PackedBitmap> ReadBitmap(std::FILE* file) {
    const long start = std::ftell(file);
    if (start < 0) return std::nullopt;

    uint8_t fileHeader[kBitmapFileHeaderSize];
    if (!ReadExactly(file, fileHeader, sizeof fileHeader)) return std::nullopt;
    uint32_t pixelOffset = 0;
    if (fileHeader[0] == 'B' && fileHeader[1] == 'M') {
        pixelOffset = Le32(fileHeader + 10);
    } else if (std::fseek(file, start, SEEK_SET) != 0) {
        return std::nullopt;
    }

    uint8_t header[kBitmapInfoHeaderSize];
    HeaderFields fields;
    if (!ReadInfoHeader(file, header, fields)) return std::nullopt;
    if (!IsKnownBitCount(fields.bitCount) || !IsSoundCompression(fields)) return std::nullopt;
    const std::optional<uint32_t> colourCount = ColourCount(fields);
    const std::optional<uint64_t> pixelBytes = PixelByteCount(fields);
    if (!colourCount || !pixelBytes) return std::nullopt;

    if (fields.core) {
        // The core header becomes an info header: every field it lacks reads as 0.
        std::memset(header, 0, sizeof header);
        PutLe32(header, kBitmapInfoHeaderSize);
        PutLe32(header + 4, static_cast<uint32_t>(fields.width));
        PutLe32(header + 8, static_cast<uint32_t>(fields.height));
        PutLe16(header + 12, fields.planes);
        PutLe16(header + 14, fields.bitCount);
    }
    PutLe32(header + 20, static_cast<uint32_t>(*pixelBytes));
    PutLe32(header + 32, *colourCount);

    PackedBitmap picture;
    picture.colourCount = *colourCount;
    picture.tableBytes = fields.compression == kBitmapBitFields ? kMaskBytes : std::size_t{*colourCount} * 4;
    picture.width = static_cast<int32_t>(fields.width);
    picture.height = static_cast<int32_t>(fields.height < 0 ? -fields.height : fields.height);
    picture.bitCount = static_cast<uint16_t>(fields.bitCount);
    picture.topDown = fields.height < 0;
    picture.dib.assign(kBitmapInfoHeaderSize + picture.tableBytes, 0);
    std::memcpy(picture.dib.data(), header, sizeof header);
    if (!ReadColourTable(file, fields.core, picture)) return std::nullopt;

    if (pixelOffset != 0) {
        // Positions are signed 32-bit values on every system the setup runs on.
        const int64_t at = int64_t{start} + pixelOffset;
        if (at > INT32_MAX || std::fseek(file, static_cast<long>(at), SEEK_SET) != 0) return std::nullopt;
    }
    const std::size_t pixelStart = picture.dib.size();
    picture.dib.resize(pixelStart + static_cast<std::size_t>(*pixelBytes), 0);
    ReadPixelData(file, picture.dib.data() + pixelStart, static_cast<std::size_t>(*pixelBytes));
    return picture;
}

std::optional<PackedBitmap> ReadBitmapFile(const char* path) {
    const UniqueFile file = OpenFile(path, "rb");
    if (!file) return std::nullopt;
    return ReadBitmap(file.get());
}

std::vector<PaletteColour> SpreadPalette() {
    std::vector<PaletteColour> palette(256);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i].red = static_cast<uint8_t>(i % 8 * 32);
        palette[i].green = static_cast<uint8_t>(i / 8 % 8 * 32);
        palette[i].blue = static_cast<uint8_t>(i / 64 * 64);
    }
    return palette;
}

std::vector<PaletteColour> BitmapPalette(const PackedBitmap& picture) {
    if (picture.colourCount == 0) {
        return picture.bitCount == 24 ? SpreadPalette() : std::vector<PaletteColour>();
    }
    std::vector<PaletteColour> palette(picture.colourCount);
    const uint8_t* entry = picture.ColourTable();
    for (PaletteColour& colour : palette) {
        colour.blue = entry[0];
        colour.green = entry[1];
        colour.red = entry[2];
        entry += 4;
    }
    return palette;
}

}  // namespace tarv
