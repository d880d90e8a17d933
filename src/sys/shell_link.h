// Reading shell shortcuts (.lnk files): the setup's tests and the uninstaller, which checks that a
// shortcut still starts what the installation made it start before it deletes it.
#pragma once

#include <vector>

#include "text/bound_string.h"

namespace tarv {

// A NUL-ended UTF-16 copy of an ANSI text. A vector, not a std::wstring: the programs use no
// other wide string, and the library's wide string code would add some 35 KB to them.
std::vector<wchar_t> WidenText(const BoundString& text);

// The target and arguments of an existing .lnk file, read through the shell's link object (COM
// initialised for the call); false when the file is not a readable shortcut.
bool ReadShortcut(const BoundString& linkPath, BoundString* target, BoundString* arguments);

}  // namespace tarv
