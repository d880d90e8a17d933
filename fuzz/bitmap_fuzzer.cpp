// Fuzz target for the bitmap file reader: the input is the picture file, read from memory as the
// setup reads it from disk. A picture that comes back must be consistent: its block holds the
// header, the table and pixel data covering every row the drawing call will read.
#include <cstdint>
#include <cstdio>
#include <memory>

#include "image/bitmap_file.h"

namespace {

struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckPicture(const tarv::PackedBitmap& p) {
    Check(p.width > 0 && p.width <= tarv::kMaxBitmapSide);
    Check(p.height > 0 && p.height <= tarv::kMaxBitmapSide);
    Check(p.dib.size() >= tarv::kBitmapInfoHeaderSize + p.tableBytes);
    Check(p.PixelBytes() <= tarv::kMaxBitmapPixelBytes);
    const uint8_t* info = p.Info();
    const uint32_t compression = info[16] | info[17] << 8 | info[18] << 16 | uint32_t{info[19]} << 24;
    if (compression == tarv::kBitmapRgb || compression == tarv::kBitmapBitFields) {
        const uint64_t stride = (uint64_t{p.bitCount} * static_cast<uint64_t>(p.width) + 31) / 32 * 4;
        Check(p.PixelBytes() >= stride * static_cast<uint64_t>(p.height));
    }
    const auto palette = tarv::BitmapPalette(p);
    Check(palette.size() <= 256);
    // Touch every byte so that the sanitizers see the whole block.
    unsigned sum = 0;
    for (uint8_t b : p.dib) sum += b;
    for (const auto& c : palette) sum += c.red + c.green + c.blue;
    const volatile unsigned seen = sum;
    (void)seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::unique_ptr<std::FILE, Closer> file(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
    if (!file) return 0;
    if (const auto picture = tarv::ReadBitmap(file.get())) CheckPicture(*picture);
    return 0;
}
