// CExplorer: the document view of the licence and readme pages. It hosts the WebBrowser control
// in place of a placeholder control of the page's template, through a small OLE in-place site of
// its own. Where the browser cannot show the document (no HTML engine, or the document never
// becomes reachable), a read-only multi-line edit control shows the document's text instead, so a
// licence is always readable.
#pragma once

#include <exdisp.h>
#include <ole2.h>
#include <windows.h>

#include <memory>
#include <utility>

#include "text/bound_string.h"

namespace tarv {

class BrowserSite;

// One counted reference to a COM object, released on destruction.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { Reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    T* Get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // The address to receive a new reference; the old one is released first.
    T** Receive() {
        Reset();
        return &ptr_;
    }
    void Reset() {
        if (ptr_ != nullptr) std::exchange(ptr_, nullptr)->Release();
    }

private:
    T* ptr_ = nullptr;
};

class CExplorer {
public:
    // The control id of the text view that replaces the browser.
    static constexpr int kTextViewId = 1004;

    CExplorer();
    ~CExplorer();
    CExplorer(const CExplorer&) = delete;
    CExplorer& operator=(const CExplorer&) = delete;

    // Takes the place of control `placeholderId` of `dialog`: creates the browser there, or the
    // text view when the browser cannot be created. False when there is no such control.
    bool Create(HWND dialog, int placeholderId);
    // Shows the document at `url` (a local file path): through the browser when it can show it,
    // else as text in the text view.
    void Navigate(const BoundString& url);

    // Closes the browser (before its window goes); the text view stays.
    void Close();

    // True once the text view stands in for the browser.
    bool ShowsText() const { return textView_ != nullptr; }

private:
    bool CreateBrowser();
    bool NavigateBrowser(const BoundString& url);
    bool WaitForDocument() const;
    bool HasDocument() const;
    void CreateTextView();

    HWND dialog_ = nullptr;
    HWND placeholder_ = nullptr;
    HWND textView_ = nullptr;
    bool oleInitialised_ = false;
    std::unique_ptr<BrowserSite> site_;
    ComRef<IOleObject> browserObject_;
    ComRef<IWebBrowser2> browser_;
};

// The readable text of the document file at `path` (HTML, MHTML or plain text), with CR LF line
// ends; empty when the file cannot be read.
BoundString ReadDocumentText(const BoundString& path);

}  // namespace tarv
