// Folder variables: every path of the install project begins with a bracketed name such as
// "[InstallDir]" or "[Windows Directory]", replaced by the real folder just before the path is
// used. Nothing is cached: each expansion asks Windows and the registry afresh.
#pragma once

#include "project/folder_variable_names.h"
#include "text/bound_string.h"

namespace tarv {

// The bracketed name ("[TempFileDir]"); "[]" for a value outside the nine variables.
BoundString FolderVariableName(FolderVariable variable);
// The variable whose name equals the whole text, ignoring the case of a-z; kNone if none.
FolderVariable FolderVariableIndex(const BoundString& text);

// The path with its leading variable replaced. `install_folder` is the value of "[InstallDir]"
// as the user or the registry gave it (a drive root with its backslash, D:\). A path that does not
// begin with "[", holds no "]", or begins with a name that is not a variable comes back unchanged,
// and so does "[Desktop Directory]..." when the shell has no desktop folder. A variable whose
// folder cannot be found expands to empty text (the rest of the path alone).
BoundString ExpandFolderVariable(const BoundString& path, const BoundString& install_folder);

// A shell folder by its CSIDL (CSIDL_FONTS, CSIDL_PROFILE, ...), through the calls that every
// shell version has; empty when the shell does not know it.
BoundString SpecialFolder(int csidl);

// The path with `run_stamp` put in front of its file name (the text after the last backslash, or
// the whole path when there is none), then expanded.
BoundString ExpandTempPath(const BoundString& path, const BoundString& run_stamp,
                           const BoundString& install_folder);

}  // namespace tarv
