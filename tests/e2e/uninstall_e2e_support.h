// The uninstaller end to end: a product installed through the real setup.exe, then removed by the
// real Tarv-UnInstall.exe started from the exact command line that the product's Uninstall entry
// holds, through its windows (the robot answers them and saves a screenshot of each) or silently;
// and the prefix compared before the installation and after the removal.
#pragma once

#include "prefix_snapshot.h"
#include "wizard_e2e_support.h"

#include <string>
#include <vector>

namespace tarv::e2e {

constexpr int kUninstallStatus = 1017;
constexpr int kUninstallBar = 1018;

// A UTF-8 text in the system's code page, as the programs and the robot see it.
inline std::string Ansi(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
    const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, &text[0], bytes, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

// HKLM\<key> <name> as text, or empty.
inline std::string MachineText(const std::string& key, const char* name) {
    char value[2048] = {};
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return "";
    return value;
}

// HKLM\<key> <name> as a DWORD, or 0xFFFFFFFF when it is not one.
inline DWORD MachineNumber(const std::string& key, const char* name) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return 0xFFFFFFFFu;
    return value;
}

inline std::string WindowsFolder() {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, sizeof folder);
    return folder;
}

inline std::string SystemFolder() {
    char folder[MAX_PATH] = {};
    GetSystemDirectoryA(folder, sizeof folder);
    return folder;
}

// What stays after a whole round trip, and why.
inline const std::vector<std::string>& RoundTripLeftovers() {
    static const std::vector<std::string> leftovers = {
        // Wine's own record of what it did at the emulated restart.
        "* value HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\PendingFileRenameOperations",
    };
    return leftovers;
}

// Every top-level window of a process, visible or not, seen while it runs: its class and title.
struct WatchedRun {
    DWORD code = 0xFFFFFFFF;
    std::vector<std::string> windows;
};

struct WindowSearch {
    DWORD processId;
    std::vector<std::string>* seen;
};

inline BOOL CALLBACK NoteWindowOfProcess(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId) return TRUE;
    char name[128] = {};
    GetClassNameA(window, name, sizeof name);
    const std::string seen = std::string(name) + " \"" + robot::Text(window) + "\"";
    if (std::find(search->seen->begin(), search->seen->end(), seen) == search->seen->end())
        search->seen->push_back(seen);
    return TRUE;
}

// Polls the process's top-level windows every millisecond or so until it ends (at most kWait).
inline WatchedRun WatchUntilExit(robot::Process& process) {
    WatchedRun run;
    WindowSearch search{process.Id(), &run.windows};
    const DWORD start = GetTickCount();
    while (process.Running() && GetTickCount() - start < static_cast<DWORD>(kWait.count())) {
        EnumWindows(NoteWindowOfProcess, reinterpret_cast<LPARAM>(&search));
        Sleep(1);
    }
    std::string error;
    EXPECT_TRUE(process.WaitForExit(kWait, &run.code, &error)) << error;
    return run;
}

inline std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// What a difference added, removed or changed, without the states: "+ file C:\x".
inline std::vector<std::string> ChangedEntries(const test::SnapshotDifference& difference) {
    std::vector<std::string> lines;
    for (const test::SnapshotChange& change : difference.Changes())
        lines.push_back(std::string(1, change.sign) + " " + change.id.Text());
    return lines;
}

class UninstallRun : public WizardRun {
protected:
    void TearDown() override {
        if (uninstaller_.Running()) {
            ADD_FAILURE() << "the uninstaller was still running at the end of the test";
            uninstaller_.Terminate(99);
        }
        WizardRun::TearDown();
    }

    // The command line of the product's entry in the list of installed programs.
    static std::string UninstallString(const std::string& title) {
        return MachineText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + title,
                           "UninstallString");
    }

    // The same command line with options after the program's name.
    static std::string WithOptions(const std::string& commandLine, const std::string& options) {
        const std::string program = WindowsFolder() + "\\Tarv-UnInstall.exe";
        if (commandLine.compare(0, program.size(), program) != 0) return commandLine;
        return program + " " + options + commandLine.substr(program.size());
    }

    void StartUninstaller(const std::string& commandLine) {
        // As the list of installed programs starts it: the command line exactly, from the system folder.
        ASSERT_TRUE(uninstaller_.StartCommandLine(commandLine, SystemFolder(), &error_)) << error_;
    }

    robot::MessageBoxInfo WaitForUninstallerBox(const std::string& shot) {
        robot::MessageBoxInfo box =
            robot::WaitForMessageBox(uninstaller_.Id(), kWait, &uninstaller_, &error_);
        EXPECT_NE(box.window, nullptr) << error_;
        if (box.window != nullptr) Screenshot(box.window, shot);
        return box;
    }

    // The progress window, once it is up (nullptr, without a failure, when the removal ended first).
    HWND FindProgressWindow() {
        robot::WindowQuery query;
        query.processId = uninstaller_.Id();
        query.className = "#32770";
        query.childIds = {kUninstallStatus, kUninstallBar, IDCANCEL};
        HWND window = nullptr;
        robot::WaitUntil(
            [&] {
                window = robot::FindTopWindow(query);
                return window != nullptr || !uninstaller_.Running() ||
                       robot::FindMessageBox(uninstaller_.Id()).window != nullptr;
            },
            kWait, "the progress window", nullptr, &error_);
        return window;
    }

    DWORD WaitForUninstallerExit() {
        DWORD code = 0xFFFFFFFF;
        EXPECT_TRUE(uninstaller_.WaitForExit(kWait, &code, &error_)) << error_;
        return code;
    }

    // Through its windows: Yes to the question, the progress window, OK to the completion message.
    DWORD UninstallThroughWindows(const std::string& title, const std::string& commandLine) {
        StartUninstaller(commandLine);
        robot::MessageBoxInfo question = WaitForUninstallerBox("uninstall-question");
        if (question.window == nullptr) return 0xFFFFFFFF;
        EXPECT_EQ(question.caption, title + UninstallText("UnInstallTitle"));
        EXPECT_EQ(question.text,
                  UninstallText("UnInstallConfirmDesc1") + title + UninstallText("UnInstallConfirmDesc2"));
        Answer(question, IDYES);
        robot::MessageBoxInfo done = WaitForUninstallerBox("uninstall-complete");
        if (done.window == nullptr) return 0xFFFFFFFF;
        EXPECT_EQ(done.text, title + UninstallText("UnInstallComplete"));
        Answer(done, IDOK);
        return WaitForUninstallerExit();
    }

    // The packed setup with `options` on its command line, started from its folder and watched
    // until it ends.
    WatchedRun RunSetup(const std::string& setupPath, const std::string& options) {
        const std::string folder = setupPath.substr(0, setupPath.find_last_of('\\'));
        std::string error;
        EXPECT_TRUE(setup_.Start(setupPath, options, folder, &error)) << error;
        return WatchUntilExit(setup_);
    }

    // The setup's run log of a test (/LOG=...), and its text.
    static std::string SetupLogPath() { return TempFolder() + "setup-e2e.log"; }
    static std::string SetupLog() { return tarv::test::ReadBytes(SetupLogPath()); }
    // Patterns for the tests' own run logs in a snapshot difference.
    static std::vector<std::string> TestLogs() {
        return {"* * " + SetupLogPath(), "* * " + TempFolder() + "uninstall-e2e.log"};
    }

    DWORD UninstallSilently(const std::string& commandLine) {
        StartUninstaller(WithOptions(commandLine, "/S /LOG=" + TempFolder() + "uninstall-e2e.log"));
        return WaitForUninstallerExit();
    }

    std::string SilentRunLog() const { return tarv::test::ReadBytes(TempFolder() + "uninstall-e2e.log"); }

    // The restart that the uninstaller itself (and anything in use) waits for: Wine carries out
    // the pending removals when the prefix restarts.
    void Restart() {
        robot::Process boot;
        ASSERT_TRUE(boot.Start(SystemFolder() + "\\wineboot.exe", "-r", SystemFolder(), &error_)) << error_;
        DWORD code = 0;
        ASSERT_TRUE(boot.WaitForExit(kWait, &code, &error_)) << error_;
    }

    // The product's texts the uninstaller shows: the setup's English section (LC_ALL=C.UTF-8).
    std::string UninstallText(const std::string& key) const { return ws_.texts.Get(key); }

    // The prefix compared with `before`: nothing but the documented leftovers and `expected`.
    void ExpectOnlyLeftovers(const test::PrefixSnapshot& before,
                             const std::vector<std::string>& expected = {}) {
        std::vector<std::string> patterns = RoundTripLeftovers();
        patterns.insert(patterns.end(), expected.begin(), expected.end());
        // The test's own: the workspace it packs in, and the run log of a silent removal.
        const std::string workspace = ws_.w.Path("").string();
        patterns.push_back("* * " + workspace);
        patterns.push_back("* * " + workspace + "\\*");
        patterns.push_back("* * " + TempFolder() + "uninstall-e2e.log");
        patterns.push_back("* * " + SetupLogPath());
        const test::SnapshotDifference left =
            test::Compare(before, test::PrefixSnapshot::Take()).Without(patterns);
        EXPECT_TRUE(left.Empty()) << "left behind:\n" << left.Text();
    }

    robot::Process uninstaller_;
};

}  // namespace tarv::e2e
