// Starting a program and waiting for its end: the programs of the file list (kind L), executable
// and registered components, the pre-install program, the uninstaller and Regsvr32 when the
// uninstaller registers a component again. And the path of this program's own file.
#pragma once

#include <cstdint>

#include "text/bound_string.h"

namespace tarv {

// What RunAndWait returns when the program could not be started.
inline constexpr uint32_t kRunFailedExitCode = 781205;

// The command line that starts `program` with `arguments`: the program path in double quotes,
// then, when there are arguments, a blank and the arguments as given ("C:\Lab Tool\t.exe" /s).
BoundString ProgramCommandLine(const BoundString& program, const BoundString& arguments);

// Runs the program at the full path `program` with `arguments`, with `showMode` (a ShowWindow
// code) for its first window, waits for its end without a time limit and returns its exit code.
// The path is the application name and, quoted, the head of the command line, so no blank in it
// can make the system start another program (C:\Games\Lab Tool\tool.exe never runs
// C:\Games\Lab.exe); the program inherits none of this process's handles. Before starting it, the
// current directory of this process (and so of the program) becomes the program's folder
// (FolderOfPath); when that is empty or the change fails, the directory stays as it was. When the
// program cannot be started, shows the message box "Create process failed" (caption "Error", no
// owner) and returns kRunFailedExitCode after it is closed (without `reportFailure`, a silent
// run's: no message box), with the system's error code as the thread's last error. The calling
// thread blocks meanwhile.
uint32_t RunAndWait(const BoundString& program, const BoundString& arguments, int showMode, bool reportFailure);

// Runs `program` with `arguments` as RunAndWait does, but in `folder` (none: this process's
// directory) without changing this process's own, and without any message box: true with its
// exit code in `exitCode` once it ended, false when it could not be started (the system's error
// code as the thread's last error).
bool RunInFolderAndWait(const BoundString& program, const BoundString& arguments, const BoundString& folder,
                        int showMode, uint32_t* exitCode);

// RunAndWait for a program without arguments.
uint32_t RunProgramAndWait(const BoundString& programPath, int showMode, bool reportFailure = true);

// Starts `program` with `arguments` in `folder` (none: this process's directory) without waiting,
// by its path as RunAndWait does and without inherited handles. False when it cannot be started.
bool StartProgram(const BoundString& program, const BoundString& arguments, const BoundString& folder,
                  int showMode);

// The path of the running program's own file; empty when it cannot be read whole. Its buffer
// holds MAX_PATH characters of a double-byte code page.
BoundString ThisProgramPath();

}  // namespace tarv
