/*
 * Starts a program from a command line and blocks until it ends; RunProgramAndWait only quotes a
 * bare path before handing it to RunAndWait.
 */
#include "sys/process_launch.h"

#include <windows.h>

#include <vector>

#include "sys/owned_handle.h"
#include "text/program_paths.h"

namespace tarv {
uint32_t RunAndWait(const BoundString& commandLine, int showMode, bool reportFailure) {
    const BoundString folder = FolderOfPath(ProgramOfCommandLine(commandLine));
    if (!folder.IsEmpty()) SetCurrentDirectoryA(folder.CStr());

    // CreateProcessA may write into the command line, so it gets a copy of its own.
    std::vector<char> buffer(commandLine.Bytes().begin(), commandLine.Bytes().end());
    buffer.push_back('\0');

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // Without this flag Windows ignores wShowWindow.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showMode);
    PROCESS_INFORMATION process = {};
    // With no application name given, Windows takes the program from the start of the command
    // line, which is why a path with blanks needs quotes.
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                        nullptr, &startup, &process)) {
        // Saved at once, because the message box may overwrite the thread's last error.
        const DWORD error = GetLastError();
        if (reportFailure) MessageBoxA(nullptr, "Create process failed", "Error", MB_OK);
        // The caller may want the reason for its log.
        SetLastError(error);
        return kRunFailedExitCode;
    }
    const OwnedHandle processHandle(process.hProcess);
    const OwnedHandle threadHandle(process.hThread);
    WaitForSingleObject(processHandle.Get(), INFINITE);
    // Stays 0 if the exit code cannot be read.
    DWORD exitCode = 0;
    GetExitCodeProcess(processHandle.Get(), &exitCode);
    return exitCode;
}

uint32_t RunProgramAndWait(const BoundString& programPath, int showMode, bool reportFailure) {
    return RunAndWait(QuoteProgramPath(programPath), showMode, reportFailure);
}

}  // namespace tarv
