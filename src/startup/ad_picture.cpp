#include "startup/ad_picture.h"

#include <optional>
#include <utility>

#include "image/bitmap_file.h"
#include "resource_ids.h"
#include "startup/draw_bitmap.h"
#include "ui/gdi.h"

namespace tarv {

bool ReadPictureSize(const BoundString& path, int& width, int& height) {
    // The same reader that DrawBitmapFile uses, so both agree on what is readable.
    const std::optional<PackedBitmap> picture = ReadBitmapFile(path.CStr());
    if (!picture) return false;
    width = picture->width;
    height = picture->height;
    return true;
}

POINT CentredPosition(int screenWidth, int screenHeight, int width, int height) {
    return POINT{(screenWidth - width) / 2, (screenHeight - height) / 2};
}

CShowAdPicture::CShowAdPicture(BoundString picturePath)
    : ui::Dialog(IDD_AD_PICTURE), picturePath_(std::move(picturePath)) {}

BOOL CShowAdPicture::OnInitDialog() {
    SetTimer(Handle(), kCloseTimer, kShowTimeMs, nullptr);
    int width = 0;
    int height = 0;
    {
        const ui::WindowDc dc(Handle());
        if (dc.Get() != nullptr) DrawBitmapFile(picturePath_, dc.Get(), 0, 0, width, height);
    }
    // An unreadable picture keeps the template's size; start-up does not show such a splash.
    if (width > 0 && height > 0) {
        const POINT at =
            CentredPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), width, height);
        MoveWindow(Handle(), at.x, at.y, width, height, TRUE);
    }
    return TRUE;
}

bool CShowAdPicture::OnPaint() {
    const ui::PaintDc dc(Handle());
    int width = 0;
    int height = 0;
    // Read again at every paint: nothing of the picture is kept.
    if (dc.Get() != nullptr) DrawBitmapFile(picturePath_, dc.Get(), 0, 0, width, height);
    return true;
}

void CShowAdPicture::OnTimer(UINT_PTR /*id*/) {
    KillTimer(Handle(), kCloseTimer);
    mayClose_ = true;
    End(IDOK);
}

void CShowAdPicture::OnOK() {
    if (mayClose_) End(IDOK);
}

void CShowAdPicture::OnCancel() {
    if (mayClose_) End(IDOK);
}

}  // namespace tarv
