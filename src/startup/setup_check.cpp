/*
 * Turns the progress of an integrity check into a percentage in a small window, and reports damage
 * in an error box. The window is created from within Checked, so a short check never shows one.
 */
#include "startup/setup_check.h"

#include "resource_ids.h"
#include "text/damaged_setup_text.h"
#include "text/event_log.h"

namespace tarv {

namespace {
constexpr int kTextControl = 1005;
}  // namespace

CheckProgressWindow::Window::Window() : ui::Dialog(IDD_LOADING) {}

BOOL CheckProgressWindow::Window::OnInitDialog() {
    font_ = ui::MakeDialogFont(Handle(), FW_NORMAL);
    if (font_) ui::SetControlsFont(Handle(), font_.Get(), {kTextControl});
    return TRUE;
}

CheckProgressWindow::CheckProgressWindow(unsigned codePage) : codePage_(codePage), start_(GetTickCount()) {}

CheckProgressWindow::~CheckProgressWindow() {
    if (window_) window_->Destroy();
}

void CheckProgressWindow::Checked(int64_t done, int64_t total) {
    // The unsigned subtraction survives a wrap of the tick counter: a start of 0xFFFFFF00 and a
    // present 0x40 give 0x140, or 320 ms, which is past the delay.
    if (!window_) {
        // A check of a few megabytes ends before anyone could read a window.
        if (GetTickCount() - start_ < kDelayMs || done >= total) return;
        window_ = std::make_unique<Window>();
        if (!window_->Create(nullptr)) return;
        shown_ = true;
    }
    // A failed Create leaves window_ set, so creation is tried once and later calls end here.
    if (window_->Handle() == nullptr) return;
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    // percent_ starts at -1, so even 0% is written; after that, blocks within the same percent
    // cause no redraw.
    if (percent != percent_) {
        percent_ = percent;
        window_->SetItemText(kTextControl,
                             FormatLogLine(DamagedTextOf(codePage_, DamagedText::kChecking), percent));
    }
    // The check runs on the only thread: the window paints between blocks.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void ShowDamagedMessage(unsigned codePage, const BoundString& text) {
    MessageBoxA(nullptr, text.CStr(), DamagedTextOf(codePage, DamagedText::kCaption),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tarv
