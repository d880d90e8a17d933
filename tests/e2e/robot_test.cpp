// The robot against its own target program (robot_target.exe): finding the frame and its pages,
// clicking, typing, check boxes, message boxes, screenshots, exit codes, and waits that fail with a
// message instead of hanging. Both programs lie next to this test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "robot/robot.h"

namespace robot = tarv::robot;

namespace {

// Upper bound in milliseconds, not a pause: a wait returns once its condition holds, so only a
// failing wait can cost the full 20 seconds.
constexpr robot::Timeout kWait{20000};

// Builds the path from the running test's own module, so the current directory does not matter.
// The + 1 keeps the backslash; without one, npos + 1 wraps to 0 and the bare name comes back.
std::string HereFile(const std::string& name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

// A fresh folder under the temp folder, removed with its files.
class TempFolder {
public:
    TempFolder() {
        char base[MAX_PATH] = {};
        GetTempPathA(sizeof base, base);
        // GetTempPathA ends its result with a backslash, so no separator is added. The process id
        // keeps test programs running side by side apart, the tick count successive folders of one
        // process.
        path_ = std::string(base) + "tarvrobot-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(GetTickCount());
        CreateDirectoryA(path_.c_str(), nullptr);
    }
    ~TempFolder() {
        WIN32_FIND_DATAA entry;
        // Only *.bmp files are deleted, and RemoveDirectoryA needs an empty folder: a test that
        // writes another kind of file here must delete it itself.
        HANDLE find = FindFirstFileA((path_ + "\\*.bmp").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            // FindFirstFileA has already filled the entry with the first match, hence a do loop
            // that deletes before it asks for the next one.
            do DeleteFileA((path_ + "\\" + entry.cFileName).c_str());
            while (FindNextFileA(find, &entry));
            // The search handle keeps the folder in use, so it is closed before the folder is
            // removed.
            FindClose(find);
        }
        RemoveDirectoryA(path_.c_str());
    }
    // A copy would have its destructor delete the same folder a second time, while the other
    // object may still be using it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Starts the target and finds its frame.
class RobotTarget : public ::testing::Test {
protected:
    void SetUp() override { StartTarget(); }

    // Kept apart from SetUp so that a test can start the target again after it has ended. The wait
    // also gets the process, which lets it give up early if the target dies before showing its
    // frame.
    void StartTarget() {
        ASSERT_TRUE(target_.Start(HereFile("robot_target.exe"), "", "", &error_)) << error_;
        frame_ = robot::WaitForTopWindow(robot::WizardFrameQuery(target_.Id()), kWait, &target_, &error_);
        ASSERT_NE(frame_, nullptr) << error_;
    }

    HWND FrameControl(int id) const { return robot::Control(frame_, id); }

    // The target handles input in its own process, so a text changes some time after the click
    // that causes it and has to be polled. On failure the text is read once more for the message.
    void WaitForText(HWND control, const std::string& text) {
        ASSERT_TRUE(robot::WaitUntil([&] { return robot::Text(control) == text; }, kWait,
                                     "the text \"" + text + "\"", &target_, &error_))
            << error_ << " (the text is \"" << robot::Text(control) << "\")";
    }

    robot::Process target_;
    HWND frame_ = nullptr;
    // Shared by the robot calls of a test, and a later failure replaces the text, so it is checked
    // right after the call that should have set it.
    std::string error_;
};

TEST_F(RobotTarget, FindsFramePagesAndControls) {
    EXPECT_EQ(robot::Text(frame_), "Robot target");
    EXPECT_TRUE(robot::IsMessageBox(frame_) == false);
    HWND licence = robot::CurrentPage(frame_);
    ASSERT_NE(licence, nullptr);
    EXPECT_EQ(robot::IdentifyPage(frame_, licence), robot::PageKind::Licence);
    EXPECT_EQ(robot::CheckState(robot::Control(licence, robot::kAcceptRadio)), BST_UNCHECKED);

    // Next stays disabled until the licence is accepted; a click on it is refused with a reason.
    HWND next = FrameControl(robot::kNextButton);
    EXPECT_FALSE(robot::IsEnabled(next));
    EXPECT_FALSE(robot::Click(next, &error_));
    EXPECT_NE(error_.find("disabled"), std::string::npos) << error_;
    EXPECT_FALSE(robot::ClickControl(frame_, 4711, &error_));
    EXPECT_NE(error_.find("4711"), std::string::npos) << error_;

    ASSERT_TRUE(robot::ClickControl(licence, robot::kAcceptRadio, &error_)) << error_;
    // The click takes effect in the target's own time. Once Next is enabled the choice has been
    // handled, so the radio buttons can then be read without waiting.
    ASSERT_TRUE(
        robot::WaitUntil([&] { return robot::IsEnabled(next); }, kWait, "Next enabled", &target_, &error_))
        << error_;
    EXPECT_EQ(robot::CheckState(robot::Control(licence, robot::kAcceptRadio)), BST_CHECKED);
    EXPECT_EQ(robot::CheckState(robot::Control(licence, robot::kRejectRadio)), BST_UNCHECKED);

    ASSERT_TRUE(robot::Click(next, &error_)) << error_;
    HWND progress = nullptr;
    // During the change the old page may still be current, or no page at all. The lambda stores
    // what it finds and accepts it only if it is neither null nor the licence page, so progress is
    // valid after the wait.
    ASSERT_TRUE(robot::WaitUntil(
        [&] { return (progress = robot::CurrentPage(frame_)) != nullptr && progress != licence; }, kWait,
        "the progress page", &target_, &error_))
        << error_;
    EXPECT_EQ(robot::IdentifyPage(frame_, progress), robot::PageKind::Progress);
    EXPECT_FALSE(robot::IsVisible(licence));
    EXPECT_EQ(robot::Text(robot::Control(progress, robot::kStatusText)), "Copying files");
    EXPECT_EQ(robot::ProgressPosition(robot::Control(progress, robot::kProgressBar)), 60);
    EXPECT_FALSE(robot::IsEnabled(FrameControl(robot::kBackButton)));
}

// Typing, checking and the three ways of cancelling; the exit code tells what the target saw.
TEST_F(RobotTarget, TypesChecksAndCancels) {
    enum class Cancel { Button, Command, EscapeKey };
    struct Case {
        const char* typed;
        bool check;
        Cancel cancel;
        DWORD exitCode;
    };
    // The expected code is the typed number, plus 100 if the box was checked: "37" unchecked gives
    // 37, "5" checked gives 5 + 100 = 105, "12" checked gives 112. A lost keystroke or check mark
    // therefore shows up in the exit code.
    const Case cases[] = {
        {"37", false, Cancel::Button, 37},
        {"5", true, Cancel::Command, 105},
        {"12", true, Cancel::EscapeKey, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The first round uses the target started by SetUp. Each round ends its target and clears
        // frame_, so the next round starts a new one.
        if (frame_ == nullptr) StartTarget();
        HWND edit = FrameControl(1010);
        ASSERT_TRUE(robot::SetText(edit, c.typed));
        EXPECT_EQ(robot::Text(edit), c.typed);
        if (c.check) {
            ASSERT_TRUE(robot::ClickControl(frame_, 1011, &error_)) << error_;
            // The check has to arrive before the target is cancelled, or the exit code would lack
            // its 100.
            ASSERT_TRUE(robot::WaitUntil([&] { return robot::CheckState(FrameControl(1011)) == BST_CHECKED; },
                                         kWait, "the check box checked", &target_, &error_))
                << error_;
        }
        switch (c.cancel) {
        case Cancel::Button:
            ASSERT_TRUE(robot::ClickControl(frame_, IDCANCEL, &error_)) << error_;
            break;
        case Cancel::Command:
            ASSERT_TRUE(robot::PostCommand(frame_, IDCANCEL));
            break;
        case Cancel::EscapeKey:
            // The key goes to the edit control, not to the frame, so this case also covers Escape
            // being pressed while typing.
            ASSERT_TRUE(robot::PressKey(edit, VK_ESCAPE));
            break;
        }
        DWORD exitCode = 0;
        ASSERT_TRUE(target_.WaitForExit(kWait, &exitCode, &error_)) << error_;
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_FALSE(target_.Running());
        frame_ = nullptr;
    }
}

TEST_F(RobotTarget, AnswersMessageBoxes) {
    const struct {
        int button;
        const char* shown;
    } cases[] = {{IDYES, "yes"}, {IDNO, "no"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // One target serves both rounds: answering the box leaves it running, so the same button
        // can ask again.
        ASSERT_TRUE(robot::ClickControl(frame_, 1012, &error_)) << error_;
        const robot::MessageBoxInfo box = robot::WaitForMessageBox(target_.Id(), kWait, &target_, &error_);
        ASSERT_NE(box.window, nullptr) << error_;
        EXPECT_EQ(box.caption, "Question");
        EXPECT_EQ(box.text, "Keep going?");
        EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
        // The refused answer must leave the box open, because the next line answers the same box
        // with a button it does have.
        EXPECT_FALSE(robot::AnswerMessageBox(box, IDOK, kWait, &error_)) << "a box without OK";
        ASSERT_TRUE(robot::AnswerMessageBox(box, c.button, kWait, &error_)) << error_;
        WaitForText(FrameControl(1013), c.shown);
        EXPECT_EQ(robot::FindMessageBox(target_.Id()).window, nullptr);
    }
}

TEST_F(RobotTarget, ScreenshotShowsWhatTheTargetPainted) {
    // The target paints RGB(255, 0, 128) into the client rectangle (8, 8)-(48, 38).
    RECT window{};
    ASSERT_TRUE(GetWindowRect(frame_, &window));
    POINT corner{8, 8};
    ClientToScreen(frame_, &corner);
    // The capture starts at the window's outer corner, borders and caption included, so the client
    // point is taken to screen coordinates and made relative to that corner. With the window at
    // (100, 100) and its client area at (104, 124), the point (8, 8) becomes (112, 132) on screen
    // and (12, 32) in the picture.
    const int x = corner.x - window.left;
    const int y = corner.y - window.top;

    Sleep(300);  // the first paint after the window was shown
    TempFolder folder;
    const std::string path = folder.Path() + "\\frame.bmp";
    ASSERT_TRUE(robot::SaveBmp(robot::CaptureWindow(frame_), path, &error_)) << error_;
    robot::Image shot;
    ASSERT_TRUE(robot::LoadBmp(path, &shot, &error_)) << error_;
    EXPECT_EQ(shot.width, window.right - window.left);
    EXPECT_EQ(shot.height, window.bottom - window.top);

    // The size follows from the painted rectangle: 48 - 8 = 40 wide and 38 - 8 = 30 high.
    // Tolerance 0 demands the exact colour, even after the trip through the file.
    EXPECT_TRUE(robot::CompareArea(shot, x, y, robot::Image::Solid(40, 30, RGB(255, 0, 128)), 0, &error_))
        << error_;
    // A wrong colour, and an area one pixel larger than the painted one, are both told apart.
    EXPECT_FALSE(robot::CompareArea(shot, x, y, robot::Image::Solid(40, 30, RGB(255, 0, 0)), 8, &error_));
    EXPECT_NE(error_.find("1200 of 1200 pixels differ"), std::string::npos) << error_;
    // 41 * 31 = 1271 pixels, of which 1200 are painted. The extra column and row make up the 71
    // that differ.
    EXPECT_FALSE(robot::CompareArea(shot, x, y, robot::Image::Solid(41, 31, RGB(255, 0, 128)), 0, &error_));
    EXPECT_NE(error_.find("71 of 1271 pixels differ"), std::string::npos) << error_;
    // Starting 10 pixels from the right edge, a 40 pixel wide area sticks out by 30 and is refused
    // with its own message.
    EXPECT_FALSE(robot::CompareArea(shot, shot.width - 10, 0, robot::Image::Solid(40, 30, 0), 0, &error_));
    EXPECT_NE(error_.find("outside"), std::string::npos) << error_;

    // The whole screen holds the same rectangle at the window's place.
    const robot::Image screen = robot::CaptureScreen();
    // Screen coordinates index this picture directly. The rectangle must not be covered by another
    // window.
    EXPECT_TRUE(robot::CompareArea(screen, corner.x, corner.y, robot::Image::Solid(40, 30, RGB(255, 0, 128)),
                                   0, &error_))
        << error_;
}

TEST_F(RobotTarget, WaitsFailWithWhatTheyWaitedFor) {
    robot::WindowQuery missing;
    missing.processId = target_.Id();
    missing.className = "#32770";
    missing.caption = "No such window";
    missing.childIds = {4711};
    // These waits are meant to run out, so they get 300 ms instead of kWait. The message has to
    // repeat each condition set in the query.
    EXPECT_EQ(robot::WaitForTopWindow(missing, robot::Timeout(300), &target_, &error_), nullptr);
    EXPECT_NE(error_.find("timed out after 300 ms waiting for a visible window of class #32770 captioned "
                          "\"No such window\" with control 4711"),
              std::string::npos)
        << error_;

    EXPECT_EQ(robot::WaitForMessageBox(target_.Id(), robot::Timeout(300), &target_, &error_).window, nullptr);
    EXPECT_NE(error_.find("timed out after 300 ms waiting for a message box"), std::string::npos) << error_;

    EXPECT_FALSE(target_.WaitForExit(robot::Timeout(300), nullptr, &error_));
    EXPECT_NE(error_.find("waiting for the program to end"), std::string::npos) << error_;

    // A wait on a program that has ended gives up at once and names the exit code.
    target_.Terminate(9);
    EXPECT_FALSE(robot::WaitUntil([] { return false; }, kWait, "nothing", &target_, &error_));
    EXPECT_EQ(error_, "the program ended (exit code 9) while waiting for nothing");
}

// Windows of this process laid out like the wizard: a frame with Back, Next and Cancel, and one page
// with the given controls, placed at the top of the frame or below the banner.
TEST(RobotWizard, IdentifiesPagesByTheirControls) {
    using robot::PageKind;
    // Controls alone do not decide. A page without any is Readme at 64 with Cancel enabled,
    // Welcome at 0, and Finish with Cancel disabled. Ids repeat too: 1006 and 1008 occur on both
    // UserInfo and InstallPath.
    const struct {
        std::vector<int> ids;
        int top;
        bool cancelEnabled;
        PageKind kind;
    } cases[] = {
        {{robot::kAcceptRadio, robot::kRejectRadio}, 64, true, PageKind::Licence},
        {{1000}, 64, true, PageKind::Readme},
        {{}, 64, true, PageKind::Readme},
        {{}, 0, true, PageKind::Welcome},
        {{1005, 1006, 1008, 1009}, 64, true, PageKind::UserInfo},
        {{1013, 1014, 1015, 1016, 1017}, 64, true, PageKind::ProgramFolder},
        {{1003, 1006, 1007, 1008, 1011}, 64, true, PageKind::InstallPath},
        {{robot::kStatusText, robot::kProgressBar}, 64, true, PageKind::Progress},
        {{999}, 64, false, PageKind::Finish},
        {{10003, 10004}, 64, false, PageKind::Finish},
        {{}, 64, false, PageKind::Finish},
    };
    struct WindowDeleter {
        // Destroying a window destroys its children as well, so only the frame and the pages need
        // an owner.
        void operator()(HWND window) const { DestroyWindow(window); }
    };
    using Window = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;
    // For a child window the menu argument carries the control id, hence the cast through INT_PTR
    // to pointer size.
    const auto child = [](HWND parent, const char* className, int id, DWORD style, int y) {
        return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | style, 0, y, 400, 200, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    };
    Window frame(CreateWindowExA(0, "#32770", "Frame", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr,
                                 nullptr, nullptr, nullptr));
    ASSERT_NE(frame, nullptr);
    for (int id : {robot::kBackButton, robot::kNextButton, robot::kCancelButton}) {
        child(frame.get(), "Button", id, 0, 300);
    }
    EXPECT_TRUE(robot::WizardFrameQuery(GetCurrentProcessId()).Matches(frame.get()));
    for (const auto& c : cases) {
        SCOPED_TRACE(robot::PageName(c.kind));
        // Set in each round, so a case does not depend on the state the previous one left.
        EnableWindow(robot::Control(frame.get(), robot::kCancelButton), c.cancelEnabled);
        Window page(child(frame.get(), "#32770", 0, 0, c.top));
        // Even radio buttons and the progress bar are plain Static windows here: the ids have to
        // be enough, whatever the class.
        for (int id : c.ids) child(page.get(), "Static", id, 0, 0);

        EXPECT_EQ(robot::CurrentPage(frame.get()), page.get());
        EXPECT_EQ(robot::IdentifyPage(frame.get(), page.get()), c.kind);
        // With its only page hidden the frame has no current page, and its buttons must not be
        // taken for one.
        ShowWindow(page.get(), SW_HIDE);
        EXPECT_EQ(robot::CurrentPage(frame.get()), nullptr);
    }
    EXPECT_EQ(robot::IdentifyPage(frame.get(), nullptr), PageKind::None);
}

TEST(RobotProcess, StartFailsWithoutProgramOrFolder) {
    const struct {
        std::string program;
        std::string folder;
    } cases[] = {
        {HereFile("no-such-program.exe"), ""},
        {HereFile("robot_target.exe"), HereFile("no-such-folder")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " in " + c.folder);
        robot::Process process;
        std::string error;
        EXPECT_FALSE(process.Start(c.program, "", c.folder, &error));
        EXPECT_NE(error.find("cannot start " + c.program), std::string::npos) << error;
        // A process that never started has nothing to wait for, and the error says so instead of
        // reporting a timeout.
        EXPECT_FALSE(process.WaitForExit(robot::Timeout(10), nullptr, &error));
        EXPECT_EQ(error, "no program was started");
    }
}

TEST(RobotBitmap, LoadRefusesWhatIsNotA24BitBitmap) {
    TempFolder folder;
    const std::string path = folder.Path() + "\\bad.bmp";
    std::string error;
    robot::Image image;
    EXPECT_FALSE(robot::LoadBmp(folder.Path() + "\\missing.bmp", &image, &error));

    // A valid 2x2 picture, then the same cut short and with 8 bits per pixel.
    const robot::Image solid = robot::Image::Solid(2, 2, RGB(1, 2, 3));
    ASSERT_TRUE(robot::SaveBmp(solid, path, &error)) << error;
    ASSERT_TRUE(robot::LoadBmp(path, &image, &error)) << error;
    EXPECT_EQ(image.pixels, solid.pixels);
    EXPECT_EQ(image.PixelAt(1, 1), RGB(1, 2, 3));

    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The file has 54 bytes of headers and two rows of 6 bytes padded to 8, 70 bytes in all. Cut
    // at 60, the headers are whole but only 6 of the 16 pixel bytes remain.
    SetFilePointer(file, 60, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    // The file was opened without sharing, so LoadBmp could not open it before this handle is
    // closed.
    CloseHandle(file);
    EXPECT_FALSE(robot::LoadBmp(path, &image, &error));
    EXPECT_NE(error.find("shorter"), std::string::npos) << error;

    // Written afresh, so that the colour depth is the only thing wrong with the file.
    ASSERT_TRUE(robot::SaveBmp(solid, path, &error)) << error;
    file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Offset 28 is the 14-byte file header plus 14 bytes into the info header, where the two-byte
    // bits per pixel field lies, low byte first.
    SetFilePointer(file, 28, nullptr, FILE_BEGIN);
    const BYTE eightBits[2] = {8, 0};
    DWORD written = 0;
    WriteFile(file, eightBits, sizeof eightBits, &written, nullptr);
    CloseHandle(file);
    EXPECT_FALSE(robot::LoadBmp(path, &image, &error));
    EXPECT_NE(error.find("24-bit"), std::string::npos) << error;
}

// The walk program through a wizard that ends with the completion box, and its failures: an
// installation that never ends, and a question box that it does not expect.
TEST(RobotWalk, WalksToTheEndOrFailsWithAReason) {
    const struct {
        const char* end;
        const char* timeoutSeconds;
        DWORD exitCode;
        std::vector<const char*> shots;
    } cases[] = {
        {"complete", "60", 0, {"01-licence.bmp", "02-progress.bmp", "03-complete.bmp"}},
        {"", "3", 1, {"01-licence.bmp", "02-progress.bmp"}},
        {"question", "60", 1, {"01-licence.bmp", "02-progress.bmp", "03-unexpected-box.bmp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        // A new folder for each case, so a picture from an earlier walk cannot pass for one of
        // this walk.
        TempFolder folder;
        // Set before the start because child processes inherit the environment, here through
        // tarvrobot.exe down to the target. An empty end passes null, which removes the variable
        // and the previous case's value with it.
        SetEnvironmentVariableA("TARV_ROBOT_TARGET_END", *c.end ? c.end : nullptr);
        robot::Process walk;
        std::string error;
        ASSERT_TRUE(walk.Start(HereFile("tarvrobot.exe"),
                               "walk \"" + HereFile("robot_target.exe") + "\" --shots \"" + folder.Path() +
                                   "\" --timeout " + c.timeoutSeconds,
                               "", &error))
            << error;
        DWORD exitCode = 0;
        // Twice the longest --timeout, so the walk reaches its own limit first and reports it by
        // exit code.
        ASSERT_TRUE(walk.WaitForExit(robot::Timeout(120000), &exitCode, &error)) << error;
        EXPECT_EQ(exitCode, c.exitCode);
        for (const char* name : c.shots) {
            robot::Image shot;
            EXPECT_TRUE(robot::LoadBmp(folder.Path() + "\\" + name, &shot, &error)) << error;
            EXPECT_FALSE(shot.Empty()) << name;
        }
    }
    SetEnvironmentVariableA("TARV_ROBOT_TARGET_END", nullptr);
}

}  // namespace
