#include "ui/gdi.h"

namespace tarv::ui {

Font MakeDialogFont(HWND dialog, int weight, double scale) {
    auto current = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    if (current == nullptr) return Font();
    LOGFONTA logFont{};
    if (GetObjectA(current, sizeof logFont, &logFont) == 0) return Font();
    logFont.lfFaceName[0] = '\0';
    logFont.lfWeight = weight;
    logFont.lfHeight = static_cast<LONG>(logFont.lfHeight * scale);
    logFont.lfWidth = static_cast<LONG>(logFont.lfWidth * scale);
    return Font(CreateFontIndirectA(&logFont));
}

void SetControlsFont(HWND dialog, HFONT font, std::initializer_list<int> ids) {
    if (font == nullptr) return;
    for (int id : ids) {
        HWND control = GetDlgItem(dialog, id);
        if (control != nullptr) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

}  // namespace tarv::ui
