// The uninstaller's safety rules on paths and registry keys. The uninstaller runs as administrator
// and reads a log that may lie in a folder where other users can write, so nothing it removes may
// be chosen by the log alone: every path must stay inside the folders the product owns, and some
// folders and keys are never removed whatever the log says. Texts compare without regard to the
// case of a-z, double-byte characters byte for byte.
#pragma once

#include <vector>

#include "text/bound_string.h"

namespace tarv {

// A full path: "X:\..." or "\\server\share\...", without "/", "*", "?", a colon past the drive, a
// "\\?\" or "\\.\" device prefix, or any empty, "." or ".." component. Nothing else is touched.
bool IsPlainFullPath(const BoundString& path);

// The path's root: "X:\" or "\\server\share\"; empty when the path is not a plain full path.
BoundString PathRoot(const BoundString& path);

// True when `path` lies below `folder` (not equal to it); both plain full paths.
bool IsInsideFolder(const BoundString& path, const BoundString& folder);
// True when both name the same path (case ignored; a trailing backslash is not significant).
bool IsSameFolder(const BoundString& a, const BoundString& b);

// The folder part of a path without the trailing backslash ("C:\a\b.txt" gives "C:\a"); a root
// keeps its backslash; empty when there is no backslash.
BoundString ParentFolder(const BoundString& path);

// Why the uninstaller must not work in `installFolder` at all, or empty when it may: not a plain
// full path, a drive or share root, or one of `protectedFolders` (the Windows and system folders,
// Program Files, the profiles, the Start menu, ...) or a folder that holds one of them.
BoundString RefusalOf(const BoundString& installFolder, const std::vector<BoundString>& protectedFolders);

// The registry roots the project can name.
enum class RegistryRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig };

// True for keys that are never deleted, whatever they hold: every key one level below a root
// other than HKEY_CLASSES_ROOT, the system's own keys (SOFTWARE\Microsoft and the like, the
// Windows "CurrentVersion" keys with Run, Uninstall, App Paths, Shell Folders, Fonts, ...),
// SOFTWARE\Classes and its CLSID, Interface, TypeLib and AppID keys, and our own product key
// "SOFTWARE\TarvSoft\TarvInstall". `keyPath` is without a leading backslash; case is ignored.
bool IsWellKnownKey(RegistryRoot root, const BoundString& keyPath);

}  // namespace tarv
