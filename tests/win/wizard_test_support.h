// The wizard frame in the test's own process: the test thread runs it modally while a driver
// thread finds it and works it as a user would. The fixture packs a setup with the packer, loads
// it and installs into a folder of its own.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "engine/install_worker.h"
#include "engine/setup_session.h"
#include "robot/robot.h"
#include "support/temp_dir.h"
#include "tarvpack_test_support.h"
#include "test_program_support.h"
#include "wizard/setup_frame.h"

namespace tarv::test {

inline const robot::Timeout kWait = std::chrono::seconds(30);

// The frame's window of this process, or nullptr.
inline HWND Frame() { return robot::FindTopWindow(robot::WizardFrameQuery(GetCurrentProcessId())); }

// True when the frame's current page has this control.
inline bool PageShows(HWND frame, int controlId) {
    HWND page = robot::CurrentPage(frame);
    return page != nullptr && GetDlgItem(page, controlId) != nullptr;
}

// Waits until `condition` holds; a failure of the test when it does not within kWait.
inline bool WaitFor(const std::function<bool()>& condition, const std::string& what) {
    std::string error;
    const bool ok = robot::WaitUntil(condition, kWait, what, nullptr, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

inline bool WaitForFrameToClose() {
    return WaitFor([] { return Frame() == nullptr; }, "the wizard to close");
}

inline void Click(HWND window, int id) {
    std::string error;
    EXPECT_TRUE(robot::ClickControl(window, id, &error)) << error;
}

// Answers the completion message (OK), which closes the wizard; returns the box as it was.
inline robot::MessageBoxInfo AnswerCompletionMessage() {
    std::string error;
    const robot::MessageBoxInfo box = robot::WaitForMessageBox(GetCurrentProcessId(), kWait, nullptr, &error);
    EXPECT_TRUE(box.window != nullptr) << error;
    if (box.window == nullptr) return box;
    EXPECT_TRUE(robot::AnswerMessageBox(box, IDOK, kWait, &error)) << error;
    WaitForFrameToClose();
    return box;
}

// Runs the frame on this thread while `drive` works it from another; returns when the frame
// closed. `steps` are the worker's steps after the file list, `restart` stands in for restarting
// Windows.
inline void RunFrame(SetupSession& session, const std::function<void(HWND frame)>& drive, InstallSteps steps,
                     RestartFunction restart) {
    std::thread driver([&] {
        HWND frame = nullptr;
        std::string error;
        const bool found = robot::WaitUntil([&] { return (frame = Frame()) != nullptr; }, kWait,
                                            "the wizard frame", nullptr, &error);
        if (found) {
            drive(frame);
        } else {
            ADD_FAILURE() << error;
        }
        // Whatever happened, do not leave the frame open: the test would hang.
        if (HWND still = Frame()) PostMessageA(still, WM_TIMER, CSetupFrame::kCloseTimer, 0);
    });
    CSetupFrame frame(session, std::move(restart), nullptr, std::move(steps));
    frame.DoModal();
    driver.join();
}

// A packed setup with the "M<number>" language file, loaded into a session that installs into
// the test's own folder.
class WizardFrameTest : public ::testing::Test {
protected:
    void SetUp() override { w_.Write("lang.lng", LanguageFile()); }
    void TearDown() override { CleanUpTempFiles(session_); }

    // Packs a setup with this description and loads it (the install folder is left to the caller).
    void PackAndLoadDescription(const std::string& description) {
        w_.Write("desc.ini", description);
        const auto result = w_.Build();
        ASSERT_EQ(result.code, 0) << result.err;
        ASSERT_TRUE(LoadSetupData(session_, w_.Path("out/Setup.exe").string().c_str()));
    }

    void RunFrame(
        const std::function<void(HWND frame)>& drive, InstallSteps steps = InstallSteps{},
        RestartFunction restart = [] {}) {
        test::RunFrame(session_, drive, std::move(steps), std::move(restart));
    }

    tarvpack::test::Workspace w_;
    TempDir target_;
    SetupSession session_{0x409};
};

}  // namespace tarv::test
