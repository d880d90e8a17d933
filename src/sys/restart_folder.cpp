#include "sys/restart_folder.h"

#include <windows.h>

#include <string>
#include <utility>

#include "paths/folder_variables.h"
#include "sys/private_folder.h"
#include "uninstall/removal_rules.h"

namespace tarv {

BoundString UnguessableName() {
    using GenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    const auto generate = advapi == nullptr ? nullptr
                                            : reinterpret_cast<GenRandom>(reinterpret_cast<void (*)()>(
                                                  GetProcAddress(advapi, "SystemFunction036")));
    unsigned long long bits = 0;
    if (generate == nullptr || !generate(&bits, sizeof bits)) {
        LARGE_INTEGER counter = {};
        QueryPerformanceCounter(&counter);
        bits = static_cast<unsigned long long>(counter.QuadPart) ^
               (static_cast<unsigned long long>(GetTickCount()) << 32) ^ GetCurrentProcessId();
    }
    static const char kHex[] = "0123456789abcdef";
    std::string name;
    for (int i = 0; i < 16; ++i, bits >>= 4) name += kHex[bits & 15];
    return BoundString(std::move(name));
}

bool MakeRestartFolder(const BoundString& onDriveOf, const char* prefix, RestartFolder* folder) {
    folder->path = BoundString();
    folder->parent = BoundString();
    folder->madeParent = false;
    folder->handle.Reset();
    const BoundString windows =
        ExpandFolderVariable(FolderVariableName(FolderVariable::kWindowsDirectory), BoundString());
    BoundString parent = PathRoot(onDriveOf);
    if (parent.IsEmpty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    if (PathRoot(windows).Upper() == parent.Upper()) {
        parent = windows + "\\TarvInstall";
        folder->parent = parent;
        folder->madeParent =
            GetFileAttributesA(parent.CStr()) == INVALID_FILE_ATTRIBUTES && CreatePrivateFolder(parent);
    }
    if (parent.ReverseFind('\\') != parent.Length()) parent += "\\";
    for (int n = 0; n < 4 && folder->path.IsEmpty(); ++n) {
        const BoundString candidate = parent + prefix + UnguessableName();
        if (CreatePrivateFolder(candidate)) folder->path = candidate;
    }
    if (folder->path.IsEmpty()) return false;
    folder->handle.Reset(CreateFileA(folder->path.CStr(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (folder->handle.IsOpen()) return true;
    const DWORD error = GetLastError();
    RemoveDirectoryA(folder->path.CStr());
    if (folder->madeParent) RemoveDirectoryA(folder->parent.CStr());
    folder->path = BoundString();
    SetLastError(error);
    return false;
}

}  // namespace tarv
