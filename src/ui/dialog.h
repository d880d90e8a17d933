// Dialog: a dialog from a resource template, modal (DialogBoxParamA) or modeless
// (CreateDialogParamA), whose messages reach virtual handlers of the derived class. The object is
// found from the window through DWLP_USER, stored at WM_INITDIALOG. No exception ever leaves the
// dialog procedure: a handler that throws counts as "not handled" (the release programs are built
// without exceptions).
#pragma once

#include <windows.h>

#include "text/bound_string.h"

namespace tarv::ui {

class Dialog {
public:
    explicit Dialog(int templateId) : templateId_(templateId) {}
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Shows the dialog modally and returns what EndDialog was given, or -1 when the dialog could
    // not be created.
    INT_PTR DoModal(HWND owner = nullptr);
    // Shows the dialog modally through our own message loop, which lets PreTranslateMessage
    // route keys first (a wizard page before its frame). Returns what End was given, or -1.
    INT_PTR RunModal(HWND owner = nullptr);
    // Creates the dialog as a modeless window (a child when the template says so); false on failure.
    bool Create(HWND parent);
    // Destroys a modeless dialog's window; nothing when there is none.
    void Destroy();

    HWND Handle() const { return window_; }
    HWND Item(int id) const { return GetDlgItem(window_, id); }

    // Ends a modal dialog with `result`; a modeless one is destroyed.
    void End(INT_PTR result);

    void SetItemText(int id, const BoundString& text) const;
    BoundString ItemText(int id) const;
    void EnableItem(int id, bool enable) const;
    void Show(int command) const;
    bool IsChecked(int id) const;

protected:
    // RunModal's loop: true when the message was handled. The default is IsDialogMessage.
    virtual bool PreTranslateMessage(MSG& message) { return IsDialogMessageA(window_, &message) != FALSE; }
    // WM_INITDIALOG; the return value goes back to the dialog manager (TRUE: default focus).
    virtual BOOL OnInitDialog() { return TRUE; }
    // WM_COMMAND. The default sends IDOK to OnOK and IDCANCEL to OnCancel.
    virtual void OnCommand(int id, int code, HWND control);
    // Enter and the dialog's default button; the default ends the dialog with IDOK.
    virtual void OnOK() { End(IDOK); }
    // Escape and the close box; the default ends the dialog with IDCANCEL.
    virtual void OnCancel() { End(IDCANCEL); }
    virtual void OnTimer(UINT_PTR /*id*/) {}
    // WM_PAINT: return true when painted (the handler must validate the window), false to let the
    // dialog manager paint.
    virtual bool OnPaint() { return false; }
    virtual void OnShowWindow(bool /*show*/) {}
    virtual void OnDestroy() {}
    // Any other message; set `handled` to keep the dialog manager's processing away.
    virtual INT_PTR OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, bool& handled) {
        handled = false;
        return 0;
    }

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

    int templateId_;
    HWND window_ = nullptr;
    bool modal_ = false;
    bool ownLoop_ = false;
    INT_PTR loopResult_ = IDCANCEL;
};

// The module that holds the dialog templates and icons: the running program.
HINSTANCE ResourceModule();

}  // namespace tarv::ui
