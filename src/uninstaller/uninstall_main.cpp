// The entry point of Tarv-UnInstall.exe, the uninstaller that every product installed by our setup
// shares: makes the DLL search safe, then removes the product whose uninstall log the command line
// names, and returns how it ended.
#include <windows.h>

#include <commctrl.h>

#include "program/command_line.h"
#include "program/win_dll_search.h"
#include "sys/process_launch.h"
#include "uninstall/uninstall_app.h"
#include "sys/restart_windows.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Before anything can load a DLL.
    tarv::RestrictDllSearch();

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    tarv::UninstallerParts parts;
    parts.restart = tarv::RestartWindows;
    return tarv::RunUninstaller(tarv::CommandLineTail(GetCommandLineA(), tarv::ThisProgramPath()), parts);
}
