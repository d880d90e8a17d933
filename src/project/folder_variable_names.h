// The names of the folder variables with which every path of the install project begins, in one
// place: the setup expands them (paths/folder_variables.h), the packer checks and writes them.
#pragma once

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

// The bracketed names, by the variables' numbers.
inline constexpr const char* kFolderVariableNames[] = {
    "[Program Files]",    "[InstallDir]",        "[Windows Directory]",
    "[System Directory]", "[Desktop Directory]", "[Absolute Directory]",
    "[TempFileDir]",      "[Start Menu]",        "[Startup]",
};

// The bracketed name ("[TempFileDir]"); "[]" for a value outside the nine variables.
inline const char* FolderVariableText(FolderVariable variable) {
    const int index = static_cast<int>(variable);
    return index >= 0 && index < 9 ? kFolderVariableNames[index] : "[]";
}

}  // namespace tarv
