// Start-up's windows under a display: the loading dialog and the splash ignore Enter, Escape and
// the close request and end by themselves; the splash sits centred in its picture's size; whole
// start-up passes end the right way and leave no temp file behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/setup_session.h"
#include "error_box_answerer.h"
#include "paths/folder_variables.h"
#include "resource_ids.h"
#include "startup/ad_picture.h"
#include "startup/loading_dialog.h"
#include "startup/setup_app.h"
#include "startup/setup_check.h"
#include "startup_fixture.h"
#include "support/temp_dir.h"

namespace tarv {
namespace {

using test::AnyTempFileLeft;
using test::FileExists;
using test::StartupWorkspace;
using test::TempFilePath;

// Posted behind the keys: when it arrives, every key before it has been handled.
constexpr UINT kMarker = WM_APP + 17;

// A start-up window whose timer waits until a helper thread's keys and close request have been
// handled, so that they certainly come before the window's own end. Records the window's state
// at that point.
template <typename Window>
class Poked : public Window {
public:
    using Window::Window;

    std::atomic<HWND> window{nullptr};
    bool markerSeen = false;
    bool visibleAtMarker = false;
    BoundString textAtMarker;
    RECT rectAtMarker{};
    // Ends the window at the marker (for a window that has no timer of its own).
    bool endAtMarker = false;

protected:
    BOOL OnInitDialog() override {
        const BOOL result = Window::OnInitDialog();
        window = this->Handle();
        return result;
    }
    void OnTimer(UINT_PTR id) override {
        if (markerSeen) Window::OnTimer(id);
    }
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override {
        if (message != kMarker) return Window::OnMessage(message, wParam, lParam, handled);
        markerSeen = true;
        visibleAtMarker = IsWindowVisible(this->Handle()) != 0;
        textAtMarker = this->ItemText(1005);
        GetWindowRect(this->Handle(), &rectAtMarker);
        if (endAtMarker) this->End(IDABORT);
        handled = true;
        return 0;
    }
};

// Shows `dialog` modally while a helper thread posts Enter, Escape and a close request to it, then
// the marker. A dialog that one of them ended never sees the marker: its modal loop has stopped. Returns what
// the dialog ended with.
template <typename Window>
INT_PTR ShowAndPoke(Poked<Window>& dialog) {
    std::thread helper([&dialog] {
        HWND window = nullptr;
        // Once the user can see it: a modal dialog without WS_VISIBLE appears when its queue
        // first runs empty.
        for (int i = 0; i < 1000; ++i, Sleep(10)) {
            window = dialog.window.load();
            if (window != nullptr && IsWindowVisible(window)) break;
        }
        if (window == nullptr) return;
        for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
            PostMessageA(window, WM_KEYDOWN, key, 1);
            PostMessageA(window, WM_KEYUP, key, 0xC0000001);
        }
        PostMessageA(window, WM_CLOSE, 0, 0);
        PostMessageA(window, kMarker, 0, 0);
    });
    const INT_PTR result = dialog.DoModal(nullptr);
    helper.join();
    return result;
}

// The keys are real: a dialog that keeps the default OK and Cancel ends at the first of them.
TEST(StartupDisplayWindows, TheKeysEndAnOrdinaryDialog) {
    Poked<ui::Dialog> plain(IDD_LOADING);
    plain.endAtMarker = true;
    const INT_PTR result = ShowAndPoke(plain);
    EXPECT_TRUE(result == IDOK || result == IDCANCEL) << result;
    EXPECT_FALSE(plain.markerSeen && plain.visibleAtMarker);
}

using StartupDisplayTest = test::LoadedSetupTest;

TEST_F(StartupDisplayTest, LoadingDialogStaysUntilTheExtractionHasRun) {
    ASSERT_NO_FATAL_FAILURE(Load(StartupWorkspace::AllTempFiles()));
    session_.installStop = 1;  // the dialog starts the run afresh
    Poked<CLoadingDlg> loading(session_);
    EXPECT_EQ(ShowAndPoke(loading), IDOK);
    EXPECT_TRUE(loading.markerSeen);
    EXPECT_TRUE(loading.visibleAtMarker) << "closed by a key or the close request";
    EXPECT_EQ(loading.textAtMarker.Bytes(), test::kLoadingText);
    EXPECT_TRUE(loading.Done());
    EXPECT_EQ(session_.installStop.load(), 0);
    ASSERT_EQ(session_.tempFiles.Count(), 2 + 5);
    for (const char* name : test::kTempNames) EXPECT_TRUE(FileExists(TempFilePath(session_, name))) << name;
}

TEST_F(StartupDisplayTest, LoadingDialogReportsAFailedExtraction) {
    ASSERT_NO_FATAL_FAILURE(Load(StartupWorkspace::AllTempFiles()));
    const std::string blocked = TempFilePath(session_, test::kTempNames[2]);
    ASSERT_TRUE(CreateDirectoryA(blocked.c_str(), nullptr));
    CLoadingDlg loading(session_);
    EXPECT_EQ(loading.DoModal(nullptr), IDOK);
    RemoveDirectoryA(blocked.c_str());
    EXPECT_TRUE(loading.Done());
    EXPECT_EQ(session_.installStop.load(), 1);
    EXPECT_FALSE(FileExists(TempFilePath(session_, test::kTempNames[3])));
}

TEST(StartupDisplaySplash, IgnoresKeysSitsCentredAndClosesByItself) {
    test::TempDir dir;
    test::WriteBytes(dir.File("splash.bmp"), test::Bitmap24(400, 300));
    Poked<CShowAdPicture> splash(BoundString(dir.File("splash.bmp").c_str()));
    EXPECT_EQ(ShowAndPoke(splash), IDOK);
    EXPECT_TRUE(splash.markerSeen);
    EXPECT_TRUE(splash.visibleAtMarker) << "closed by a key or the close request";
    EXPECT_TRUE(splash.MayClose());
    const POINT at = CentredPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 400, 300);
    EXPECT_EQ(splash.rectAtMarker.left, at.x);
    EXPECT_EQ(splash.rectAtMarker.top, at.y);
    EXPECT_EQ(splash.rectAtMarker.right - splash.rectAtMarker.left, 400);
    EXPECT_EQ(splash.rectAtMarker.bottom - splash.rectAtMarker.top, 300);
}

// Whole start-up passes over packed setups.
class StartupDisplayRunTest : public ::testing::Test {
protected:
    ExitCode Run(const std::string& setupLines) {
        if (!ws_.Pack(setupLines)) return kExitNoSetupData;
        StartupParts parts;
        parts.wizard = [this](SetupSession& session) {
            ++wizards_;
            // The temp files are still there while the wizard runs.
            bannerDuringWizard_ = FileExists(TempFilePath(session, "~TarvInstall-TopFramePicture.bmp"));
            installFolderDuringWizard_ = session.installFolder.Bytes();
        };
        return RunSetup(session_, ws_.SetupPath().c_str(), parts);
    }

    void ExpectNoTempFileLeft() {
        std::string left;
        EXPECT_FALSE(AnyTempFileLeft(session_, left)) << left;
        EXPECT_GE(session_.tempFiles.Count(), 2);
        EXPECT_EQ(session_.installStop.load(), 1);
    }

    StartupWorkspace ws_;
    SetupSession session_{0x409};
    int wizards_ = 0;
    bool bannerDuringWizard_ = false;
    std::string installFolderDuringWizard_;
};

TEST_F(StartupDisplayRunTest, APreInstallProgramExitingWithZeroEndsTheSetup) {
    ws_.w.Write("run/pre.exe", test::ReadBytes(test::FolderOfThisProgram() + "\\exit_code_program.exe"));
    EXPECT_EQ(Run("BannerPicture = art/banner.bmp\nPreInstall = run/pre.exe\n"),
              kExitPreInstallVeto);
    EXPECT_EQ(wizards_, 0);
    // Only the program's exit code 0 ends the setup so; its marker went with the run's folder.
    EXPECT_FALSE(FileExists(session_.tempFolder.Path().Bytes())) << "the run's folder is left";
    ExpectNoTempFileLeft();
}

TEST_F(StartupDisplayRunTest, APreInstallProgramThatCannotStartLetsTheWizardCome) {
    ws_.w.Write("run/pre.exe", "not a program");
    test::ErrorBoxAnswerer answerer;
    EXPECT_EQ(Run("BannerPicture = art/banner.bmp\nPreInstall = run/pre.exe\n"), kExitSuccess);
    answerer.Stop();
    EXPECT_EQ(answerer.Boxes(), 1);
    EXPECT_EQ(wizards_, 1);
    EXPECT_TRUE(bannerDuringWizard_);
    EXPECT_EQ(installFolderDuringWizard_,
              ExpandFolderVariable("[Program Files]\\TarvSoft\\Viewer", "").Bytes());
    ExpectNoTempFileLeft();
}

// The banner runs on into a second volume file that is missing; the prompt is cancelled.
TEST_F(StartupDisplayRunTest, AMissingVolumeDuringTheLoadingDialogEndsTheSetup) {
    // A banner that does not compress, so that it surely runs on into the second volume.
    ws_.w.Write("art/banner.bmp", "BM" + tarvpack::test::RandomBytes(2000, 9));
    ASSERT_TRUE(ws_.Pack("BannerPicture = art/banner.bmp\nWelcomePicture = art/welcome.bmp\n", "",
                         {"--volume-size", "3200"}));
    ASSERT_TRUE(ws_.w.Exists("out/Setup2.Cab"));
    std::remove(ws_.w.Path("out/Setup2.Cab").string().c_str());
    struct CancellingPrompt : VolumePrompt {
        BoundString AskForVolume(const BoundString& expectedPath, int volumeNumber) override {
            asked.push_back(expectedPath.Bytes() + "#" + std::to_string(volumeNumber));
            return "";
        }
        std::vector<std::string> asked;
    } prompt;
    StartupParts parts;
    parts.wizard = [this](SetupSession&) { ++wizards_; };
    parts.volumePrompt = &prompt;
    // The user gave up at the prompt: a cancel, as at the prompt during the installation.
    EXPECT_EQ(RunSetup(session_, ws_.SetupPath().c_str(), parts), kExitCancelled);
    EXPECT_EQ(wizards_, 0);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_NE(prompt.asked[0].find("Setup2.Cab#2"), std::string::npos) << prompt.asked[0];
    // The banner's partly written file was listed and is gone; the welcome picture was never tried.
    EXPECT_EQ(session_.tempFiles.Count(), 3);
    EXPECT_EQ(session_.tempFiles.At(2).Bytes(), TempFilePath(session_, test::kTempNames[1]));
    ExpectNoTempFileLeft();
}

// A flipped byte in the payload: said before anything is extracted, in the built-in texts.
TEST_F(StartupDisplayRunTest, ADamagedSetupFileIsSaidBeforeAnythingIsExtracted) {
    ASSERT_TRUE(ws_.Pack("BannerPicture = art/banner.bmp\n"));
    std::string bytes = test::ReadBytes(ws_.SetupPath());
    bytes[tarvpack::test::Workspace::kStubSize + 10] ^= 0x01;
    test::WriteBytes(ws_.SetupPath(), bytes);
    StartupParts parts;
    parts.wizard = [this](SetupSession&) { ++wizards_; };
    test::ErrorBoxAnswerer answerer("Setup");
    EXPECT_EQ(RunSetup(session_, ws_.SetupPath().c_str(), parts), kExitDamaged);
    answerer.Stop();
    EXPECT_EQ(wizards_, 0);
    ASSERT_EQ(answerer.Boxes(), 1);
    std::string text;
    for (const std::string& piece : answerer.Texts()) text += piece + "|";
    EXPECT_NE(text.find("The setup file is damaged or incomplete:\r\n" + ws_.SetupPath()), std::string::npos)
        << text;
    EXPECT_NE(text.find("Setup has not changed anything on this computer."), std::string::npos) << text;
    EXPECT_NE(text.find("Please get a new copy"), std::string::npos) << text;
    // Only the project document's name was listed, and it was never written.
    ASSERT_EQ(session_.tempFiles.Count(), 1);
    EXPECT_FALSE(FileExists(session_.tempFiles.At(0).Bytes()));
}

// The banner lies in a damaged second volume: no question, the volume is named.
TEST_F(StartupDisplayRunTest, ADamagedVolumeDuringTheLoadingDialogIsSaid) {
    ws_.w.Write("art/banner.bmp", "BM" + tarvpack::test::RandomBytes(2000, 9));
    ASSERT_TRUE(ws_.Pack("BannerPicture = art/banner.bmp\n", "", {"--volume-size", "3200"}));
    std::string volume = ws_.w.Read("out/Setup2.Cab");
    volume[20] ^= 0x01;
    ws_.w.Write("out/Setup2.Cab", volume);
    struct RefusingPrompt : VolumePrompt {
        BoundString AskForVolume(const BoundString&, int) override {
            ++asked;
            return "";
        }
        int asked = 0;
    } prompt;
    StartupParts parts;
    parts.wizard = [this](SetupSession&) { ++wizards_; };
    parts.volumePrompt = &prompt;
    test::ErrorBoxAnswerer answerer("Setup");
    EXPECT_EQ(RunSetup(session_, ws_.SetupPath().c_str(), parts), kExitDamaged);
    answerer.Stop();
    EXPECT_EQ(wizards_, 0);
    EXPECT_EQ(prompt.asked, 0);
    ASSERT_EQ(answerer.Boxes(), 1);
    std::string text;
    for (const std::string& piece : answerer.Texts()) text += piece + "|";
    EXPECT_NE(text.find("belongs to another setup:\r\n" + ws_.w.Path("out/Setup2.Cab").string()),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Setup has not changed anything"), std::string::npos) << text;
    ExpectNoTempFileLeft();
}

BOOL CALLBACK FindCheckingWindow(HWND window, LPARAM result) {
    char text[128] = {};
    GetDlgItemTextA(window, 1005, text, sizeof text);
    if (std::string(text).rfind("Checking the setup file", 0) != 0) return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

// The window appears only once the check has taken a moment, says how far it has come, and goes
// with the check.
TEST(StartupDisplayCheck, TheProgressWindowComesAfterAMomentAndGoes) {
    const auto findWindow = [] {
        HWND found = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FindCheckingWindow, reinterpret_cast<LPARAM>(&found));
        return found;
    };
    {
        CheckProgressWindow progress(1252);
        progress.Checked(10, 100);
        EXPECT_FALSE(progress.Shown()) << "at once";
        Sleep(CheckProgressWindow::kDelayMs + 50);
        progress.Checked(100, 100);
        EXPECT_FALSE(progress.Shown()) << "a check that has ended shows nothing";
        progress.Checked(42, 100);
        ASSERT_TRUE(progress.Shown());
        const HWND window = findWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(IsWindowVisible(window));
        char text[128] = {};
        GetDlgItemTextA(window, 1005, text, sizeof text);
        EXPECT_STREQ(text, "Checking the setup file... 42%");
        progress.Checked(99, 100);
        GetDlgItemTextA(window, 1005, text, sizeof text);
        EXPECT_STREQ(text, "Checking the setup file... 99%");
    }
    EXPECT_EQ(findWindow(), nullptr);
}

// The names in the temp folder.
std::vector<std::string> TempFolderNames() {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((std::string(folder) + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// The real setup.exe with a payload: the loading dialog, then a pre-install program that exits
// with 0. The program ends with its code for that, and the temp folder holds nothing new but the
// pre-install program's own marker.
TEST(StartupDisplayProgram, SetupExeEndsAfterItsPreInstallProgramAndCleansUp) {
    std::string setupExe = std::string("Z:") + TARV_SETUP_EXE;
    for (char& c : setupExe) {
        if (c == '/') c = '\\';
    }
    StartupWorkspace ws;
    ws.w.Write("stub.exe", test::ReadBytes(setupExe));
    ws.w.Write("run/pre.exe", test::ReadBytes(test::FolderOfThisProgram() + "\\exit_code_program.exe"));
    ASSERT_TRUE(ws.Pack(StartupWorkspace::AllTempFiles() + "PreInstall = run/pre.exe\n"));
    // The whole sequence up to the pre-install program runs, the splash's five seconds included.
    const std::vector<std::string> before = TempFolderNames();

    std::string commandLine = "\"" + ws.SetupPath() + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    // A bound against a hang only, far beyond any real run.
    const DWORD waited = WaitForSingleObject(process.hProcess, 120000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "setup.exe did not end";
    EXPECT_EQ(code, static_cast<DWORD>(kExitPreInstallVeto));

    const std::vector<std::string> after = TempFolderNames();
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    // Nothing is left: the run's folder went with every file in it, the program's marker too.
    EXPECT_TRUE(added.empty()) << added[0];
}

}  // namespace
}  // namespace tarv
