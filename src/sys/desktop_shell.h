// Starting a program or document with the rights of the user signed on at the desktop: the
// elevated setup asks the desktop's shell (Explorer, running with that user's normal rights) to
// open it, as installers commonly do for the programs of their finish page.
#pragma once

#include "text/bound_string.h"

namespace tarv {

// True when this process runs with an elevated token (user account control's full administrator
// token). False where there is no such thing (Windows 9x, NT before Vista) or it cannot be told.
bool ProcessIsElevated();

// Asks the desktop's shell window to open `file` (a full path) with `parameters` in `folder`
// (empty: none), showing it with `showMode`; it then runs with the shell's rights, not this
// process's. Through the shell's own automation: IShellWindows::FindWindowSW(SWC_DESKTOP), its
// top-level browser's active view, that view's IShellFolderViewDual and the
// IShellDispatch2::ShellExecute of its Application. False when any step fails (no desktop shell
// window, a shell without that automation, Windows 9x): nothing was started then.
bool OpenThroughDesktopShell(const BoundString& file, const BoundString& parameters, const BoundString& folder,
                             int showMode);

}  // namespace tarv
