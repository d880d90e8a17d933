/*
 * Connects dialog windows to Dialog objects and runs them modally or modeless. The object's
 * address travels as the creation parameter; DialogProc stores it in the window at WM_INITDIALOG,
 * sets window_, and from then on sends messages through Dispatch to the virtual handlers.
 * WM_NCDESTROY clears window_ again, which is also what ends RunModal's loop. modal_ and ownLoop_
 * record which way the dialog was started, so that End closes it in the matching way.
 */
#include "ui/dialog.h"

#include <string>

namespace tarv::ui {

HINSTANCE ResourceModule() { return GetModuleHandleA(nullptr); }

// The derived part is already gone here, so messages sent by this Destroy reach the base handlers;
// a class that needs its own OnDestroy must call Destroy in its own destructor.
Dialog::~Dialog() { Destroy(); }

INT_PTR Dialog::DoModal(HWND owner) {
    modal_ = true;
    const INT_PTR result = DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(templateId_), owner,
                                           &Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
    window_ = nullptr;
    modal_ = false;
    return result;
}

INT_PTR Dialog::RunModal(HWND owner) {
    if (!Create(owner)) return -1;
    // An owner that was disabled beforehand stays so afterwards; only one disabled here is enabled
    // again.
    const bool disableOwner = owner != nullptr && IsWindowEnabled(owner);
    if (disableOwner) EnableWindow(owner, FALSE);
    ownLoop_ = true;
    // This remains the result when the window goes away without End.
    loopResult_ = IDCANCEL;
    ShowWindow(window_, SW_SHOW);
    MSG message{};
    while (window_ != nullptr) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            // Someone asked the thread to quit: leave, and let the outer loop see it too.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // On an error `message` holds nothing new to dispatch, so the loop is left.
        if (got == -1) break;
        if (!PreTranslateMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    if (disableOwner) EnableWindow(owner, TRUE);
    ownLoop_ = false;
    // Only a loop left by break can still have a window here; after End window_ is null and this
    // does nothing.
    Destroy();
    return loopResult_;
}

bool Dialog::Create(HWND parent) {
    modal_ = false;
    HWND window = CreateDialogParamA(ResourceModule(), MAKEINTRESOURCEA(templateId_), parent,
                                     &Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
    // window_ itself is set by DialogProc while the call above is still running.
    return window != nullptr;
}

void Dialog::Destroy() {
    // A window run by DialogBoxParamA must be closed with EndDialog, so it is left alone. window_
    // is cleared by WM_NCDESTROY, not here.
    if (window_ != nullptr && !modal_) DestroyWindow(window_);
}

void Dialog::End(INT_PTR result) {
    if (window_ == nullptr) return;
    if (modal_) {
        // EndDialog only marks the dialog to close, so window_ is still set on return;
        // DestroyWindow in the other branches clears it before returning.
        EndDialog(window_, result);
    } else if (ownLoop_) {
        loopResult_ = result;
        DestroyWindow(window_);
    } else {
        DestroyWindow(window_);
    }
}

void Dialog::SetItemText(int id, const BoundString& text) const { SetDlgItemTextA(window_, id, text.CStr()); }

BoundString Dialog::ItemText(int id) const {
    HWND item = Item(id);
    if (item == nullptr) return BoundString();
    const int length = GetWindowTextLengthA(item);
    // One byte more for the terminator that GetWindowTextA writes. The length asked for beforehand
    // may be too high, so the text is cut to the count really copied.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(item, &text[0], length + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return BoundString(std::move(text));
}

void Dialog::EnableItem(int id, bool enable) const {
    HWND item = Item(id);
    if (item != nullptr) EnableWindow(item, enable ? TRUE : FALSE);
}

void Dialog::Show(int command) const {
    if (window_ != nullptr) ShowWindow(window_, command);
}

bool Dialog::IsChecked(int id) const {
    HWND item = Item(id);
    // The third state of a three-state box counts as checked.
    return item != nullptr && SendMessageA(item, BM_GETCHECK, 0, 0) != BST_UNCHECKED;
}

void Dialog::OnCommand(int id, int /*code*/, HWND /*control*/) {
    if (id == IDOK) {
        OnOK();
    } else if (id == IDCANCEL) {
        OnCancel();
    }
}

INT_PTR CALLBACK Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<Dialog*>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
    } else {
        // Messages sent before WM_INITDIALOG find no object yet and go to the dialog manager.
        self = reinterpret_cast<Dialog*>(GetWindowLongPtrA(window, DWLP_USER));
    }
    if (self == nullptr) return FALSE;
    bool handled = false;
    INT_PTR result = FALSE;
#if defined(__cpp_exceptions)
    try {
        result = self->Dispatch(message, wParam, lParam, handled);
    } catch (...) {
        // Nothing may unwind through the dialog manager; the message counts as not handled.
        handled = false;
        result = FALSE;
    }
#else
    // The release programs have no exceptions: the library's errors end the program where they
    // happen (src/program/runtime_trims.cpp).
    result = self->Dispatch(message, wParam, lParam, handled);
#endif
    // Cleared after Dispatch, so handlers still see the window; the object must therefore outlive
    // its handlers for this message.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(window, DWLP_USER, 0);
        self->window_ = nullptr;
    }
    if (message == WM_INITDIALOG) return result;
    if (handled) {
        // A dialog procedure returns only whether it handled the message; the message's own result
        // goes through DWLP_MSGRESULT.
        SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
        return TRUE;
    }
    return FALSE;
}

INT_PTR Dialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    switch (message) {
    case WM_INITDIALOG:
        handled = true;
        return OnInitDialog();
    case WM_COMMAND:
        handled = true;
        OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_TIMER:
        handled = true;
        OnTimer(wParam);
        return 0;
    case WM_PAINT:
        handled = OnPaint();
        return 0;
    case WM_SHOWWINDOW:
        // This and WM_DESTROY are only notices to the derived class; the dialog manager still
        // processes them.
        OnShowWindow(wParam != 0);
        handled = false;
        return 0;
    case WM_DESTROY:
        OnDestroy();
        handled = false;
        return 0;
    default:
        return OnMessage(message, wParam, lParam, handled);
    }
}

}  // namespace tarv::ui
