// Import of registry scripts (file-list entries of kind R) into the Windows registry: key lines
// and string values only.
#pragma once

#include "sys/registry_key.h"
#include "text/bound_string.h"

namespace tarv {

// Reads the file at `path` (binary, line by line) and writes what it describes: each key line
// opens its key under its root, creating missing levels one by one with write access, and each
// value line below it writes a REG_SZ value (its data and the terminating zero) into that key.
// Lines are classified by ParseRegistryScriptLine; value lines without an open key are skipped.
// Nothing is reported: a file that cannot be opened imports nothing, a value that cannot be
// written is passed over. Each key created and value written is announced to `observer` first; a
// change it refuses is not made.
void ImportRegistryFile(const BoundString& path, RegistryChangeObserver* observer = nullptr);

}  // namespace tarv
