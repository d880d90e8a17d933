// The splash window: the project's picture, centred on the screen in its own size, for five
// seconds. The user cannot close it earlier.
#pragma once

#include "text/bound_string.h"
#include "ui/dialog.h"

namespace tarv {

// The size of the bitmap file at `path` without drawing it; false (sizes untouched) when the file
// cannot be read or is refused, exactly when DrawBitmapFile would draw nothing.
bool ReadPictureSize(const BoundString& path, int& width, int& height);

// Where a window of the given size sits centred on a screen of the given size (each halved
// difference truncated toward zero, so a window larger than the screen gets a negative position).
POINT CentredPosition(int screenWidth, int screenHeight, int width, int height);

class CShowAdPicture : public ui::Dialog {
public:
    static constexpr UINT_PTR kCloseTimer = 1;
    static constexpr UINT kShowTimeMs = 5000;

    explicit CShowAdPicture(BoundString picturePath);

    // Set when the five seconds have passed; the window closes only then.
    bool MayClose() const { return mayClose_; }

protected:
    BOOL OnInitDialog() override;
    bool OnPaint() override;
    void OnTimer(UINT_PTR id) override;
    // Enter and Escape; Escape also stands for the close box and Alt+F4, which the dialog manager
    // turns into Cancel. All are ignored until the time is up.
    void OnOK() override;
    void OnCancel() override;

private:
    BoundString picturePath_;
    bool mayClose_ = false;
};

}  // namespace tarv
