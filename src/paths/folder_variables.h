// Folder variables: every path of the install project begins with a bracketed name such as
// "[InstallDir]" or "[Windows Directory]", replaced by the real folder just before the path is
// used. Nothing is cached: each expansion asks Windows and the registry afresh.
#pragma once

#include "text/bound_string.h"

namespace tarv {

enum class FolderVariable : int {
    kProgramFiles = 0,       // "[Program Files]": C:\Program Files on the Windows folder's drive
    kInstallDir = 1,         // "[InstallDir]": the install folder value
    kWindowsDirectory = 2,   // "[Windows Directory]"
    kSystemDirectory = 3,    // "[System Directory]"
    kDesktopDirectory = 4,   // "[Desktop Directory]": the user's desktop folder
    kAbsoluteDirectory = 5,  // "[Absolute Directory]": dropped; the rest is an absolute path
    kTempFileDir = 6,        // "[TempFileDir]": the temp folder without its trailing backslash
    kStartMenu = 7,          // "[Start Menu]": the all-users Programs folder of the Start menu
    kStartup = 8,            // "[Startup]": the Startup folder inside that Programs folder
    kNone = 9,
};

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
