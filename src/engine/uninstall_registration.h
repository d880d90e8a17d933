// Uninstall registration: what the setup leaves behind for the shared uninstaller
// "Tarv-UnInstall.exe" (Windows folder): its language texts, the uninstall log (the install project
// saved in the install folder), the product's entry in the system's list of installed programs, the
// product's own registry values and a shortcut to the uninstaller in the program group.
//
// The install worker calls, on its own thread:
//   - for the file-list line of kind U: CheckUninstallerStamp before extracting it (true: skip the
//     line, a newer uninstaller stays), RegisterUninstallerFiles after extracting it (also when the
//     write failed and the user chose to go on);
//   - after the shortcut step: RegisterUninstall.
// Nothing here reports a failure: a key or file that cannot be written is passed over and the
// installation ends with success (the uninstall registration is not worth stopping an install for).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/step_context.h"
#include "project/install_project.h"
#include "sys/registration_names.h"
#include "sys/registry_key.h"
#include "text/bound_string.h"
#include "text/language_table.h"

namespace tarv {

class InstallTransaction;

// The version of the shared uninstaller that this setup carries, as stored in LastVersion.
inline const char kUninstallerVersion[] = "4.9";
// Below product key\<ProjectName>\<ProductVersion>, where only administrators can write: the
// SHA-256 of the uninstall log as written, and one value per component registered through
// Regsvr32 (its path) holding the SHA-256 of its file. The log lies in the install folder, which
// other users may be able to change; the uninstaller trusts the log, and lets a component's code
// unregister it, only while these match (kLogDigestValue, kComponentDigestsKey).

// Makes the uninstall shortcut in the program group: `description` names the .Lnk file, `target`
// is the uninstaller, `arguments` the uninstall log path, no icon. DefaultInstallSteps wires it to
// CreateShortcut(description, target, arguments, "", FolderVariable::kStartMenu, folders).
using GroupShortcutMaker = std::function<void(const BoundString& description, const BoundString& target,
                                              const BoundString& arguments)>;

// What RegisterUninstall reads from the running setup. The project is not const: its output path is
// pointed at the uninstall log before it is saved.
struct UninstallInputs {
    InstallProject& project;
    const LanguageTable& language;  // ProjectName already set to name + " " + version at start-up
    BoundString installFolder;      // the install folder value, a drive root with its backslash
    BoundString programFolder;      // the program group's expanded path + "\", empty for no group
    BoundString productKeyPath = kProductKeyPath;
    // The run's transaction: a log that is there already is kept before it is written over.
    InstallTransaction* changes = nullptr;
    // The components registered through Regsvr32, with the digests of their files as they were
    // registered (RunComponentStep); none: no component digests are recorded.
    const std::vector<std::pair<BoundString, BoundString>>* registeredComponents = nullptr;
    // For the Uninstall entry: the bytes this run installed into the product's folders
    // (EstimatedSize), and the day (InstallDate, YYYYMMDD; empty: today by the local clock).
    int64_t installedBytes = 0;
    BoundString installDate = BoundString();
};

// The names derived from the product; the worker and the tests share them.
struct UninstallNames {
    BoundString title;            // the product title: the ProjectName text of the message table
    BoundString description;      // UnInstallDesc text + title: the shortcut's name
    BoundString logPath;          // [InstallDir]\TarvInstall <title>.xml
    BoundString uninstallerPath;  // [Windows Directory]\Tarv-UnInstall.exe
};
// When the message table has no ProjectName text, the title is the project's ProjectName and
// ProductVersion fields joined by a blank, as start-up would have set it: an empty title would
// put the Uninstall entry's values on the list's parent key.
UninstallNames UninstallNamesOf(const InstallProject& project, const LanguageTable& language,
                                const BoundString& installFolder);

// The numeric value of a LastVersion text, read as a decimal floating-point literal: leading
// blanks, a sign, digits with a fraction and an exponent, up to the first other character; 0 when
// there is no number ("4.10" is 4.1, "abc" 0).
double UninstallerStampValue(const BoundString& text);

// True when LastVersion under the product key holds a number above 4.9: a newer uninstaller is
// installed, and the U line is to be skipped. Opens the key (creating it) and closes it again.
bool CheckUninstallerStamp(RegistryKey& key, const BoundString& productKeyPath = kProductKeyPath);

// Creates "[System Directory]\TarvInstall", saves the language section in use there as
// "<language code>.ini" and stamps LastVersion "4.9" under the product key (the key is closed
// afterwards). With `changes`, the folder and the file are recorded in the run's journal first.
void RegisterUninstallerFiles(const LanguageTable& language, const BoundString& installFolder,
                              RegistryKey& key, const BoundString& productKeyPath = kProductKeyPath,
                              InstallTransaction* changes = nullptr);

// The uninstall log of a project: the project itself, but that a solid setup's file list becomes
// a FileList (every uninstaller reads that one; its numbers are then places in the unpacked space)
// and its stream table, of no use without the payload, is left out.
InstallProject UninstallLogOf(const InstallProject& project);

// Reads CreateUnInstall1 (the Uninstall entry) and CreateUnInstall2 (the uninstall shortcut) of
// task 2410; either asks for the uninstall log. Then:
//   1. saves the project to the uninstall log path (either flag);
//   2. runs the worker's cancel check `cancel` (true: the user chose to abort); an abort returns
//      false at once, with the log written and no registry values (the worker then aborts);
//   3. CreateUnInstall1: Uninstall\<title>: DisplayName = title, UninstallString = uninstaller path,
//      a blank and the log path, unquoted (the uninstaller splits it that way); then
//      QuietUninstallString (the uninstaller quoted, /S, the log path), DisplayVersion, Publisher
//      (CompanyDesc, when not empty), InstallLocation, InstallDate, EstimatedSize (a DWORD, KB),
//      DisplayIcon (AppFileIcon expanded, when not empty), NoModify and NoRepair (DWORD 1), and
//      URLInfoAbout and HelpLink when the project gives them;
//   4. product key\<ProjectName>\<ProductVersion>: ProgramFolder = the program folder without its
//      trailing backslash; with CreateUnInstall2 also UnInstallFileLink = program folder +
//      description + ".lnk" after `makeShortcut`, or "" (and no shortcut) without a program group;
//      when the log was written, its digest and those of the registered components (above);
//   5. product key\<ProjectName>: Path = the install folder (a drive root keeps its backslash) and
//      Version = ProductVersion.
// Returns true when it ran to its end. The key is closed afterwards.
bool RegisterUninstall(const UninstallInputs& inputs, RegistryKey& key,
                       const GroupShortcutMaker& makeShortcut, const CancelCheck& cancel);

}  // namespace tarv
