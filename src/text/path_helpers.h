// Path pieces of backslash paths, found with the double-byte-aware search of BoundString.
#pragma once

#include <vector>

#include "text/bound_string.h"

namespace tarv {

// The folder part with its trailing backslash (everything up to the last "\"); empty if none.
BoundString FolderPart(const BoundString& path);
// The file name: everything after the last "\" (the whole path when there is none).
BoundString FileNamePart(const BoundString& path);
// The extension: everything after the last "." (empty when there is none).
BoundString ExtensionPart(const BoundString& path);

// Sorts ascending, ignoring the case of a-z, by passes of adjacent exchanges until a pass
// exchanges nothing (stable: equal names keep their order).
void SortCaseInsensitive(std::vector<BoundString>& names);

}  // namespace tarv
