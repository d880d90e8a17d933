// Reads a .lnk file back through the shell link object, the way Windows itself reads it: what the
// shortcut tests check of the links the installer made.
#pragma once

#include <windows.h>
// objidl.h and shlobj.h need windows.h first.
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <string>

namespace tarv::test {

struct ShellLink {
    bool loaded = false;  // the file could be read as a shell link; the rest is empty otherwise
    std::string path, arguments, workingFolder, description, icon;
    int iconIndex = -1;
    int show = -1;
};

inline ShellLink ReadShellLink(const std::string& file) {
    ShellLink link;
    if (FAILED(CoInitialize(nullptr))) return link;
    IShellLinkA* shellLink = nullptr;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&shellLink))) &&
        SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        const std::wstring wide(file.begin(), file.end());  // the test paths are ASCII
        if (SUCCEEDED(persist->Load(wide.c_str(), STGM_READ))) {
            link.loaded = true;
            char text[MAX_PATH * 2] = {};
            if (SUCCEEDED(shellLink->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH))) link.path = text;
            text[0] = 0;
            if (SUCCEEDED(shellLink->GetArguments(text, sizeof text))) link.arguments = text;
            text[0] = 0;
            if (SUCCEEDED(shellLink->GetWorkingDirectory(text, sizeof text))) link.workingFolder = text;
            text[0] = 0;
            if (SUCCEEDED(shellLink->GetDescription(text, sizeof text))) link.description = text;
            text[0] = 0;
            if (SUCCEEDED(shellLink->GetIconLocation(text, sizeof text, &link.iconIndex))) link.icon = text;
            shellLink->GetShowCmd(&link.show);
        }
    }
    if (persist) persist->Release();
    if (shellLink) shellLink->Release();
    CoUninitialize();
    return link;
}

}  // namespace tarv::test
