#include "startup/draw_bitmap.h"

#include <memory>
#include <type_traits>
#include <vector>

#include "image/bitmap_file.h"

namespace tarv {

namespace {

struct PaletteDeleter {
    void operator()(HPALETTE palette) const { DeleteObject(palette); }
};
using UniquePalette = std::unique_ptr<std::remove_pointer_t<HPALETTE>, PaletteDeleter>;

// LOGPALETTE with room for the largest palette a picture can carry.
struct LogPalette256 {
    WORD version;
    WORD count;
    PALETTEENTRY entries[256];
};

// The picture's logical palette, or none when it has none (or it cannot be made).
UniquePalette CreateBitmapPalette(const PackedBitmap& picture) {
    const std::vector<PaletteColour> colours = BitmapPalette(picture);
    if (colours.empty() || colours.size() > 256) return UniquePalette();
    LogPalette256 log{};
    log.version = 0x300;
    log.count = static_cast<WORD>(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i)
        log.entries[i] = PALETTEENTRY{colours[i].red, colours[i].green, colours[i].blue, 0};
    return UniquePalette(CreatePalette(reinterpret_cast<const LOGPALETTE*>(&log)));
}

// Keeps a palette selected in the foreground and realized for one drawing; the palette selected
// before goes back as a background palette.
class PaletteSelection {
public:
    PaletteSelection(HDC dc, HPALETTE palette) : dc_(dc) {
        if (!palette) return;
        previous_ = SelectPalette(dc_, palette, FALSE);
        RealizePalette(dc_);
    }
    ~PaletteSelection() {
        if (previous_) SelectPalette(dc_, previous_, TRUE);
    }
    PaletteSelection(const PaletteSelection&) = delete;
    PaletteSelection& operator=(const PaletteSelection&) = delete;

private:
    HDC dc_;
    HPALETTE previous_ = nullptr;
};

}  // namespace

bool DrawBitmapFile(const BoundString& path, HDC dc, int x, int y, int& width, int& height) {
    const std::optional<PackedBitmap> picture = ReadBitmapFile(path.CStr());
    if (!picture) return false;
    const UniquePalette palette = CreateBitmapPalette(*picture);
    {
        const PaletteSelection selection(dc, palette.get());
        SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(picture->width), static_cast<DWORD>(picture->height),
                          0, 0, 0, static_cast<UINT>(picture->height), picture->Pixels(),
                          reinterpret_cast<const BITMAPINFO*>(picture->Info()), DIB_RGB_COLORS);
    }
    width = picture->width;
    height = picture->height;
    return true;
}

}  // namespace tarv
