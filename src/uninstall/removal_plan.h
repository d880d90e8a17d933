// The removal plan: what the uninstaller will try to remove, in the reverse order of the
// installation, and what it keeps and why. It is made from the uninstall log and from what the
// system says (folders, the product's registry values, the other products that share the
// uninstaller); every path in it has passed the safety rules. The remover carries it out and
// checks each item once more when it gets to it.
#pragma once

#include <windows.h>

#include <vector>

#include "sys/registration_names.h"
#include "text/bound_string.h"
#include "uninstall/uninstall_log.h"

namespace tarv {

// The phases, in the order they run; each has its own status line.
enum class RemovalPhase {
    kShortcuts,
    kComponents,
    kFonts,
    kFiles,
    kFolders,
    kRegistry,
    // The product's registration, the log, the install folder and the shared files: run without a
    // cancel check, so that until it begins a second run finds everything it needs, and once it
    // has begun nothing is left half-registered.
    kFinish,
    // An installation undone (the setup's rollback): every item, without a cancel check.
    kUndo,
};

enum class ActionKind {
    kKeep,                 // nothing is done; `why` says why (for the run log)
    kDeleteShortcut,       // `path`, only while its target is `expect` (and its arguments `expect2`
                           // when not empty)
    kUnregisterComponent,  // Regsvr32 /u /s `path`, only while its digest is `expect`
    kRemoveFont,           // `path` in the fonts folder, stamped `expect` (a time text); `flag`:
                           // it was added to the running system
    kDeleteFile,           // `path`
    kRemoveFolder,         // `path`, only when empty (or holding only files scheduled for removal)
    kDeleteValue,          // value `name` of `root`\`key`; `flag`: only while its data is `expect`
                           // (`type` REG_SZ or REG_DWORD)
    kRemoveKey,            // `root`\`key`, only when it holds nothing
    kDeleteEntry,          // the Uninstall entry `root`\`key` with its values (no subkeys)
    kDeleteSharedFile,     // `path`; scheduled for the restart when it is this program
    // Undoing an installation:
    kRestoreFile,          // the backup `expect` moved back to `path` (with its times and attributes)
    kRestoreValue,         // value `name` of `root`\`key` written back: `flag` it was there, of
                           // `type` with the bytes `expect`; not there: deleted
    kCreateKey,            // `root`\`key` made again (it was deleted)
    kRemoveFontResource,   // `path` taken out of the running system's fonts
    kRegisterComponent,    // Regsvr32 /s `path` (a component that was registered before)
    kCancelPendingMove,    // the move of `expect` to `path` at the next restart, taken back
};

struct RemovalAction {
    RemovalPhase phase = RemovalPhase::kFiles;
    ActionKind kind = ActionKind::kKeep;
    BoundString path;
    BoundString expect;
    BoundString expect2;
    HKEY root = nullptr;
    BoundString key;   // without a leading backslash
    BoundString name;  // a value name
    DWORD type = REG_SZ;
    bool flag = false;
    BoundString why;  // kKeep: the reason
};

// What the plan needs from the system besides the log.
struct PlanContext {
    BoundString installFolder;  // the folder that holds the log
    // The log's digest matched the one recorded at installation: its registry entries, fonts
    // and components may be acted on. Otherwise only what the product's own folder holds, and
    // what the product's own registration names, is removed.
    bool trusted = false;

    // System folders.
    BoundString windowsFolder, systemFolder, fontsFolder, commonPrograms, userPrograms, desktop, startup;
    // The folders that are never removed (ProtectedFolders).
    std::vector<BoundString> protectedFolders;
    // The uninstaller as the setup names it: "[Windows Directory]\Tarv-UnInstall.exe".
    BoundString uninstallerPath;

    // From product key\<ProjectName>\<ProductVersion> and product key\<ProjectName>.
    BoundString versionKey;     // "SOFTWARE\TarvSoft\TarvInstall\<name>\<version>"
    BoundString nameKey;        // "SOFTWARE\TarvSoft\TarvInstall\<name>"
    BoundString programGroup;   // ProgramFolder: the group's full path, empty for none
    BoundString uninstallLink;  // UnInstallFileLink
    std::vector<std::pair<BoundString, BoundString>> componentDigests;  // path, digest
    // Path names another folder that still holds this product's log: the product key belongs to
    // that installation and stays, and so do the registry entries, fonts and component
    // registrations that both installations share.
    bool productKeyIsAnothers = false;
    // The Uninstall entry of the product's title, when its UninstallString names this log.
    BoundString entryKey;  // "SOFTWARE\Microsoft\...\Uninstall\<title>", empty when not ours

    // Other installed products still use the shared uninstaller and its language files.
    bool sharedFilesInUse = false;
    // Files that other products' logs install into the fonts folder (full paths), and the
    // registry values their projects write: both stay while another product has them too.
    std::vector<BoundString> fontsOfOthers;
    std::vector<struct RegistryValueRef> valuesOfOthers;
    // The language section files to remove with the last product, and the running program.
    std::vector<BoundString> languageFiles;
    BoundString languageFolder;  // "[System Directory]\TarvInstall"
};

using RemovalPlan = std::vector<RemovalAction>;

// A registry value that a project writes: what the registry task's operations write (and record,
// for registry scripts), read with the setup's rules for the root.
struct RegistryValueRef {
    HKEY root = nullptr;
    BoundString key;  // without a leading backslash
    BoundString name;
};
std::vector<RegistryValueRef> RegistryValuesOf(const InstallProject& project);
// Every value a project's installation writes, whether its uninstallation takes it back or not:
// the registry task's values and those of the user information page.
std::vector<RegistryValueRef> ValuesWrittenBy(const InstallProject& project);

// Expands a folder variable path with the log's folder as "[InstallDir]".
BoundString ExpandForRemoval(const BoundString& path, const PlanContext& context);

RemovalPlan MakeRemovalPlan(const UninstallLog& log, const PlanContext& context);

}  // namespace tarv
