#include "sys/desktop_shell.h"

#include <windows.h>

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shobjidl.h>

#include "sys/com_objects.h"

namespace tarv {
namespace {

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
    ComPtr<IShellWindows> windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows, windows.Receive())))
        return false;
    VARIANT desktop;
    VariantInit(&desktop);
    desktop.vt = VT_I4;
    desktop.lVal = 0;  // CSIDL_DESKTOP
    VARIANT none;
    VariantInit(&none);
    long window = 0;
    ComPtr<IDispatch> found;
    // S_FALSE: no desktop window found.
    if (windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &window, SWFO_NEEDDISPATCH, found.ReceiveTyped()) != S_OK ||
        !found)
        return false;
    ComPtr<IServiceProvider> services;
    ComPtr<IShellBrowser> browser;
    ComPtr<IShellView> view;
    ComPtr<IDispatch> background;
    ComPtr<IShellFolderViewDual> folderView;
    ComPtr<IDispatch> application;
    ComPtr<IShellDispatch2> shell;
    if (FAILED(found->QueryInterface(IID_IServiceProvider, services.Receive())) ||
        FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.Receive())) ||
        FAILED(browser->QueryActiveShellView(view.ReceiveTyped())) || !view ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Receive())) ||
        FAILED(background->QueryInterface(IID_IShellFolderViewDual, folderView.Receive())) ||
        FAILED(folderView->get_Application(application.ReceiveTyped())) || !application ||
        FAILED(application->QueryInterface(IID_IShellDispatch2, shell.Receive())))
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
