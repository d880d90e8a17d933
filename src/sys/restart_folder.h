// Folders for what moves at the next restart. The session manager moves or deletes a file by the
// path it was given, resolved at the restart through whatever links are there by then: a file
// scheduled from a folder that other users may change (an install folder below C:\) could be
// swapped for one of theirs, moved as SYSTEM. So the elevated programs first rename such a file,
// through its handle, into a folder of their own that only administrators may change, and
// schedule it from there.
#pragma once

#include "sys/owned_handle.h"
#include "text/bound_string.h"

namespace tarv {

struct RestartFolder {
    BoundString path;         // empty: none could be made
    BoundString parent;       // "[Windows Directory]\TarvInstall" on the Windows drive, else empty
    bool madeParent = false;  // that folder was made here
    OwnedHandle handle;       // held (no delete sharing) for renames into it
};

// A folder name nobody can guess before it is made: 16 hexadecimal digits from the system's
// generator where there is one.
BoundString UnguessableName();

// Makes `prefix` + UnguessableName() on the drive of `onDriveOf` (a rename stays on its drive):
// below the Windows folder's TarvInstall on the Windows drive, else in the drive's root; private
// (CreatePrivateFolder, never a folder that was there) and held open. False, with `folder->path`
// empty, when none can be made (the system's error is the thread's last error).
bool MakeRestartFolder(const BoundString& onDriveOf, const char* prefix, RestartFolder* folder);

}  // namespace tarv
