#include "sys/desktop_shell.h"

#include <windows.h>

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <utility>

namespace tarv {
namespace {

// One counted reference to a COM object, released on destruction.
template <typename T>
class Ref {
public:
    Ref() = default;
    ~Ref() {
        if (ptr_ != nullptr) ptr_->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    void** Out() { return reinterpret_cast<void**>(&ptr_); }
    T** Typed() { return &ptr_; }

private:
    T* ptr_ = nullptr;
};

// A VARIANT holding a BSTR (or nothing for an empty text), cleared on destruction.
class TextVariant {
public:
    explicit TextVariant(const BoundString& text) {
        VariantInit(&value_);
        if (text.IsEmpty()) return;
        const int n = MultiByteToWideChar(CP_ACP, 0, text.CStr(), text.Length(), nullptr, 0);
        BSTR bstr = SysAllocStringLen(nullptr, static_cast<UINT>(n));
        if (bstr == nullptr) return;
        MultiByteToWideChar(CP_ACP, 0, text.CStr(), text.Length(), bstr, n);
        value_.vt = VT_BSTR;
        value_.bstrVal = bstr;
    }
    ~TextVariant() { VariantClear(&value_); }
    TextVariant(const TextVariant&) = delete;
    TextVariant& operator=(const TextVariant&) = delete;
    VARIANT& Get() { return value_; }

private:
    VARIANT value_;
};

// COM for this thread while the call runs (a thread that has it already keeps it).
class ComScope {
public:
    ComScope() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope() {
        if (ok_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool ok_;
};

}  // namespace

bool ProcessIsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != FALSE;
    CloseHandle(token);
    return known && elevation.TokenIsElevated != 0;
}

bool OpenThroughDesktopShell(const BoundString& file, const BoundString& parameters, const BoundString& folder,
                             int showMode) {
    const ComScope com;
    Ref<IShellWindows> windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, windows.Out())))
        return false;
    VARIANT desktop;
    VariantInit(&desktop);
    desktop.vt = VT_I4;
    desktop.lVal = 0;  // CSIDL_DESKTOP
    VARIANT none;
    VariantInit(&none);
    long window = 0;
    Ref<IDispatch> found;
    // S_FALSE: no desktop window found.
    if (windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, found.Typed()) != S_OK ||
        !found)
        return false;
    Ref<IServiceProvider> services;
    Ref<IShellBrowser> browser;
    Ref<IShellView> view;
    Ref<IDispatch> background;
    Ref<IShellFolderViewDual> folderView;
    Ref<IDispatch> application;
    Ref<IShellDispatch2> shell;
    if (FAILED(found->QueryInterface(IID_IServiceProvider, services.Out())) ||
        FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.Out())) ||
        FAILED(browser->QueryActiveShellView(view.Typed())) || !view ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Out())) ||
        FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.Out())) ||
        FAILED(folderView->get_Application(application.Typed())) || !application ||
        FAILED(application->QueryInterface(IID_IShellDispatch2, shell.Out())))
        return false;
    const int n = MultiByteToWideChar(CP_ACP, 0, file.CStr(), file.Length(), nullptr, 0);
    BSTR path = SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (path == nullptr) return false;
    MultiByteToWideChar(CP_ACP, 0, file.CStr(), file.Length(), path, n);
    TextVariant arguments(parameters);
    TextVariant directory(folder);
    TextVariant operation{BoundString()};
    VARIANT show;
    VariantInit(&show);
    show.vt = VT_I4;
    show.lVal = showMode;
    const HRESULT result =
        shell->ShellExecute(path, arguments.Get(), directory.Get(), operation.Get(), show);
    SysFreeString(path);
    return SUCCEEDED(result);
}

}  // namespace tarv
