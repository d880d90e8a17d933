// Small questions and requests to the system: creating a folder with its missing parents, the
// drives an installation can go to with their free space, and the screen's resolution.
#pragma once

#include <cstdint>
#include <vector>

#include "text/bound_string.h"

namespace tarv {

// Creates the folder and every missing folder above it, outermost first (FolderChain: below a
// drive root such as C:\, or below \\server\share\ for a network path). Nothing is reported:
// existing folders are passed over, a folder that cannot be created too (and those below it then
// fail as well); the caller checks afterwards where it matters. A path shorter than four
// characters does nothing.
void CreateFolderChain(const BoundString& path);

struct FixedDrive {
    char letter = 0;       // upper case
    uint64_t freeMiB = 0;  // all free bytes of the drive (not only the caller's share) >> 20
};

// At most this many drives are listed.
inline constexpr int kMaxListedDrives = 25;

// The drives that can receive an installation, in the system's order: fixed and removable drives
// except drive A. Network, CD-ROM and RAM drives are left out. A drive whose free space cannot be
// read is still listed, with 0.
std::vector<FixedDrive> ListFixedDrives();

// The vertical resolution of the display in dots per inch (above 96 the wizard uses its large
// layout); 96 when the display cannot be asked.
int GetScreenDpi();

}  // namespace tarv
