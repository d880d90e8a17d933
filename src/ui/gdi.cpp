/*
 * Builds scaled fonts from a dialog's own font, and resizes or re-fonts its controls.
 */
#include "ui/gdi.h"

namespace tarv::ui {

Font MakeDialogFont(HWND dialog, int weight, double scale) {
    auto current = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    if (current == nullptr) return Font();
    LOGFONTA logFont{};
    if (GetObjectA(current, sizeof logFont, &logFont) == 0) return Font();
    logFont.lfFaceName[0] = '\0';
    logFont.lfWeight = weight;
    // The cast cuts toward zero and keeps the sign: -11 at scale 1.5 gives -16. A width of 0,
    // which lets the system choose, stays 0.
    logFont.lfHeight = static_cast<LONG>(logFont.lfHeight * scale);
    logFont.lfWidth = static_cast<LONG>(logFont.lfWidth * scale);
    return Font(CreateFontIndirectA(&logFont));
}

// The factors apply to the current rectangles, so repeated calls multiply. Only direct children
// are visited.
void ScaleChildren(HWND parent, double sx, double sy) {
    if (parent == nullptr || (sx == 1.0 && sy == 1.0)) return;
    // Rounds halves away from zero: 7 at 1.5 is 10.5 and gives 11, -7 gives -11.
    auto scale = [](LONG v, double f) { return static_cast<int>(v * f + (v < 0 ? -0.5 : 0.5)); };
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        GetWindowRect(child, &r);
        // SetWindowPos takes a child's position in the parent's client coordinates, not the
        // screen's.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
        char className[16] = "";
        GetClassNameA(child, className, sizeof className);
        if (lstrcmpiA(className, "ComboBox") == 0) {
            // A combo box's window height includes its list, which its window rectangle leaves out.
            RECT dropped{};
            SendMessageA(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
            if (dropped.bottom > dropped.top) r.bottom = r.top + (dropped.bottom - dropped.top);
        }
        const int width = scale(r.right - r.left, sx);
        const int height = scale(r.bottom - r.top, sy);
        SetWindowPos(child, nullptr, scale(r.left, sx), scale(r.top, sy), width > 0 ? width : 1,
                     height > 0 ? height : 1, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The controls do not take over the font: the caller must keep it alive while they use it.
void SetControlsFont(HWND dialog, HFONT font, std::initializer_list<int> ids) {
    if (font == nullptr) return;
    for (int id : ids) {
        HWND control = GetDlgItem(dialog, id);
        if (control != nullptr) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

}  // namespace tarv::ui
