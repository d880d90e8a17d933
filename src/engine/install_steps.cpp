// The worker's real steps: the shortcut, post-copy and uninstall registration functions, each fed
// from the session.
#include "engine/install_worker.h"
#include "engine/post_copy.h"
#include "engine/shortcuts.h"
#include "engine/uninstall_registration.h"
#include "paths/folder_variables.h"

namespace tarv {

namespace {

// The install folder as "[InstallDir]" expands it (a drive root keeps its backslash).
BoundString InstallFolderOf(const SetupSession& session) {
    return session.Expand(FolderVariableName(FolderVariable::kInstallDir));
}

// The worker's transaction while it runs (none when the run keeps no journal).
InstallTransaction* ChangesOf(SetupSession& session) {
    return session.journal && session.transaction.IsActive() ? &session.transaction : nullptr;
}

FolderContext FoldersOf(SetupSession& session) {
    FolderContext folders{InstallFolderOf(session), session.programFolder};
    folders.log = session.log;
    folders.silent = session.silent;
    folders.changes = ChangesOf(session);
    folders.registered_components = &session.registeredComponents;
    return folders;
}

// What the uninstaller will find, in the run log.
void NoteUninstallRegistration(const SetupSession& session, const BoundString& installFolder) {
    const UninstallNames names = UninstallNamesOf(session.project, session.language, installFolder);
    // Only asks whether the path exists; the log is not opened or read, so the line written below
    // says nothing about its content.
    const DWORD attributes = GetFileAttributesA(names.logPath.CStr());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        LogLine(session.log, "no uninstall log");
        return;
    }
    LogLine(session.log, "uninstall log %s; uninstaller %s", names.logPath.CStr(),
            names.uninstallerPath.CStr());
}

}  // namespace

InstallSteps DefaultInstallSteps() {
    InstallSteps steps;
    steps.fonts = [](SetupSession& session, RegistryKey&, const CancelCheck& cancel) {
        return RunFontStep(session.project, FoldersOf(session), cancel);
    };
    steps.registry = [](SetupSession& session, RegistryKey& key, const CancelCheck& cancel) {
        return RunRegistryStep(session.project, key, cancel);
    };
    steps.components = [](SetupSession& session, RegistryKey&, const CancelCheck& cancel) {
        return RunComponentStep(session.project, FoldersOf(session), cancel);
    };
    steps.junkFiles = [](SetupSession& session, RegistryKey&, const CancelCheck& cancel) {
        return RunJunkFileStep(session.project, FoldersOf(session), cancel);
    };
    steps.shortcuts = [](SetupSession& session, RegistryKey&, const CancelCheck& cancel) {
        return RunShortcutStep(session.project, FoldersOf(session), cancel);
    };
    steps.checkUninstallerStamp = [](SetupSession& session, RegistryKey& key) {
        return CheckUninstallerStamp(key, session.productKeyPath);
    };
    steps.registerUninstallerFiles = [](SetupSession& session, RegistryKey& key) {
        RegisterUninstallerFiles(session.language, InstallFolderOf(session), key, session.productKeyPath,
                                 ChangesOf(session));
    };
    steps.registerUninstall = [](SetupSession& session, RegistryKey& key, const CancelCheck& cancel) {
        const FolderContext folders = FoldersOf(session);
        UninstallInputs inputs{session.project, session.language, folders.install_folder, session.programFolder,
                               session.productKeyPath};
        inputs.changes = folders.changes;
        inputs.registeredComponents = &session.registeredComponents;
        inputs.installedBytes = session.bytesInstalled;
        auto makeShortcut = [&folders](const BoundString& description, const BoundString& target,
                                       const BoundString& arguments) {
            CreateShortcut(description, target, arguments, "", FolderVariable::kStartMenu, folders);
        };
        const bool done = RegisterUninstall(inputs, key, makeShortcut, cancel);
        if (session.log != nullptr) NoteUninstallRegistration(session, folders.install_folder);
        return done;
    };
    return steps;
}

}  // namespace tarv
