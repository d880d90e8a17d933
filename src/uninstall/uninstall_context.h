// What the uninstaller learns from the system around an uninstall log: the system's folders, the
// product's registration (its keys, the Uninstall entry that names this log, the digests recorded
// at installation), and the other products that share the uninstaller and its language files.
#pragma once

#include <vector>

#include "text/bound_string.h"
#include "uninstall/removal_plan.h"
#include "uninstall/uninstall_log.h"

namespace tarv {

// The folders that an install folder may never be, nor hold: the Windows and system folders,
// Program Files, the profiles and their folder, the Start menu, the desktop and the like.
std::vector<BoundString> ProtectedFolders();

// The folder of the language section files: "[System Directory]\TarvInstall".
BoundString LanguageFolder();

// A full path with every component in its long form and the letter case on disk, so that paths
// compare as the file system sees them ("C:\PROGRA~1" is "C:\Program Files"). A path that does
// not exist keeps the parts that do not.
BoundString CanonicalPath(const BoundString& path);

// The log that an Uninstall entry's command line names, if that line starts `uninstallerPath`;
// empty otherwise.
BoundString LogOfUninstallString(const BoundString& uninstallString, const BoundString& uninstallerPath);

// The Uninstall entries (key names below the Uninstall list) whose command line runs
// `uninstallerPath` on `logPath`.
std::vector<BoundString> EntriesNamingLog(const BoundString& logPath, const BoundString& uninstallerPath);

// The product's registration under the product key for this log, found by its key names and
// never by the log's own name and version texts: `nameKey`, `versionKey` and `trusted` of `c`.
// The one whose recorded digest is this log's (trusted); for a changed log, the only one of the
// log's title whose Path is `installFolder`; otherwise none (both keys empty).
void FindRegistration(const UninstallLog& log, const BoundString& installFolder, PlanContext* c);

// Everything the plan needs besides the log; `log` must be readable. `protectedFolders` as
// ProtectedFolders gives them. The log `notOther` (a full path, or empty) is not read for what
// other products claim: the removal of an earlier version weighs the new one's log itself.
PlanContext ReadPlanContext(const UninstallLog& log, const BoundString& installFolder,
                            std::vector<BoundString> protectedFolders,
                            const BoundString& notOther = BoundString());

}  // namespace tarv
