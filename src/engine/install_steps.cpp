// The worker's real steps: the shortcut, post-copy and uninstall registration functions, each fed
// from the session.
#include "engine/install_worker.h"
#include "engine/post_copy.h"
#include "engine/shortcuts.h"
#include "engine/uninstall_registration.h"

namespace tarv {

namespace {

// The install folder as "[InstallDir]" expands it (a drive root keeps its backslash).
BoundString InstallFolderOf(const SetupSession& session) { return session.Expand("[InstallDir]"); }

FolderContext FoldersOf(const SetupSession& session) {
    return {InstallFolderOf(session), session.programFolder};
}

}  // namespace

InstallSteps DefaultInstallSteps() {
    InstallSteps steps;
    steps.fonts = [](SetupSession& session, RegistryKey&, const WorkerCancelCheck& cancel) {
        return RunFontStep(session.project, FoldersOf(session), cancel);
    };
    steps.registry = [](SetupSession& session, RegistryKey& key, const WorkerCancelCheck& cancel) {
        return RunRegistryStep(session.project, key, cancel);
    };
    steps.components = [](SetupSession& session, RegistryKey&, const WorkerCancelCheck& cancel) {
        return RunComponentStep(session.project, FoldersOf(session), cancel);
    };
    steps.junkFiles = [](SetupSession& session, RegistryKey&, const WorkerCancelCheck& cancel) {
        return RunJunkFileStep(session.project, FoldersOf(session), cancel);
    };
    steps.shortcuts = [](SetupSession& session, RegistryKey&, const WorkerCancelCheck& cancel) {
        return RunShortcutStep(session.project, FoldersOf(session), cancel);
    };
    steps.checkUninstallerStamp = [](SetupSession& session, RegistryKey& key) {
        return CheckUninstallerStamp(key, session.productKeyPath);
    };
    steps.registerUninstallerFiles = [](SetupSession& session, RegistryKey& key) {
        RegisterUninstallerFiles(session.language, InstallFolderOf(session), key, session.productKeyPath);
    };
    steps.registerUninstall = [](SetupSession& session, RegistryKey& key, const WorkerCancelCheck& cancel) {
        const FolderContext folders = FoldersOf(session);
        const UninstallInputs inputs{session.project, session.language, folders.install_folder,
                                     session.programFolder, session.productKeyPath};
        auto makeShortcut = [&folders](const BoundString& description, const BoundString& target,
                                       const BoundString& arguments) {
            CreateShortcut(description, target, arguments, "", FolderVariable::kStartMenu, folders);
        };
        return RegisterUninstall(inputs, key, makeShortcut, cancel);
    };
    return steps;
}

}  // namespace tarv
