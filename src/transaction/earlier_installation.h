// The installation of a product that is already on the computer, as the setup finds it before
// its first page: the product key's Path and Version, the uninstall log there, and what the
// product's version key registered (its program group, its uninstall shortcut, the digests of its
// log and components). The setup compares its version with its own; an upgrade, a repair, a
// move and an allowed downgrade all replace it, and after the commit its leftovers go.
#pragma once

#include <utility>
#include <vector>

#include "text/bound_string.h"
#include "transaction/journal_record.h"

namespace tarv {

struct EarlierInstallation {
    bool found = false;
    BoundString name;     // the ProjectName it was installed under
    BoundString version;  // its ProductVersion
    BoundString title;    // name + " " + version
    BoundString folder;   // its install folder (Path)
    BoundString logPath;  // its uninstall log: folder\TarvInstall <title>.xml
    bool logExists = false;
    // Its registration below product key\<name>\<version>, as it was before this setup ran.
    BoundString logDigest;      // UninstallLogSha256
    BoundString programFolder;  // ProgramFolder
    BoundString uninstallLink;  // UnInstallFileLink
    std::vector<std::pair<BoundString, BoundString>> components;  // RegisteredComponents: path, digest
    // Its entry in the list of installed programs (below the Uninstall key), when there is one.
    BoundString entryName;
};

// Reads the earlier installation of `projectName` from the registry (HKEY_LOCAL_MACHINE): nothing
// is created. Not found when the product key names no Path or no Version.
EarlierInstallation DetectEarlierInstallation(const BoundString& projectName);

// The uninstall log of an installation in `folder` (a drive root keeps its backslash) with the
// product title `title`.
BoundString UninstallLogPathOf(const BoundString& folder, const BoundString& title);

// The journal's records of it (kEarlier, then a kEarlierComponent per component); `logCopy` is the
// name of the log's copy in the journal folder, empty when there is none.
std::vector<JournalRecord> EarlierRecords(const EarlierInstallation& earlier, const BoundString& logCopy);
// Back from the records of a journal; `logCopy` receives the copy's name. Not found when the
// journal has no kEarlier record.
EarlierInstallation EarlierFromRecords(const std::vector<JournalRecord>& records, BoundString* logCopy);

}  // namespace tarv
