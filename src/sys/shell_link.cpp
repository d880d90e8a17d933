#include "sys/shell_link.h"

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include "sys/com_objects.h"

namespace tarv {

std::vector<wchar_t> WidenText(const BoundString& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.CStr(), text.Length(), nullptr, 0);
    std::vector<wchar_t> wide(static_cast<std::size_t>(n > 0 ? n : 0) + 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.CStr(), text.Length(), wide.data(), n);
    return wide;
}

bool ReadShortcut(const BoundString& linkPath, BoundString* target, BoundString* arguments) {
    ComScope com;
    if (!com.Ok()) return false;
    ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                link.Receive())))
        return false;
    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.Receive()))) return false;
    if (FAILED(file->Load(WidenText(linkPath).data(), STGM_READ))) return false;
    char text[MAX_PATH * 4] = {};
    if (FAILED(link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH))) return false;
    *target = BoundString(text);
    text[0] = '\0';
    if (FAILED(link->GetArguments(text, sizeof text))) text[0] = '\0';
    *arguments = BoundString(text);
    return true;
}

}  // namespace tarv
