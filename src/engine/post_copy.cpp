// Fonts, registry operations, component registration and junk files after the file copy.
#include "engine/post_copy.h"

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "paths/folder_variables.h"
#include "project/project_ids.h"
#include "sys/file_digest.h"
#include "sys/owned_handle.h"
#include "sys/process_launch.h"
#include "sys/registry_operations.h"
#include "transaction/install_transaction.h"

namespace tarv {
namespace {

// Returned by value, so a range-for over the call keeps the list alive for the whole loop.
BoundStringList FileValuesOf(const InstallProject& project, TaskIndex task) {
    BoundStringList values;
    project.GetFieldValues(TaskIdOfIndex(task), SubTaskType::kGetValue, FieldCode::kFile, values);
    return values;
}

// An unset check counts as "go on", so a step called without one runs to its end.
bool Cancelled(const CancelCheck& cancel) { return cancel && cancel(); }

// Puts the key's root back to HKEY_LOCAL_MACHINE however the registry step ends.
class RootRestore {
public:
    explicit RootRestore(RegistryKey& key) : key_(key) {}
    // Registry sub-tasks can leave another root selected, and the worker uses the same key
    // afterwards for the uninstall registration. Doing this in the destructor covers the normal
    // end, a cancel and a project without the task.
    ~RootRestore() { key_.SetRoot(HKEY_LOCAL_MACHINE); }
    RootRestore(const RootRestore&) = delete;
    RootRestore& operator=(const RootRestore&) = delete;

private:
    // Held by reference, so the key has to outlive this guard.
    RegistryKey& key_;
};

// "<what>: exit code N" for a program that ran, a failure line for one that could not start.
void NoteProgramEnd(const FolderContext& folders, const char* what, const BoundString& path, const char* how,
                    uint32_t exitCode) {
    if (folders.log == nullptr) return;
    // This one value marks a failed start; other exit codes, nonzero ones included, are logged as
    // a plain result and not as a failure.
    if (exitCode == kRunFailedExitCode) {
        LogFailure(folders.log, GetLastError(), "%s%s%s: the program could not be started", what, path.CStr(),
                   how);
    } else {
        LogLine(folders.log, "%s%s%s: exit code %u", what, path.CStr(), how, exitCode);
    }
}

}  // namespace

bool RunFontStep(const InstallProject& project, const FolderContext& folders, const CancelCheck& cancel) {
    for (const BoundString& item : FileValuesOf(project, TaskIndex::kFonts)) {
        const BoundString path = ExpandFolderVariable(item, folders.install_folder);
        if (folders.changes != nullptr && !folders.changes->BeforeFontAdd(path)) return false;
        if (AddFontResourceA(path.CStr()) > 0) {
            LogLine(folders.log, "font %s added", path.CStr());
        } else {
            LogFailure(folders.log, GetLastError(), "font %s could not be added", path.CStr());
        }
        if (Cancelled(cancel)) return false;
    }
    return true;
}

bool RunRegistryStep(const InstallProject& project, RegistryKey& key, const CancelCheck& cancel) {
    // Declared before the task lookup so that the early return below restores the root too.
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

BoundString Regsvr32Path() {
    return ExpandFolderVariable(FolderVariableName(FolderVariable::kSystemDirectory), BoundString()) +
           "\\Regsvr32.exe";
}

BoundString RegistrationArguments(const BoundString& component_path) { return "\"" + component_path + "\" /s"; }

BoundString RegistrationCommandLine(const BoundString& component_path) {
    return ProgramCommandLine(Regsvr32Path(), RegistrationArguments(component_path));
}

bool RunComponentStep(const InstallProject& project, const FolderContext& folders,
                      const CancelCheck& cancel) {
    for (const BoundString& item : FileValuesOf(project, TaskIndex::kComponentRegistration)) {
        const BoundString path = ExpandFolderVariable(item, folders.install_folder);
        const ComponentAction action = ComponentActionOf(item);
        // Held from its digest until Regsvr32 has ended: readers only, no writer, no delete or rename.
        const OwnedHandle held(action == ComponentAction::kRegister
                                   ? CreateFileA(path.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr)
                                   : INVALID_HANDLE_VALUE);
        std::string digest;
        if (held.IsOpen() && !HandleSha256(held.Get(), &digest)) digest.clear();
        if (action == ComponentAction::kRegister && digest.empty())
            LogFailure(folders.log, GetLastError(),
                       "component %s could not be held and digested: no digest is recorded for it", path.CStr());
        if (folders.changes != nullptr && !(action == ComponentAction::kRegister
                                                ? folders.changes->BeforeRegister(path, digest)
                                                : folders.changes->BeforeRun(path)))
            return false;
        switch (action) {
        case ComponentAction::kRegister:
            NoteProgramEnd(folders, "component ", path, " registered by Regsvr32",
                           RunAndWait(Regsvr32Path(), RegistrationArguments(path), SW_SHOW, !folders.silent));
            if (!digest.empty() && folders.registered_components != nullptr)
                folders.registered_components->emplace_back(path, BoundString(digest));
            break;
        case ComponentAction::kRun:
            NoteProgramEnd(folders, "component program ", path, " ran",
                           RunProgramAndWait(path, SW_SHOW, !folders.silent));
            break;
        case ComponentAction::kOpen: {
            const HINSTANCE opened = ShellExecuteA(nullptr, nullptr, path.CStr(), nullptr, nullptr, SW_SHOW);
            if (reinterpret_cast<INT_PTR>(opened) > 32) {
                LogLine(folders.log, "component %s opened", path.CStr());
            } else {
                LogFailure(folders.log, GetLastError(), "component %s could not be opened", path.CStr());
            }
            // Only here: a registration or a program run already blocked until it ended.
            if (Cancelled(cancel)) return false;
            break;
        }
        }
    }
    return true;
}

bool RunJunkFileStep(const InstallProject& project, const FolderContext& folders, const CancelCheck& cancel) {
    for (const BoundString& item : FileValuesOf(project, TaskIndex::kJunkFiles)) {
        const BoundString path = ExpandFolderVariable(item, folders.install_folder);
        // With a journal the file is kept as a backup until the commit.
        const DWORD error = folders.changes != nullptr ? folders.changes->DeleteJunkFile(path)
                            : DeleteFileA(path.CStr())  ? ERROR_SUCCESS
                                                        : GetLastError();
        if (folders.changes != nullptr && folders.changes->Broken()) return false;
        if (error == ERROR_SUCCESS) {
            LogLine(folders.log, "junk file %s deleted", path.CStr());
        } else if (folders.log != nullptr) {
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                LogLine(folders.log, "junk file %s was not there", path.CStr());
            } else {
                LogFailure(folders.log, error, "junk file %s could not be deleted", path.CStr());
            }
        }
        if (Cancelled(cancel)) return false;
    }
    return true;
}

}  // namespace tarv
