// Starting a program and waiting for its end: the programs of the file list (kind L), executable
// and registered components, and the pre-install program.
#pragma once

#include <cstdint>

#include "text/bound_string.h"

namespace tarv {

// What RunAndWait returns when the program could not be started.
inline constexpr uint32_t kRunFailedExitCode = 781205;

// Runs `commandLine` (program path, quoted where needed, and arguments) exactly as given, with
// `showMode` (a ShowWindow code) for its first window, waits for its end without a time limit and
// returns its exit code. Before starting it, the current directory of this process (and so of
// the program) becomes the folder of the program (ProgramOfCommandLine, then FolderOfPath); when
// that folder is empty or the change fails, the directory stays as it was. When the program
// cannot be started, shows the message box "Create process failed" (caption "Error", no owner)
// and returns kRunFailedExitCode after it is closed (without `reportFailure`, a silent run's:
// no message box), with the system's error code as the thread's last error. The calling thread
// blocks meanwhile.
uint32_t RunAndWait(const BoundString& commandLine, int showMode, bool reportFailure = true);

// RunAndWait for a bare program path without arguments: the path is quoted when it holds blanks
// (QuoteProgramPath), so that C:\Program Files\App\x.exe can never start C:\Program.exe.
uint32_t RunProgramAndWait(const BoundString& programPath, int showMode, bool reportFailure = true);

}  // namespace tarv
