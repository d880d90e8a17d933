// Folders that only administrators may change: where the elevated programs keep what they later
// act on (the install journal and its backups, the setup's own temp files), so that a user without
// those rights cannot put anything of his in its place between the moment it is written and the
// moment it is used.
#pragma once

#include "text/bound_string.h"

namespace tarv {

// The security descriptor of such a folder, as SDDL: protected (nothing inherited from the
// folder above), full access for SYSTEM and the Administrators group, inherited by everything
// created inside, and nothing for anyone else.
const char* PrivateFolderSddl();

// The same descriptor with full access for the user `userSid` (a SID as text, S-1-5-21-...) as
// well; an empty `userSid` gives PrivateFolderSddl() itself. For a program that runs without
// administrator rights, which would otherwise lock itself out of its own folder.
BoundString PrivateFolderSddlFor(const BoundString& userSid);

// The descriptor for a folder of this process: PrivateFolderSddl() when it runs with the rights
// of an administrator (the Administrators group is enabled in its token), else with this
// process's user added (PrivateFolderSddlFor).
BoundString PrivateFolderSddlForThisProcess();

// Whether this process runs with the Administrators group enabled in its token. False where the
// system cannot say (the Windows 9x family, NT 4).
bool RunsAsAdministrator();

// The user of this process's token as a SID text; empty where the system has none.
BoundString ThisProcessUserSid();

// Creates the folder (its parent must exist) with that descriptor (`sddl`, by default
// PrivateFolderSddl()). Where the system has no security descriptors (the Windows 9x family), a
// plain folder. False when it cannot be created, or when something is already at the path: a
// folder made by someone else is never taken over.
bool CreatePrivateFolder(const BoundString& path);
bool CreatePrivateFolder(const BoundString& path, const char* sddl);

}  // namespace tarv
