// The registry names of a product's registration, which the setup writes and the uninstaller, the
// next setup and administrators' tools read: one definition each, so that the writer and the
// readers cannot drift apart. Every key lies below HKEY_LOCAL_MACHINE.
#pragma once

namespace tarv {

// The shared key of every product this runtime installs, in the setup's form (a leading
// backslash, as RegistryKey takes its paths) and in Win32's (kProductKey, without it).
inline constexpr char kProductKeyPath[] = "\\SOFTWARE\\TarvSoft\\TarvInstall";
inline constexpr const char* kProductKey = kProductKeyPath + 1;
// The parent of the entries in the system's list of installed programs, both forms.
inline constexpr char kUninstallListKeyPath[] = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr const char* kUninstallListKey = kUninstallListKeyPath + 1;

// Below the product key: the shared uninstaller's version.
inline constexpr char kLastVersionValue[] = "LastVersion";
// Below product key\<ProjectName>: the install folder and the version installed.
inline constexpr char kPathValue[] = "Path";
inline constexpr char kVersionValue[] = "Version";
// Below product key\<ProjectName>\<ProductVersion>: the program group, the uninstall shortcut, the
// digest of the uninstall log and a key of the registered components' digests.
inline constexpr char kProgramFolderValue[] = "ProgramFolder";
inline constexpr char kUninstallLinkValue[] = "UnInstallFileLink";
inline constexpr char kLogDigestValue[] = "UninstallLogSha256";
inline constexpr char kComponentDigestsKey[] = "RegisteredComponents";

// The values of a product's entry in the list of installed programs (Uninstall\<title>). The
// first two are the ones every uninstaller of this runtime reads; the others are for "Apps &
// features", package managers and software-distribution systems.
inline constexpr char kDisplayNameValue[] = "DisplayName";
inline constexpr char kUninstallStringValue[] = "UninstallString";
inline constexpr char kQuietUninstallStringValue[] = "QuietUninstallString";
inline constexpr char kDisplayVersionValue[] = "DisplayVersion";
inline constexpr char kPublisherValue[] = "Publisher";
inline constexpr char kInstallLocationValue[] = "InstallLocation";
inline constexpr char kInstallDateValue[] = "InstallDate";
inline constexpr char kEstimatedSizeValue[] = "EstimatedSize";
inline constexpr char kDisplayIconValue[] = "DisplayIcon";
inline constexpr char kNoModifyValue[] = "NoModify";
inline constexpr char kNoRepairValue[] = "NoRepair";
inline constexpr char kUrlInfoAboutValue[] = "URLInfoAbout";
inline constexpr char kHelpLinkValue[] = "HelpLink";

}  // namespace tarv
