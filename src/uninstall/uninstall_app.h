// The uninstaller's one pass: reads its command line and its texts, checks the uninstall log and
// the folder it lies in, asks, removes what the installation left (with a progress window, or
// silently with /S), says how it went and returns the exit code.
#pragma once

#include <functional>

#include "text/bound_string.h"

namespace tarv {

struct UninstallerParts {
    // Restarts Windows when files in use wait for it and the user agrees; tests replace it.
    std::function<void()> restart;
};

// `commandTail` is the command line after the program's name. Returns an exit code of
// program/exit_codes.h.
int RunUninstaller(const BoundString& commandTail, const UninstallerParts& parts);

// The name of the mutex that keeps a second uninstaller of the same log (a full, canonical path)
// away. It holds no backslash: a plain object name.
BoundString UninstallerMutexName(const BoundString& logPath);

}  // namespace tarv
