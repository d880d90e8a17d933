// The entry point of setup.exe: makes the DLL search safe, reads the command line, then runs the
// start-up sequence over the program's own file (the payload appended behind it) and returns how
// it ended.
#include <windows.h>

#include <memory>

#include "engine/setup_session.h"
#include "program/command_line.h"
#include "program/win_dll_search.h"
#include "startup/insert_media_dialog.h"
#include "startup/setup_app.h"
#include "sys/restart_windows.h"
#include "wizard/setup_frame.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Before anything can load a DLL.
    tarv::RestrictDllSearch();

    const tarv::BoundString program = tarv::ThisProgramPath();
    const tarv::CommandLineOptions options =
        tarv::ParseCommandLine(tarv::CommandLineTail(GetCommandLineA(), program), tarv::ProgramKind::kSetup);
    // A silent run shows nothing and needs neither the common controls nor OLE.
    std::unique_ptr<tarv::SetupUiScope> ui;
    if (!options.silent) ui = std::make_unique<tarv::SetupUiScope>();

    tarv::SetupSession session(GetSystemDefaultLCID());
    // Before the wizard there is no main window to hide while the prompt asks.
    tarv::DialogVolumePrompt startupPrompt(session.language, session.browseStartFolder);
    tarv::StartupParts parts;
    parts.volumePrompt = &startupPrompt;
    parts.wizard = [](tarv::SetupSession& setup) {
        const tarv::CSetupFrame* shown = nullptr;
        tarv::DialogVolumePrompt installPrompt(setup.language, setup.browseStartFolder, [&shown] {
            return shown != nullptr ? shown->Handle() : nullptr;
        });
        tarv::CSetupFrame frame(setup, tarv::RestartWindows, &installPrompt);
        shown = &frame;
        frame.DoModal(nullptr);
    };
    return static_cast<int>(tarv::RunSetup(session, program, parts, options));
}
