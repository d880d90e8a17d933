// SHA-256 digests of files on disk: the setup records those of the components it registered, the
// uninstaller compares them before it lets a component's own code unregister it.
#pragma once

#include <windows.h>

#include <string>

#include "text/bound_string.h"

namespace tarv {

// The digest of everything readable through `file` from its start, as 64 hexadecimal digits;
// false when a read fails.
bool HandleSha256(HANDLE file, std::string* hex);

// Opens the file for reading (others may read it too) and digests it; false when it cannot be
// opened or read.
bool FileSha256(const BoundString& path, std::string* hex);

}  // namespace tarv
