// The texts of the install path page that need no window: the space the product needs, a drive's
// entry in the drive list, the product's own sub-folder (the folder tail) and the path written
// when the user picks a folder in the tree.
#pragma once

#include <cstdint>

#include "text/bound_string.h"

namespace tarv {

// A size in bytes as megabytes (bytes / 1048576): plain decimal, at most 16 significant digits,
// no trailing zeros, the point kept after a whole number, then cut (not rounded) two digits after
// the point. 671088640 gives "640.", 34132064 gives "32.55", 0 gives "0.".
BoundString MegabyteText(uint64_t bytes);
// Reads a byte count: leading blanks, then digits up to the first other character. An empty
// text, a sign or any other start gives 0; a count beyond 64 bits saturates.
uint64_t ReadByteCount(const BoundString& text);

// before + " " + size in megabytes + " MB " + after.
BoundString RequiredSpaceText(const BoundString& before, const BoundString& sizeInBytes,
                              const BoundString& after);
// before + letter + afterLetter + " " + free megabytes + " MB " + after ("Disk C: 1234 MB free space").
BoundString DriveEntryText(const BoundString& before, char letter, const BoundString& afterLetter,
                           uint64_t freeMiB, const BoundString& after);

struct FolderTail {
    BoundString tail;  // appended to a picked folder; may be empty
    bool underProgramFiles = false;
};

// The part of `initialPath` that follows the Program Files folder and its backslash, when the path
// lies in that folder (a byte comparison; the folder must end there or at a backslash, so
// "C:\Program Files2\X" is not under "C:\Program Files"); otherwise what follows the drive root
// (the first three bytes, C:\).
FolderTail FolderTailOf(const BoundString& initialPath, const BoundString& programFiles);

// The path the page writes when the tree's selection becomes `picked` (D: for a drive item, D:\Apps
// for a folder): a drive item under a Program Files tail gets that drive's Program Files folder, and
// the tail follows after a backslash. An empty tail adds nothing, so the picked folder stands alone
// (a drive item then gives its root, D:\).
BoundString PathForPickedFolder(const BoundString& picked, const FolderTail& tail,
                                const BoundString& programFiles);

}  // namespace tarv
