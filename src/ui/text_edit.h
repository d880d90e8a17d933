// CTextEdit: an edit control whose BoundString always equals its text. Every assignment to the
// string sets the window text; every change the user makes reaches the string through OnChange,
// which the owning dialog calls on the edit's EN_CHANGE (the notification goes to the parent, not
// to the edit). The edit is subclassed only to notice its own destruction, after which the string
// keeps its last value and stops writing to a window that no longer exists.
#pragma once

#include <windows.h>

#include "text/bound_string.h"

namespace tarv::ui {

class CTextEdit : private TextSink {
public:
    CTextEdit() = default;
    ~CTextEdit();
    CTextEdit(const CTextEdit&) = delete;
    CTextEdit& operator=(const CTextEdit&) = delete;

    // Takes over an existing edit control: the string takes the window's current text and is bound
    // to it from then on. A previous window is let go first. False (and nothing attached) when
    // `edit` is not a window or cannot be subclassed.
    bool Attach(HWND edit);
    // Lets the window go; the string keeps its text.
    void Detach();

    HWND Handle() const { return window_; }
    // The text. Assigning to it (or appending) sets the window text while attached.
    BoundString& Text() { return text_; }
    const BoundString& Text() const { return text_; }

    // The edit's EN_CHANGE: copies the window text into the string without echoing it back.
    void OnChange();

private:
    void SetText(const std::string& text) override;
    std::string WindowText() const;
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self);

    HWND window_ = nullptr;
    BoundString text_;
};

}  // namespace tarv::ui
