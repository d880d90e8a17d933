// The rules for a chosen install folder, shared by the wizard (leaving the install path page for
// the progress page) and the command line (/D=).
#pragma once

#include "text/bound_string.h"

namespace tarv {

class InstallTransaction;

// The longest install folder the setup takes, in bytes (the page's edit box holds no more).
inline constexpr int kMaxInstallFolderBytes = 299;

// The folder as it is stored: a path of 3 to 299 bytes, with a trailing backslash dropped when the
// path is longer than 4 bytes (D:\ keeps it, D:\Games\ becomes D:\Games). Empty when the length
// is refused.
BoundString TrimInstallFolder(const BoundString& path);

// Creates the folder with its missing parents (each recorded in `changes` first, when given) and
// makes it the process's current directory; false when it cannot be (folders created on the way
// stay, for the transaction to undo).
bool UseInstallFolder(const BoundString& path, InstallTransaction* changes = nullptr);

// A full path: a drive letter, ":" and "\", or a network path "\\server\share". What /D= must
// give, since a relative folder would depend on where the setup was started from.
bool IsFullFolderPath(const BoundString& path);

}  // namespace tarv
