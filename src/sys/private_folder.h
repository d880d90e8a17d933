// Folders that only administrators may change: where the elevated programs keep what they later
// act on (the install journal and its backups), so that a user without those rights cannot put
// anything of his in its place between the moment it is written and the moment it is used.
#pragma once

#include "text/bound_string.h"

namespace tarv {

// The security descriptor of such a folder, as SDDL: protected (nothing inherited from the
// folder above), full access for SYSTEM and the Administrators group, inherited by everything
// created inside, and nothing for anyone else.
const char* PrivateFolderSddl();

// Creates the folder (its parent must exist) with that descriptor. Where the system has no
// security descriptors (the Windows 9x family), a plain folder. False when it cannot be created,
// or when something is already at the path: a folder made by someone else is never taken over.
bool CreatePrivateFolder(const BoundString& path);

}  // namespace tarv
