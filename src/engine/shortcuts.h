// Shell shortcuts (.Lnk files) in the program group, on the desktop and in the Startup folder,
// written through the shell's link object, and the worker step that makes the project's shortcuts.
#pragma once

#include "engine/step_context.h"
#include "paths/folder_variables.h"
#include "project/install_project.h"
#include "sys/shell_link.h"
#include "text/bound_string.h"

namespace tarv {

// The folder a .Lnk file goes to, given as a folder variable: kStartMenu means the program group
// (the program folder value, nothing when it is empty), kDesktopDirectory the desktop, kStartup
// the Startup folder.
BoundString ShortcutLinkPath(const BoundString& description, FolderVariable location,
                             const FolderContext& folders);

// The working folder of a shortcut to `target`: the target's folder without its trailing
// backslash, except a drive root ("D:\run.exe" gives "D:\").
BoundString ShortcutWorkingFolder(const BoundString& target);

// Writes "<folder>\<description>.Lnk" for `target` with `arguments` (none when empty), the
// target's working folder, `description`, the show state SW_SHOW and `icon` (index 0; the
// target's own icon when empty). The description is the file name, unchanged. An existing file is
// replaced. A location other than the three above, COM or the link object not available, or a
// file that cannot be saved: nothing is written and nothing is reported. COM is initialised on the
// calling thread for the length of the call.
void CreateShortcut(const BoundString& description, const BoundString& target, const BoundString& arguments,
                    const BoundString& icon, FolderVariable location, const FolderContext& folders);

// The install worker's shortcut step, for the CreateShortcutMenu sub-tasks of the shortcut task
// (2404), in order; the status line is the caller's. Does nothing when the program folder value is
// empty. Description, File, Folder, Parameter, IconFile and the three location flags are carried
// from one sub-task to the next (a field a sub-task lacks keeps the previous value), and Folder
// becomes the expanded full target path after each sub-task. A sub-task makes shortcuts only when
// it has a non-empty Description and File of its own. `cancel` runs after each such sub-task,
// whether it made shortcuts or not; returns false when it asked to abort, true at the end.
bool RunShortcutStep(const InstallProject& project, const FolderContext& folders, const CancelCheck& cancel);

}  // namespace tarv
