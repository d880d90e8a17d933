// The wizard frame in this process, on a setup made by the packer: the test thread runs the frame
// modally while a driver thread works its buttons as a user would. What the frame decides is
// checked through what the user sees and what it leaves behind: which page is current, the
// install folder it stores, the programs it starts, the restart it asks for.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "text/message_id.h"
#include "wizard_test_support.h"

namespace tarv {
namespace {

namespace robot = tarv::robot;

using tarv::test::Click;
using tarv::test::FileExists;
using tarv::test::FolderOfThisProgram;
using tarv::test::Frame;
using tarv::test::kWait;
using tarv::test::Message;
using tarv::test::PageShows;
using tarv::test::ReadBytes;
using tarv::test::WaitFor;
using tarv::test::WaitForFrameToClose;

// kBack and kNext are looked up on the frame itself, kInstallPathEdit and kRestartOption on the
// current page, so the page has to be fetched before either of the latter two can be found.
constexpr int kBack = 1000;
constexpr int kNext = 1001;
constexpr int kInstallPathEdit = 1008;
constexpr int kRestartOption = 999;

// A test calls PackAndLoad first, then RunFrame with a function that plays the user, and checks
// session_, the files below target_ and restarts_ once RunFrame has returned.
class SetupFrameTest : public test::WizardFrameTest {
protected:
    void SetUp() override {
        WizardFrameTest::SetUp();
        w_.Write("app/readme.txt", "read me\r\n");
        // When the installed marker.exe runs, it leaves marker.exe.ran beside itself with its
        // working folder and command line. The tests of the finish page's program look for that
        // file.
        w_.Write("run/marker.exe", ReadBytes(FolderOfThisProgram() + "\\exit_code_program.exe"));
    }

    // Packs a setup with these [Pages] lines (and more description after them) and loads it.
    void PackAndLoad(const std::string& pages, const std::string& more = "") {
        // A fatal failure in GoogleTest leaves only the function it happens in, so the tests wrap
        // their call of PackAndLoad in the same macro again. The `pages` lines fall inside
        // [Pages], while `more` follows them and therefore has to open its own section, such as
        // [Run].
        ASSERT_NO_FATAL_FAILURE(PackAndLoadDescription(
            tarvpack::test::DescriptionHead() + "\n[Pages]\nProgramFolder = no\n" + pages + "\n" + more +
            "\n[Files]\nFile = app/readme.txt -> [InstallDir]\\readme.txt\n"
            "File = run/marker.exe -> [InstallDir]\\marker.exe\n"));
        // Set after loading, so that the installation goes to the test's own folder. [InstallDir]
        // in the entries above then stands for it, and readme.txt ends up directly below
        // target_.Path().
        session_.installFolder = target_.Path().c_str();
    }

    // Runs the frame, counting the restarts it asks for.
    void RunFrame(const std::function<void(HWND frame)>& drive) {
        // The last argument stands in for the real restart: the request is only counted, and the
        // machine running the tests stays up.
        WizardFrameTest::RunFrame(drive, InstallSteps{}, [this] { ++restarts_; });
    }

    // Waits for the finish page (Next captioned with the complete text).
    static bool WaitForFinishPage(HWND frame) {
        return WaitFor([frame] { return robot::Text(GetDlgItem(frame, kNext)) == Message(MessageId::kCompleteButtonDesc); },
                       "the finish page");
    }

    // Starts at 0 in each test, because GoogleTest builds a new fixture object for every one.
    std::atomic<int> restarts_{0};
};

// With the welcome and path pages switched off, nothing has to be clicked to start the
// installation. The driver only waits for the finish page.
TEST_F(SetupFrameTest, OnlyTheProgressPageInstallsAtOnceAndTheRestartOptionRestarts) {
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = no\nInstallPath = no\nFinish = restart"));
    // Copied before the run, so that the check at the end does not depend on what the frame leaves
    // in the session's list.
    const BoundStringList tempFiles = session_.tempFiles;
    RunFrame([&](HWND frame) {
        if (!WaitForFinishPage(frame)) return;
        HWND page = robot::CurrentPage(frame);
        EXPECT_EQ(robot::CheckState(GetDlgItem(page, kRestartOption)), BST_CHECKED);
        EXPECT_EQ(robot::Text(GetDlgItem(page, kRestartOption)), Message(MessageId::kShowFinishDesc1));
        // Once the files are installed there is no way back and nothing to cancel, so Next is the
        // one button left to use.
        EXPECT_FALSE(robot::IsEnabled(GetDlgItem(frame, IDCANCEL)));
        EXPECT_FALSE(robot::IsEnabled(GetDlgItem(frame, kBack)));
        Click(frame, kNext);
        WaitForFrameToClose();
    });
    EXPECT_EQ(restarts_, 1);
    EXPECT_TRUE(FileExists(target_.Path() + "\\readme.txt"));
    // The temp files are deleted before the restart.
    for (int i = 0; i < tempFiles.Count(); ++i) EXPECT_FALSE(FileExists(tempFiles.At(i).Bytes())) << tempFiles.At(i).Bytes();
}

// Packs the same setup as the test before it. The cleared box is the only difference, so the count
// of 0 instead of 1 comes from the box alone.
TEST_F(SetupFrameTest, AnUncheckedRestartOptionOnlyClosesTheWizard) {
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = no\nInstallPath = no\nFinish = restart"));
    RunFrame([&](HWND frame) {
        if (!WaitForFinishPage(frame)) return;
        std::string error;
        EXPECT_TRUE(robot::ClickControl(robot::CurrentPage(frame), kRestartOption, &error)) << error;
        // The box has to be seen unchecked before Next is clicked, since its state at that click
        // decides about the restart.
        WaitFor([frame] { return robot::CheckState(GetDlgItem(robot::CurrentPage(frame), kRestartOption)) == BST_UNCHECKED; },
                "the restart option unchecked");
        Click(frame, kNext);
        WaitForFrameToClose();
    });
    EXPECT_EQ(restarts_, 0);
}

TEST_F(SetupFrameTest, WithoutAFinishTaskTheCompletionMessageClosesTheWizard) {
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = no\nInstallPath = no\nFinish = no"));
    // The frame handle is not needed: there is no finish page to wait for, and the message box
    // itself is the sign that the installation has ended.
    RunFrame([&](HWND) {
        const auto box = test::AnswerCompletionMessage();
        // The ProjectName message is the product's name and version from start-up on.
        EXPECT_EQ(box.text, "Viewer 2.0" + Message(MessageId::kInstallComplete));
        EXPECT_EQ(box.caption, Message(MessageId::kMessageDesc));
    });
    EXPECT_TRUE(FileExists(target_.Path() + "\\readme.txt"));
}

TEST_F(SetupFrameTest, TheCheckedProgramOfTheFinishPageStartsInItsFolder) {
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = no\nInstallPath = no\nFinish = run",
                                        "[Run]\nDescription = Start it\nProgram = [InstallDir]\\marker.exe\n"
                                        "Arguments = 7 -x\n"));
    RunFrame([&](HWND frame) {
        if (!WaitForFinishPage(frame)) return;
        Click(frame, kNext);
        WaitForFrameToClose();
    });
    const std::string marker = target_.Path() + "\\marker.exe.ran";
    // The program is a process of its own and may write its marker after the frame has closed, so
    // the file is waited for. The assertion keeps the read below from running without it.
    ASSERT_TRUE(WaitFor([&] { return FileExists(marker); }, "the program's marker"));
    const std::string ran = ReadBytes(marker);
    EXPECT_NE(ran.find("cwd=" + target_.Path()), std::string::npos) << ran;
    // The path is quoted on the command line, the parameters follow after one blank.
    EXPECT_NE(ran.find("cmd=\"" + target_.Path() + "\\marker.exe\" 7 -x"), std::string::npos) << ran;
}

// Installed behind a blank that splits the path at a name any user may create a program for: the
// finish page starts C:\Games\Lab Tool\marker.exe itself (through the desktop's shell where the
// setup is elevated, as under Wine; else by its path), never C:\Games\Lab.exe.
TEST_F(SetupFrameTest, AFinishPageProgramBehindABlankNeverStartsTheDecoy) {
    const std::string folder = "C:\\Games\\Lab Tool";
    const std::string decoy = "C:\\Games\\Lab.exe";
    CreateDirectoryA("C:\\Games", nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((FolderOfThisProgram() + "\\exit_code_program.exe").c_str(), decoy.c_str(), FALSE));
    DeleteFileA((decoy + ".ran").c_str());
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = no\nInstallPath = no\nFinish = run",
                                        "[Run]\nDescription = Start it\nProgram = [InstallDir]\\marker.exe\n"
                                        "Arguments = 3\n"));
    session_.installFolder = folder.c_str();
    RunFrame([&](HWND frame) {
        if (!WaitForFinishPage(frame)) return;
        Click(frame, kNext);
        WaitForFrameToClose();
    });
    const std::string marker = folder + "\\marker.exe.ran";
    ASSERT_TRUE(WaitFor([&] { return FileExists(marker); }, "the program's marker"));
    const std::string ran = ReadBytes(marker);
    EXPECT_NE(ran.find("cwd=" + folder + "\r\n"), std::string::npos) << ran;
    EXPECT_NE(ran.find("cmd=\"" + folder + "\\marker.exe\" 3\r\n"), std::string::npos) << ran;
    EXPECT_FALSE(FileExists(decoy + ".ran")) << "the decoy ran";
}

TEST_F(SetupFrameTest, AnUncheckedProgramIsNotStarted) {
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = no\nInstallPath = no\nFinish = run",
                                        "[Run]\nDescription = Start it\nProgram = [InstallDir]\\marker.exe\n"));
    RunFrame([&](HWND frame) {
        if (!WaitForFinishPage(frame)) return;
        HWND page = robot::CurrentPage(frame);
        // The program's check box has no constant here, so its id is read from the page. One [Run]
        // entry must give exactly one control, which also makes ids[0] valid.
        const std::vector<int> ids = robot::ControlIds(page);
        ASSERT_EQ(ids.size(), 1u);
        std::string error;
        EXPECT_TRUE(robot::ClickControl(page, ids[0], &error)) << error;
        WaitFor([&] { return robot::CheckState(GetDlgItem(page, ids[0])) == BST_UNCHECKED; }, "unchecked");
        Click(frame, kNext);
        WaitForFrameToClose();
    });
    // That something does not happen cannot be waited for. The half second gives a wrongly started
    // program time to leave its marker.
    Sleep(500);
    EXPECT_FALSE(FileExists(target_.Path() + "\\marker.exe.ran"));
}

// The install path on the way to the progress page: refused paths keep the page, accepted ones
// are stored as the install folder.
struct PathCase {
    const char* typed;      // below the test's folder when it starts with "\\"
    const char* stored;     // nullptr: refused
};

// Each PathCase runs as a separate test with a fresh fixture, so a folder stored by one case
// cannot reach the next.
class InstallPathTest : public SetupFrameTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(InstallPathTest, LeavingTowardsTheProgressPageValidatesAndStoresThePath) {
    const PathCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = no\nFinish = no"));
    // A text that starts with a backslash is appended to the test's folder: "\Games" becomes
    // target_.Path() + "\Games". "C:" and the empty text stay as they are; for the latter text[0]
    // is the terminating zero.
    auto expand = [this](const char* text) {
        return text[0] == '\\' ? target_.Path() + text : std::string(text);
    };
    const std::string typed = expand(c.typed);
    RunFrame([&](HWND frame) {
        if (!WaitFor([frame] { return PageShows(frame, kInstallPathEdit); }, "the install path page")) return;
        HWND edit = GetDlgItem(robot::CurrentPage(frame), kInstallPathEdit);
        robot::SetText(edit, typed);
        Click(frame, kNext);
        if (c.stored == nullptr) {
            // A refusal is seen only by the page staying, so a wrong page change gets half a
            // second to show itself before the checks.
            Sleep(500);
            EXPECT_TRUE(PageShows(frame, kInstallPathEdit));
            EXPECT_TRUE(robot::IsEnabled(GetDlgItem(frame, kNext)));
            // Back and Next again still work from the page that stayed.
            robot::SetText(edit, target_.Path());
            // With an acceptable folder typed, a refused case also goes on to install. That lets
            // the completion message and the checks after the run serve both kinds of case.
            Click(frame, kNext);
        }
        test::AnswerCompletionMessage();
    });
    const std::string expected = c.stored == nullptr ? target_.Path() : expand(c.stored);
    EXPECT_EQ(session_.installFolder.Bytes(), expected);
    // At most one trailing backslash is cut from the typed path, so the stored one may still end
    // in one: "\Games\\" is stored as "\Games\", and no second separator is added here. back()
    // needs a text that is not empty, which holds because refused cases expect target_.Path().
    EXPECT_TRUE(FileExists(expected + (expected.back() == '\\' ? "" : "\\") + "readme.txt"));
}

// "\a\b\c" names folders the test has not made, so the installation has to create the whole chain
// before readme.txt can be there.
INSTANTIATE_TEST_SUITE_P(
    Paths, InstallPathTest,
    ::testing::Values(PathCase{"C:", nullptr}, PathCase{"", nullptr},
                      PathCase{"\\Games\\", "\\Games"}, PathCase{"\\a\\b\\c", "\\a\\b\\c"},
                      PathCase{"\\Games\\\\", "\\Games\\"},
                      // Longer than the frame's 299-byte path: refused like one too short.
                      PathCase{"\\xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                               "\\xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                               "\\xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
                               "\\xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                               nullptr}));

TEST_F(SetupFrameTest, BackOnTheFirstPageDoesNothingAndBackDoesNotValidateThePath) {
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = yes\nFinish = no"));
    RunFrame([&](HWND frame) {
        if (!WaitFor([frame] { return robot::CurrentPage(frame) != nullptr; }, "the first page")) return;
        HWND welcome = robot::CurrentPage(frame);
        Click(frame, kBack);
        Sleep(300);
        EXPECT_EQ(robot::CurrentPage(frame), welcome);
        Click(frame, kNext);
        if (!WaitFor([frame] { return PageShows(frame, kInstallPathEdit); }, "the install path page")) return;
        // Next refuses "C:" in the path cases above, so getting back to the welcome page with it
        // typed shows that Back does not check the field.
        robot::SetText(GetDlgItem(robot::CurrentPage(frame), kInstallPathEdit), "C:");
        Click(frame, kBack);
        // The page is recognised by its window handle, which works only as long as the frame keeps
        // a page's window after leaving it.
        WaitFor([frame, welcome] { return robot::CurrentPage(frame) == welcome; }, "the welcome page again");
        // Posting the close timer's message ends the frame without the question that Cancel would
        // ask and without an installation.
        PostMessageA(frame, WM_TIMER, CSetupFrame::kCloseTimer, 0);
        WaitForFrameToClose();
    });
    // Still the folder PackAndLoad set: "C:" was typed but not stored.
    EXPECT_EQ(session_.installFolder.Bytes(), target_.Path());
}

TEST_F(SetupFrameTest, AnExecutedDataTaskIsPassedOverInTheDirectionOfTravel) {
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = yes\nFinish = no"));
    // The project settings marked as executed: the cursor's first task has no page.
    std::string text = session_.project.ProjectText().Bytes();
    const std::size_t settings = text.find("ID=\"2401\"");
    ASSERT_NE(settings, std::string::npos);
    // The search begins at the ID, so it finds the first IsExec after it. This relies on the
    // attribute following the ID in the project text.
    const std::size_t exec = text.find("IsExec=\"0\"", settings);
    ASSERT_NE(exec, std::string::npos);
    // IsExec="0" is 10 characters long and its replacement has the same length.
    text.replace(exec, 10, "IsExec=\"1\"");
    // Parsing starts from an empty project, so nothing of the loaded one can remain beside the
    // changed text. `text` is a copy and outlives the project it was taken from.
    session_.project = InstallProject();
    session_.project.ParseProject(text.c_str());
    RunFrame([&](HWND frame) {
        if (!WaitFor([frame] { return robot::CurrentPage(frame) != nullptr; }, "a page")) return;
        HWND first = robot::CurrentPage(frame);
        RECT r{};
        GetWindowRect(first, &r);
        // Turns screen coordinates into the frame's client coordinates. The count of 2 treats the
        // RECT as two points, left/top and right/bottom, so a top of 0 is the frame's upper edge.
        MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.top, 0) << "the welcome page covers the banner";
        // The only task before the welcome page is the executed one, which has no page, so Back
        // must not leave the user there. The Next that follows shows that the walk still goes on
        // forwards afterwards.
        Click(frame, kBack);
        Sleep(300);
        EXPECT_EQ(robot::CurrentPage(frame), first) << "Back from the first page stays there";
        Click(frame, kNext);
        EXPECT_TRUE(WaitFor([frame] { return PageShows(frame, kInstallPathEdit); }, "the install path page"));
        PostMessageA(frame, WM_TIMER, CSetupFrame::kCloseTimer, 0);
        WaitForFrameToClose();
    });
}

TEST_F(SetupFrameTest, CancelOnAPageAsksAndOnlyYesCloses) {
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = yes\nFinish = no"));
    RunFrame([&](HWND frame) {
        if (!WaitFor([frame] { return robot::CurrentPage(frame) != nullptr; }, "a page")) return;
        std::string error;
        // No comes first, because the frame must survive it for Cancel to be clicked a second
        // time.
        for (int answer : {IDNO, IDYES}) {
            Click(frame, IDCANCEL);
            const auto box = robot::WaitForMessageBox(GetCurrentProcessId(), kWait, nullptr, &error);
            ASSERT_TRUE(box.window != nullptr) << error;
            EXPECT_EQ(box.text, Message(MessageId::kExitInstallMessage));
            EXPECT_EQ(box.caption, Message(MessageId::kExitInstallTitle));
            EXPECT_TRUE(robot::AnswerMessageBox(box, answer, kWait, &error)) << error;
            if (answer == IDNO) {
                Sleep(500);
                EXPECT_NE(Frame(), nullptr);
            }
        }
        WaitForFrameToClose();
    });
    // The wizard was closed on the welcome page, before the progress page that installs.
    EXPECT_FALSE(FileExists(target_.Path() + "\\readme.txt"));
}

}  // namespace
}  // namespace tarv
