// Shell shortcuts through IShellLinkA and IPersistFile, and the shortcut step of the worker.
#include "engine/shortcuts.h"

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <string>

#include "project/project_ids.h"
#include "text/decimal.h"

namespace tarv {
namespace {

// Initialises COM (single-threaded apartment) for one call; an earlier initialisation of the
// thread is only counted up and down.
class ComScope {
public:
    ComScope() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComScope() {
        if (ok_) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_;
};

// Owns one COM interface pointer and releases it.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    void** Receive() {
        Reset();
        return reinterpret_cast<void**>(&ptr_);
    }
    void Reset() {
        if (ptr_) ptr_->Release();
        ptr_ = nullptr;
    }

private:
    T* ptr_ = nullptr;
};

std::wstring Widen(const BoundString& text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text.CStr(), text.Length(), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.CStr(), text.Length(), &wide[0], n);
    return wide;
}

// A location flag: any number but 0 sets it ("1", "2"); empty text, "0" and words do not.
bool FlagIsSet(const BoundString& value) { return ReadDecimal(value) != 0; }

// The carried values of the shortcut step.
struct ShortcutFields {
    BoundString description, file, folder, parameter, icon_file;
    bool to_group = false, to_desktop = false, to_startup = false;
};

// Stores the sub-task's fields into the carried values; tells whether it had a non-empty
// Description and File of its own.
bool TakeFields(const SubTask& sub_task, ShortcutFields& f) {
    bool own_description = false;
    bool own_file = false;
    for (int i = 0; i < sub_task.FieldCount(); ++i) {
        const Field& field = sub_task.FieldAt(i);
        const BoundString& v = field.Value();
        switch (field.Code()) {
        case FieldCode::kDescription:
            f.description = v;
            own_description = !v.IsEmpty();
            break;
        case FieldCode::kFile:
            f.file = v;
            own_file = !v.IsEmpty();
            break;
        case FieldCode::kFolder:
            f.folder = v;
            break;
        case FieldCode::kParameter:
            f.parameter = v;
            break;
        case FieldCode::kIconFile:
            f.icon_file = v;
            break;
        case FieldCode::kIsToFileLinkGroup:
            f.to_group = FlagIsSet(v);
            break;
        case FieldCode::kIsToDesktop:
            f.to_desktop = FlagIsSet(v);
            break;
        case FieldCode::kIsToStartup:
            f.to_startup = FlagIsSet(v);
            break;
        default:
            break;
        }
    }
    return own_description && own_file;
}

}  // namespace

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
    BoundString folder = target.Left(target.ReverseFind('\\'));
    // A drive root keeps its backslash: "D:\" is a folder, "D:" is not.
    if (folder.Length() != 3) folder = folder.Left(folder.Length() - 1);
    return folder;
}

void CreateShortcut(const BoundString& description, const BoundString& target, const BoundString& arguments,
                    const BoundString& icon, FolderVariable location, const FolderContext& folders) {
    ComScope com;
    if (!com.Ok()) return;
    ComPtr<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                link.Receive())))
        return;
    if (!arguments.IsEmpty()) link->SetArguments(arguments.CStr());
    link->SetPath(target.CStr());
    link->SetWorkingDirectory(ShortcutWorkingFolder(target).CStr());
    link->SetDescription(description.CStr());
    link->SetShowCmd(SW_SHOW);
    if (!icon.IsEmpty()) link->SetIconLocation(icon.CStr(), 0);

    ComPtr<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.Receive()))) return;
    const BoundString path = ShortcutLinkPath(description, location, folders);
    if (path.IsEmpty()) return;
    // A save that fails (an invalid file name, a folder that is missing) is passed over.
    file->Save(Widen(path + ".Lnk").c_str(), TRUE);
}

bool RunShortcutStep(const InstallProject& project, const FolderContext& folders, const CancelCheck& cancel) {
    if (folders.program_folder.IsEmpty()) return true;
    const Task* task = project.FindTask(TaskIdOfIndex(TaskIndex::kShortcuts));
    if (!task) return true;
    ShortcutFields f;
    for (int i = 0; i < task->SubTaskCount(); ++i) {
        const SubTask& sub_task = task->SubTaskAt(i);
        if (sub_task.Type() != SubTaskType::kCreateShortcutMenu) continue;
        const bool complete = TakeFields(sub_task, f);
        // Carried on as the full target path: a later sub-task without a Folder builds on it.
        f.folder = ExpandFolderVariable(f.folder + "\\" + f.file, folders.install_folder);
        f.icon_file = ExpandFolderVariable(f.icon_file, folders.install_folder);
        if (complete) {
            const struct {
                bool wanted;
                FolderVariable location;
            } places[] = {{f.to_group, FolderVariable::kStartMenu},
                          {f.to_desktop, FolderVariable::kDesktopDirectory},
                          {f.to_startup, FolderVariable::kStartup}};
            for (const auto& place : places) {
                if (place.wanted)
                    CreateShortcut(f.description, f.folder, f.parameter, f.icon_file, place.location,
                                   folders);
            }
        }
        if (cancel && cancel()) return false;
    }
    return true;
}

}  // namespace tarv
