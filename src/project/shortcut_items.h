// The shortcuts that the shortcut task (2404) describes, one per CreateShortcutMenu sub-task, read
// the way the setup makes them: Description, File, Folder, Parameter, IconFile and the three
// location flags carry over from one sub-task to the next (a field that a sub-task lacks keeps the
// value before it), and Folder becomes the expanded full target path after each sub-task. The
// setup makes the shortcuts from this list; the uninstaller finds them by it.
#pragma once

#include <functional>
#include <vector>

#include "project/install_project.h"
#include "text/bound_string.h"

namespace tarv {

struct ShortcutItem {
    BoundString description;  // the .Lnk file's name
    BoundString target;       // expanded: Folder + "\" + File
    BoundString parameter;
    BoundString iconFile;  // expanded; empty for the target's own icon
    bool toGroup = false;
    bool toDesktop = false;
    bool toStartup = false;
    // Only a sub-task with a non-empty Description and File of its own makes shortcuts.
    bool complete = false;
};

// Expands a path that begins with a folder variable.
using PathExpander = std::function<BoundString(const BoundString&)>;

// One item per CreateShortcutMenu sub-task of task 2404, in order; none when the task is missing.
std::vector<ShortcutItem> ShortcutItemsOf(const InstallProject& project, const PathExpander& expand);

}  // namespace tarv
