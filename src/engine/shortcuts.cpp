// Shell shortcuts through IShellLinkA and IPersistFile, and the shortcut step of the worker.
#include "engine/shortcuts.h"

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <vector>

#include "project/shortcut_items.h"
#include "sys/com_objects.h"
#include "sys/shell_link.h"
#include "transaction/install_transaction.h"

namespace tarv {

// The path comes back without its extension, which CreateShortcut adds. An empty result means that
// there is no folder to save to.
BoundString ShortcutLinkPath(const BoundString& description, FolderVariable location,
                             const FolderContext& folders) {
    switch (location) {
    case FolderVariable::kDesktopDirectory:
    case FolderVariable::kStartup:
        return ExpandFolderVariable(FolderVariableName(location) + "\\" + description,
                                    folders.install_folder);
    case FolderVariable::kStartMenu:
        // The program folder value already ends with a backslash.
        return folders.program_folder.IsEmpty() ? BoundString() : folders.program_folder + description;
    default:
        return BoundString();
    }
}

BoundString ShortcutWorkingFolder(const BoundString& target) {
    // Left keeps the backslash that was found. "C:\App\run.exe" gives "C:\App\", seven characters,
    // cut to "C:\App"; "D:\run.exe" gives "D:\", three characters, left as it is.
    BoundString folder = target.Left(target.ReverseFind('\\'));
    // A drive root keeps its backslash: "D:\" is a folder, "D:" is not.
    if (folder.Length() != 3) folder = folder.Left(folder.Length() - 1);
    return folder;
}

void CreateShortcut(const BoundString& description, const BoundString& target, const BoundString& arguments,
                    const BoundString& icon, FolderVariable location, const FolderContext& folders) {
    const BoundString path = ShortcutLinkPath(description, location, folders);
    const auto fail = [&](const char* why, unsigned long error) {
        LogFailure(folders.log, error, "shortcut %s.Lnk to %s%s", path.CStr(), target.CStr(), why);
    };
    ComScope com;
    if (!com.Ok()) {
        fail(" could not be made: COM is not available", 0);
        return;
    }
    ComPtr<IShellLinkA> link;
    HRESULT result =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.Receive());
    if (FAILED(result)) {
        fail(" could not be made", static_cast<unsigned long>(result));
        return;
    }
    if (!arguments.IsEmpty()) link->SetArguments(arguments.CStr());
    link->SetPath(target.CStr());
    link->SetWorkingDirectory(ShortcutWorkingFolder(target).CStr());
    link->SetDescription(description.CStr());
    link->SetShowCmd(SW_SHOW);
    if (!icon.IsEmpty()) link->SetIconLocation(icon.CStr(), 0);

    ComPtr<IPersistFile> file;
    result = link->QueryInterface(IID_IPersistFile, file.Receive());
    if (FAILED(result)) {
        fail(" could not be made", static_cast<unsigned long>(result));
        return;
    }
    if (path.IsEmpty()) return;
    if (folders.changes != nullptr && !folders.changes->BeforeWrite(path + ".Lnk")) {
        fail(" could not be made: it could not be recorded in the install journal", 0);
        return;
    }
    // A save that fails (an invalid file name, a folder that is missing) is passed over.
    result = file->Save(WidenText(path + ".Lnk").data(), TRUE);
    if (SUCCEEDED(result)) {
        LogLine(folders.log, "shortcut %s.Lnk to %s%s%s", path.CStr(), target.CStr(),
                arguments.IsEmpty() ? "" : " ", arguments.CStr());
    } else {
        fail(" could not be saved", static_cast<unsigned long>(result));
    }
}

bool RunShortcutStep(const InstallProject& project, const FolderContext& folders, const CancelCheck& cancel) {
    if (folders.program_folder.IsEmpty()) return true;
    const auto expand = [&folders](const BoundString& path) {
        return ExpandFolderVariable(path, folders.install_folder);
    };
    for (const ShortcutItem& item : ShortcutItemsOf(project, expand)) {
        if (item.complete) {
            const struct {
                bool wanted;
                FolderVariable location;
            } places[] = {{item.toGroup, FolderVariable::kStartMenu},
                          {item.toDesktop, FolderVariable::kDesktopDirectory},
                          {item.toStartup, FolderVariable::kStartup}};
            for (const auto& place : places) {
                if (place.wanted)
                    CreateShortcut(item.description, item.target, item.parameter, item.iconFile,
                                   place.location, folders);
            }
        }
        if (folders.changes != nullptr && folders.changes->Broken()) return false;
        if (cancel && cancel()) return false;
    }
    return true;
}

}  // namespace tarv
