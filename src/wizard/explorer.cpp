#include "wizard/explorer.h"

#include <string>

#include "payload/stdio_file.h"
#include "text/document_text.h"

namespace tarv {

namespace {

// {8856F961-340A-11D0-A96B-00C04FD705A2}
constexpr CLSID kWebBrowserClsid = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

// How long a navigation may take to produce a document before the text view takes over. Local
// files load far faster; the bound only keeps a browser without an engine from holding the wizard.
constexpr DWORD kDocumentWaitMs = 3000;
// How long an idle browser without a document is given to start loading.
constexpr DWORD kSettleMs = 250;

// Documents larger than this are shown cut short rather than exhausting memory.
constexpr std::size_t kMaxDocumentBytes = 16u << 20;

// A BSTR released on destruction.
class Bstr {
public:
    explicit Bstr(const BoundString& text) {
        const int n = MultiByteToWideChar(CP_ACP, 0, text.CStr(), text.Length(), nullptr, 0);
        value_ = SysAllocStringLen(nullptr, static_cast<UINT>(n));
        if (value_ != nullptr && n > 0) MultiByteToWideChar(CP_ACP, 0, text.CStr(), text.Length(), value_, n);
    }
    ~Bstr() { SysFreeString(value_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return value_; }

private:
    BSTR value_ = nullptr;
};

RECT ChildRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

// The in-place site the browser lives in: the client, in-place site and frame roles that an
// embedded browser asks its container for, on the placeholder window. No menus, toolbars or
// accelerators. Its lifetime is the explorer's, so the reference count does not delete it.
class BrowserSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame {
public:
    explicit BrowserSite(HWND window) : window_(window) {}

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
            *object = static_cast<IOleClientSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite)) {
            *object = static_cast<IOleInPlaceSite*>(this);
        } else if (IsEqualIID(iid, IID_IOleInPlaceUIWindow) || IsEqualIID(iid, IID_IOleInPlaceFrame)) {
            *object = static_cast<IOleInPlaceFrame*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override { return references_ > 0 ? --references_ : 0; }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override { return NoObject(moniker); }
    STDMETHODIMP GetContainer(IOleContainer** container) override {
        NoObject(container);
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (of both the site and the frame)
    STDMETHODIMP GetWindow(HWND* window) override {
        if (window == nullptr) return E_POINTER;
        *window = window_;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr ||
            info == nullptr)
            return E_POINTER;
        *frame = this;
        AddRef();
        *document = nullptr;
        GetClientRect(window_, position);
        *clip = *position;
        info->fMDIApp = FALSE;
        info->hwndFrame = GetAncestor(window_, GA_ROOT);
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

    // IOleInPlaceUIWindow
    STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return OLE_E_INVALIDRECT; }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }

    // IOleInPlaceFrame
    STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    template <typename T>
    static HRESULT NoObject(T** object) {
        if (object != nullptr) *object = nullptr;
        return E_NOTIMPL;
    }

    HWND window_;
    ULONG references_ = 0;
};

CExplorer::CExplorer() = default;

CExplorer::~CExplorer() {
    Close();
    if (oleInitialised_) OleUninitialize();
}

bool CExplorer::Create(HWND dialog, int placeholderId) {
    dialog_ = dialog;
    placeholder_ = GetDlgItem(dialog, placeholderId);
    if (placeholder_ == nullptr) return false;
    if (!CreateBrowser()) {
        Close();
        CreateTextView();
    }
    return true;
}

bool CExplorer::CreateBrowser() {
    // S_FALSE (already initialised on this thread) must be balanced too.
    oleInitialised_ = SUCCEEDED(OleInitialize(nullptr));
    if (!oleInitialised_) return false;
    if (FAILED(CoCreateInstance(kWebBrowserClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(browserObject_.Receive()))))
        return false;
    site_ = std::make_unique<BrowserSite>(placeholder_);
    if (FAILED(browserObject_->SetClientSite(site_.get()))) return false;
    RECT area{};
    GetClientRect(placeholder_, &area);
    if (FAILED(
            browserObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_.get(), 0, placeholder_, &area)))
        return false;
    return SUCCEEDED(
        browserObject_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(browser_.Receive())));
}

void CExplorer::Navigate(const BoundString& url) {
    if (placeholder_ == nullptr) return;
    if (!ShowsText() && NavigateBrowser(url)) return;
    Close();
    CreateTextView();
    SetWindowTextA(textView_, ReadDocumentText(url).CStr());
}

bool CExplorer::NavigateBrowser(const BoundString& url) {
    if (!browser_) return false;
    Bstr target(url);
    VARIANT none;
    VariantInit(&none);
    if (target.Get() == nullptr || FAILED(browser_->Navigate(target.Get(), &none, &none, &none, &none)))
        return false;
    return WaitForDocument();
}

// Lets the browser work (it loads through messages to its own windows) until it holds a document
// that is at least interactive, or it has stopped being busy without one (after a short settling
// time: right after Navigate it may not have started yet), or the bound has passed.
bool CExplorer::WaitForDocument() const {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        READYSTATE state = READYSTATE_UNINITIALIZED;
        const bool ready = SUCCEEDED(browser_->get_ReadyState(&state)) && state >= READYSTATE_INTERACTIVE;
        if (ready && HasDocument()) return true;
        VARIANT_BOOL busy = VARIANT_TRUE;
        const bool idle = SUCCEEDED(browser_->get_Busy(&busy)) && busy == VARIANT_FALSE;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= kDocumentWaitMs || (idle && elapsed >= kSettleMs)) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return HasDocument();
}

bool CExplorer::HasDocument() const {
    ComRef<IDispatch> document;
    return SUCCEEDED(browser_->get_Document(document.Receive())) && document;
}

void CExplorer::Close() {
    browser_.Reset();
    if (browserObject_) {
        browserObject_->Close(OLECLOSE_NOSAVE);
        browserObject_->SetClientSite(nullptr);
        browserObject_.Reset();
    }
}

void CExplorer::CreateTextView() {
    if (textView_ != nullptr || placeholder_ == nullptr) return;
    const RECT r = ChildRect(placeholder_);
    ShowWindow(placeholder_, SW_HIDE);
    textView_ = CreateWindowExA(
        WS_EX_CLIENTEDGE, "EDIT", "",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, r.left,
        r.top, r.right - r.left, r.bottom - r.top, dialog_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextViewId)),
        reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog_, GWLP_HINSTANCE)), nullptr);
    if (textView_ == nullptr) return;
    SendMessageA(textView_, WM_SETFONT, SendMessageA(dialog_, WM_GETFONT, 0, 0), FALSE);
    // Long licences: lift the edit's default limit of 32767 characters.
    SendMessageA(textView_, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    SetWindowPos(textView_, placeholder_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

BoundString ReadDocumentText(const BoundString& path) {
    UniqueFile file = OpenFile(path.CStr(), "rb");
    if (!file) return {};
    std::string bytes;
    char buffer[64 * 1024];
    std::size_t n = 0;
    while (bytes.size() < kMaxDocumentBytes && (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, n);
    if (bytes.size() > kMaxDocumentBytes) bytes.resize(kMaxDocumentBytes);
    return BoundString(DocumentText(bytes));
}

}  // namespace tarv
