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

// HKLM\<key> <name> as text, or empty.
inline std::string MachineText(const std::string& key, const char* name) {
    char value[2048] = {};
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return "";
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
        const test::SnapshotDifference left =
            test::Compare(before, test::PrefixSnapshot::Take()).Without(patterns);
        EXPECT_TRUE(left.Empty()) << "left behind:\n" << left.Text();
    }

    robot::Process uninstaller_;
};

}  // namespace tarv::e2e
