// The entry point of setup.exe: makes the DLL search safe, then runs the start-up sequence over
// the program's own file (the payload appended behind it) and returns how it ended.
#include <windows.h>

#include "engine/setup_session.h"
#include "startup/insert_media_dialog.h"
#include "startup/setup_app.h"
#include "wizard/restart.h"
#include "wizard/setup_frame.h"

namespace {

// Not in the headers for the Windows versions we target; kernel32 has it from Windows 8 (and 7
// with KB2533623).
constexpr DWORD kLoadLibrarySearchSystem32 = 0x00000800;

// A function that older Windows versions lack, or null.
template <typename Function>
Function SystemFunction(HMODULE module, const char* name) {
    if (module == nullptr) return nullptr;
    // Through void(*)(), the one function pointer type that converts without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A DLL planted beside the setup file (a download folder) must never be loaded in place of a
// system one: load DLLs from system32 only, and take the current folder out of the search. Both
// calls are missing on Windows 9x and early NT versions, where nothing can be done.
void RestrictDllSearch() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    using SetDllDirectoryAFn = BOOL(WINAPI*)(LPCSTR);
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    auto set_default = SystemFunction<SetDefaultDllDirectoriesFn>(kernel32, "SetDefaultDllDirectories");
    if (set_default) set_default(kLoadLibrarySearchSystem32);
    auto set_dll_directory = SystemFunction<SetDllDirectoryAFn>(kernel32, "SetDllDirectoryA");
    if (set_dll_directory) set_dll_directory("");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Before anything can load a DLL.
    RestrictDllSearch();

    const tarv::SetupUiScope ui;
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
    return static_cast<int>(tarv::RunSetup(session, tarv::ThisProgramPath(), parts));
}
