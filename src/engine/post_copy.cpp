// Fonts, registry operations, component registration and junk files after the file copy.
#include "engine/post_copy.h"

#include <windows.h>

#include <shellapi.h>

#include "paths/folder_variables.h"
#include "project/project_ids.h"
#include "sys/process_launch.h"
#include "sys/registry_operations.h"

namespace tarv {
namespace {

BoundStringList FileValuesOf(const InstallProject& project, TaskIndex task) {
    BoundStringList values;
    project.GetFieldValues(TaskIdOfIndex(task), SubTaskType::kGetValue, FieldCode::kFile, values);
    return values;
}

bool Cancelled(const CancelCheck& cancel) { return cancel && cancel(); }

// Puts the key's root back to HKEY_LOCAL_MACHINE however the registry step ends.
class RootRestore {
public:
    explicit RootRestore(RegistryKey& key) : key_(key) {}
    ~RootRestore() { key_.SetRoot(HKEY_LOCAL_MACHINE); }
    RootRestore(const RootRestore&) = delete;
    RootRestore& operator=(const RootRestore&) = delete;

private:
    RegistryKey& key_;
};

}  // namespace

bool RunFontStep(const InstallProject& project, const FolderContext& folders, const CancelCheck& cancel) {
    for (const BoundString& item : FileValuesOf(project, TaskIndex::kFonts)) {
        AddFontResourceA(ExpandFolderVariable(item, folders.install_folder).CStr());
        if (Cancelled(cancel)) return false;
    }
    return true;
}

bool RunRegistryStep(const InstallProject& project, RegistryKey& key, const CancelCheck& cancel) {
    RootRestore restore(key);
    const Task* task = project.FindTask(TaskIdOfIndex(TaskIndex::kRegistryOperations));
    if (!task) return true;
    for (int i = 0; i < task->SubTaskCount(); ++i) {
        const SubTask& sub_task = task->SubTaskAt(i);
        if (sub_task.Type() == SubTaskType::kRegistry) RunRegistrySubTask(key, sub_task, BoundString());
        if (Cancelled(cancel)) return false;
    }
    return true;
}

ComponentAction ComponentActionOf(const BoundString& item) {
    const int dot = item.ReverseFind('.');
    // Without a dot the whole item but its first character stands for the extension, so only a
    // four-character name such as "xexe" matches.
    const BoundString extension = (dot > 0 ? item.Mid(dot + 1) : item.Mid(2)).Upper();
    if (extension == "OCX" || extension == "DLL") return ComponentAction::kRegister;
    if (extension == "EXE") return ComponentAction::kRun;
    return ComponentAction::kOpen;
}

BoundString RegistrationCommandLine(const BoundString& component_path) {
    const BoundString system_folder =
        ExpandFolderVariable(FolderVariableName(FolderVariable::kSystemDirectory), BoundString());
    return system_folder + "\\Regsvr32.exe \"" + component_path + "\" /s";
}

bool RunComponentStep(const InstallProject& project, const FolderContext& folders,
                      const CancelCheck& cancel) {
    for (const BoundString& item : FileValuesOf(project, TaskIndex::kComponentRegistration)) {
        const BoundString path = ExpandFolderVariable(item, folders.install_folder);
        switch (ComponentActionOf(item)) {
        case ComponentAction::kRegister:
            RunAndWait(RegistrationCommandLine(path), SW_SHOW);
            break;
        case ComponentAction::kRun:
            RunProgramAndWait(path, SW_SHOW);
            break;
        case ComponentAction::kOpen:
            ShellExecuteA(nullptr, nullptr, path.CStr(), nullptr, nullptr, SW_SHOW);
            // Only here: a registration or a program run already blocked until it ended.
            if (Cancelled(cancel)) return false;
            break;
        }
    }
    return true;
}

bool RunJunkFileStep(const InstallProject& project, const FolderContext& folders, const CancelCheck& cancel) {
    for (const BoundString& item : FileValuesOf(project, TaskIndex::kJunkFiles)) {
        DeleteFileA(ExpandFolderVariable(item, folders.install_folder).CStr());
        if (Cancelled(cancel)) return false;
    }
    return true;
}

}  // namespace tarv
