/*
 * Keeps text_ and an edit control in step while the two are attached. Attach subclasses the
 * control, loads its text into text_ and binds this object to it; OnChange carries the window's
 * text to text_, SetText writes to the window, and Detach undoes the link.
 */
#include "ui/text_edit.h"

#include <commctrl.h>

#include <string>

namespace tarv::ui {

namespace {
// One subclass per edit and object; the object's address tells two CTextEdits apart.
constexpr UINT_PTR kSubclassId = 0x54455854;  // "TEXT"
}  // namespace

CTextEdit::~CTextEdit() { Detach(); }

bool CTextEdit::Attach(HWND edit) {
    // Detaching first lets the object move to another edit; a failed Attach leaves it unattached.
    Detach();
    if (edit == nullptr || !IsWindow(edit)) return false;
    if (!SetWindowSubclass(edit, &CTextEdit::SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        return false;
    window_ = edit;
    text_.ReceiveFromSink(WindowText());
    text_.Bind(this);
    return true;
}

void CTextEdit::Detach() {
    text_.Unbind();
    if (window_ == nullptr) return;
    // The procedure and id must be those given to SetWindowSubclass, or nothing is removed.
    RemoveWindowSubclass(window_, &CTextEdit::SubclassProc, kSubclassId);
    window_ = nullptr;
}

void CTextEdit::OnChange() {
    if (window_ != nullptr) text_.ReceiveFromSink(WindowText());
}

void CTextEdit::SetText(const std::string& text) {
    if (window_ != nullptr) SetWindowTextA(window_, text.c_str());
}

std::string CTextEdit::WindowText() const {
    const int length = GetWindowTextLengthA(window_);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(window_, &text[0], length + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

LRESULT CALLBACK CTextEdit::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR /*id*/, DWORD_PTR self) {
    // The subclass has to go before its window does; clearing window_ also keeps later calls off
    // the dead handle.
    if (message == WM_NCDESTROY) reinterpret_cast<CTextEdit*>(self)->Detach();
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace tarv::ui
