// Reaching a file or folder only where the removal plan says it is. The uninstaller and the undoing
// run as administrator on paths below folders that other users may change (a product installed to
// C:\Games): a folder on the way renamed and replaced by a link (a junction, a symbolic link, a
// mount point) would lead a removal elsewhere. So an item is opened without following a link at
// its end and, with that handle held, its final path (which a link anywhere on the way changes)
// must be the planned one, or, where the system cannot tell the final path, no folder from the
// drive root down to it may be a link; or it is opened by its name alone relative to a held handle
// of its folder that was checked so (OpenPlainIn). What is done to the item is then done through
// its handle, never again by its path.
#pragma once

#include <windows.h>

#include "sys/owned_handle.h"
#include "text/bound_string.h"

namespace tarv {

enum class PathState {
    kPlain,     // opened, and no link anywhere on the way
    kGone,      // nothing there (nor a link on the way)
    kLink,      // a link on the way, or in the item's place
    kNoAccess,  // there, but it cannot be opened (in use, denied): `error` says why
};

struct PlainItem {
    OwnedHandle handle;
    DWORD attributes = 0;  // the item's own attributes
    DWORD error = 0;       // kGone, kNoAccess: the Windows error
    BoundString link;      // kLink: the folder or item that is a link
    BoundString reached;   // kLink found by the handle's final path: where the path really led
};

// False on the Windows 9x family: no links, no handles to folders; paths are used as they are.
bool SystemHasLinks();

// Opens `path` (a plain full path, a file or a folder: `item->attributes` tells which) for
// `access` with `share`, and checks it as above. The item's handle stays in `item` for what comes
// next.
PathState OpenPlain(const BoundString& path, DWORD access, DWORD share, PlainItem* item);

// Whether OpenPlainIn can work here (NtCreateFile found; never on the Windows 9x family).
bool CanOpenInFolder();

// Opens the file `path` through `folder`, a handle to its own folder that OpenPlain checked and that
// is held without delete sharing (so that the folder can be neither renamed nor replaced while it
// is held): by the file's name alone relative to that handle, which no link above the folder can
// lead elsewhere, without following a link at its end, for deletion (DELETE, FILE_READ_ATTRIBUTES,
// FILE_WRITE_ATTRIBUTES, all sharing). With the handle held, the item must be no reparse point.
// kPlain, kGone (not in the folder), kLink (the item is one); anything else (a folder in its place,
// in use, denied) is kNoAccess, which the caller takes the long way, by OpenPlain.
PathState OpenPlainIn(HANDLE folder, const BoundString& path, PlainItem* item);

// Through a handle opened with DELETE: marks the item for deletion (it goes when the handle is
// closed; a folder only when empty). 0, or the Windows error.
DWORD DeleteThrough(HANDLE item);
// Through a handle opened with FILE_WRITE_ATTRIBUTES: sets the item's attributes.
DWORD SetAttributesThrough(HANDLE item, DWORD attributes);
// Through a handle opened with DELETE: renames the item to `name` in the folder held by `folder`
// (on the same drive). 0, or the Windows error (ERROR_NOT_SAME_DEVICE across drives).
DWORD RenameThrough(HANDLE item, HANDLE folder, const BoundString& name, bool replace);

}  // namespace tarv
