#include "paths/folder_variables.h"

#include <windows.h>

#include <shlobj.h>

#include <memory>
#include <string>

#include "paths/os_version.h"
#include "sys/registry_key.h"

namespace tarv {
namespace {

// The order in which a text is classified; the names differ, so it does not change the result.
const FolderVariable kClassifyOrder[] = {
    FolderVariable::kProgramFiles,      FolderVariable::kInstallDir,       FolderVariable::kWindowsDirectory,
    FolderVariable::kSystemDirectory,   FolderVariable::kDesktopDirectory, FolderVariable::kTempFileDir,
    FolderVariable::kAbsoluteDirectory, FolderVariable::kStartMenu,        FolderVariable::kStartup,
};

const char kShellFoldersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A folder from a call that fills a buffer and returns the length, or the size it needs when the
// buffer is too small. Empty text when the call fails.
template <typename Query>
BoundString QueryFolder(Query query) {
    std::string buffer(280, '\0');
    UINT length = query(&buffer[0], static_cast<UINT>(buffer.size()));
    if (length >= buffer.size()) {
        buffer.assign(length + 1, '\0');
        length = query(&buffer[0], static_cast<UINT>(buffer.size()));
        if (length >= buffer.size()) return BoundString();
    }
    buffer.resize(length);
    return BoundString(std::move(buffer));
}

BoundString WindowsFolder() {
    return QueryFolder([](char* buffer, UINT size) { return GetWindowsDirectoryA(buffer, size); });
}

BoundString SystemFolder() {
    return QueryFolder([](char* buffer, UINT size) { return GetSystemDirectoryA(buffer, size); });
}

BoundString TempFolder() {
    BoundString folder =
        QueryFolder([](char* buffer, UINT size) { return static_cast<UINT>(GetTempPathA(size, buffer)); });
    if (!folder.IsEmpty() && folder.ReverseFind('\\') == folder.Length())
        folder = folder.Left(folder.Length() - 1);
    return folder;
}

BoundString ProgramFilesFolder() {
    std::string folder = "C:\\Program Files";
    const BoundString windows = WindowsFolder();
    if (!windows.IsEmpty()) folder[0] = static_cast<char>(windows.At(0));
    return BoundString(std::move(folder));
}

struct ReleaseMalloc {
    void operator()(IMalloc* malloc) const { malloc->Release(); }
};

// A shell folder by its CSIDL, through the calls that every shell version has. False when the
// shell does not know the folder.
bool ShellFolder(int csidl, BoundString* folder) {
    IMalloc* raw_malloc = nullptr;
    if (FAILED(SHGetMalloc(&raw_malloc)) || raw_malloc == nullptr) return false;
    const std::unique_ptr<IMalloc, ReleaseMalloc> malloc(raw_malloc);

    LPITEMIDLIST raw_items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &raw_items)) || raw_items == nullptr) return false;
    const auto free_items = [&malloc](ITEMIDLIST* items) { malloc->Free(items); };
    const std::unique_ptr<ITEMIDLIST, decltype(free_items)> items(raw_items, free_items);

    char path[MAX_PATH] = {};
    if (!SHGetPathFromIDListA(items.get(), path)) return false;
    *folder = BoundString(path);
    return true;
}

// The all-users Programs folder: on 98 and Me the one inside the Windows folder, elsewhere the
// shell's "Common Programs" (empty text when the value is missing).
BoundString StartMenuFolder() {
    const OsVersionCode version = GetOsVersionCode();
    if (version == OsVersionCode::kWindows98 || version == OsVersionCode::kWindowsMe) {
        return WindowsFolder() + "\\Start Menu\\Programs";
    }
    const OwnedKey key = OpenExistingKey(HKEY_LOCAL_MACHINE, kShellFoldersKey);
    if (!key) return BoundString();
    return ReadStringValue(key.Get(), "Common Programs");
}

// The Startup folder keeps its local name (the last component of the shell's "Common Startup")
// but always lies in the folder that "[Start Menu]" gives. Without a usable value, the all-users
// Startup folder that the shell reports (empty text when it has none).
BoundString StartupFolder() {
    RegistryKey key(HKEY_LOCAL_MACHINE);
    key.Open(BoundString("\\") + kShellFoldersKey, true);
    const BoundString common_startup = key.ReadString("Common Startup");
    key.Close();
    const int last = common_startup.ReverseFind('\\');
    const BoundString name = last == 0 ? BoundString() : common_startup.Mid(last + 1);
    if (!name.IsEmpty()) return StartMenuFolder() + "\\" + name;
    BoundString shell_folder;
    ShellFolder(CSIDL_COMMON_STARTUP, &shell_folder);
    return shell_folder;
}

// A root (D:\) gives its drive alone, so that the tail's backslash is not doubled; a result
// without any folder gets one back.
BoundString InstallDirPath(const BoundString& install_folder, const BoundString& tail) {
    BoundString result = install_folder.Length() == 3 ? install_folder.Left(2) : install_folder;
    result += tail;
    if (result.Length() < 3) result += "\\";
    return result;
}

}  // namespace

BoundString SpecialFolder(int csidl) {
    BoundString folder;
    if (!ShellFolder(csidl, &folder)) return BoundString();
    return folder;
}

BoundString FolderVariableName(FolderVariable variable) { return FolderVariableText(variable); }

FolderVariable FolderVariableIndex(const BoundString& text) {
    // The names are ASCII: comparing letter by letter spares an upper-cased copy of each, which
    // counts when every line of a long file list is expanded.
    const std::string& bytes = text.Bytes();
    for (FolderVariable variable : kClassifyOrder) {
        const char* name = kFolderVariableNames[static_cast<int>(variable)];
        std::size_t i = 0;
        for (; i < bytes.size() && name[i] != '\0'; ++i) {
            const char a =
                bytes[i] >= 'a' && bytes[i] <= 'z' ? static_cast<char>(bytes[i] - 'a' + 'A') : bytes[i];
            const char b =
                name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
            if (a != b) break;
        }
        if (i == bytes.size() && name[i] == '\0') return variable;
    }
    return FolderVariable::kNone;
}

BoundString ExpandFolderVariable(const BoundString& path, const BoundString& install_folder) {
    if (path.IsEmpty() || path.At(0) != '[') return path;
    const int close = path.Find("]");
    if (close == 0) return path;
    const BoundString head = path.Left(close);
    const BoundString tail = path.Mid(close + 1);
    switch (FolderVariableIndex(head)) {
    case FolderVariable::kProgramFiles:
        return ProgramFilesFolder() + tail;
    case FolderVariable::kInstallDir:
        return InstallDirPath(install_folder, tail);
    case FolderVariable::kWindowsDirectory:
        return WindowsFolder() + tail;
    case FolderVariable::kSystemDirectory:
        return SystemFolder() + tail;
    case FolderVariable::kDesktopDirectory: {
        BoundString desktop;
        if (!ShellFolder(CSIDL_DESKTOPDIRECTORY, &desktop)) return path;
        return desktop + tail;
    }
    case FolderVariable::kAbsoluteDirectory:
        return tail;
    case FolderVariable::kTempFileDir:
        return TempFolder() + tail;
    case FolderVariable::kStartMenu:
        return StartMenuFolder() + tail;
    case FolderVariable::kStartup:
        return StartupFolder() + tail;
    case FolderVariable::kNone:
        break;
    }
    return path;
}

BoundString ExpandTempPath(const BoundString& path, const BoundString& run_stamp,
                           const BoundString& install_folder) {
    const int last = path.ReverseFind('\\');
    return ExpandFolderVariable(path.Left(last) + run_stamp + path.Mid(last + 1), install_folder);
}

}  // namespace tarv
