#include "sys/process_launch.h"

#include <windows.h>

#include <string>

#include "sys/owned_handle.h"
#include "text/program_paths.h"

namespace tarv {
namespace {

// CreateProcessA with the path as the application name and the quoted command line; `folder`
// empty: this process's current directory.
bool Launch(const BoundString& program, const BoundString& arguments, const BoundString& folder, int showMode,
            PROCESS_INFORMATION* process) {
    // CreateProcessA may write into the command line, so it gets a copy of its own.
    std::string line = ProgramCommandLine(program, arguments).Bytes();
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showMode);
    // No inherited handles: an elevated setup hands nothing of its own to a product's program.
    return CreateProcessA(program.CStr(), &line[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                          folder.IsEmpty() ? nullptr : folder.CStr(), &startup, process) != FALSE;
}

}  // namespace

BoundString ProgramCommandLine(const BoundString& program, const BoundString& arguments) {
    BoundString line = "\"" + program + "\"";
    if (!arguments.IsEmpty()) line += " " + arguments;
    return line;
}

bool RunInFolderAndWait(const BoundString& program, const BoundString& arguments, const BoundString& folder,
                        int showMode, uint32_t* exitCode) {
    PROCESS_INFORMATION process = {};
    if (!Launch(program, arguments, folder, showMode, &process)) return false;
    const OwnedHandle processHandle(process.hProcess);
    const OwnedHandle threadHandle(process.hThread);
    WaitForSingleObject(processHandle.Get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(processHandle.Get(), &code);
    *exitCode = code;
    return true;
}

uint32_t RunAndWait(const BoundString& program, const BoundString& arguments, int showMode, bool reportFailure) {
    const BoundString folder = FolderOfPath(program);
    if (!folder.IsEmpty()) SetCurrentDirectoryA(folder.CStr());
    uint32_t exitCode = 0;
    if (!RunInFolderAndWait(program, arguments, BoundString(), showMode, &exitCode)) {
        const DWORD error = GetLastError();
        if (reportFailure) MessageBoxA(nullptr, "Create process failed", "Error", MB_OK);
        // The caller may want the reason for its log.
        SetLastError(error);
        return kRunFailedExitCode;
    }
    return exitCode;
}

uint32_t RunProgramAndWait(const BoundString& programPath, int showMode, bool reportFailure) {
    return RunAndWait(programPath, BoundString(), showMode, reportFailure);
}

bool StartProgram(const BoundString& program, const BoundString& arguments, const BoundString& folder,
                  int showMode) {
    PROCESS_INFORMATION process = {};
    if (!Launch(program, arguments, folder, showMode, &process)) return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

BoundString ThisProgramPath() {
    char path[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return BoundString();
    return BoundString(path);
}

}  // namespace tarv
