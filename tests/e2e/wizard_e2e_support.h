// The setup program driven end to end: a product packed in the test behind the real setup.exe of
// this build, started by the robot in the same Wine prefix, driven through its windows, and checked
// on disk and in the registry afterwards. Every page visited is saved as a screenshot.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "robot/robot.h"
#include "support/temp_dir.h"
#include "tarvpack_test_support.h"

namespace tarv::e2e {

namespace robot = tarv::robot;

// Generous bounds against a hang only; a normal step takes a fraction of them.
constexpr robot::Timeout kWait{60000};

// A host path of the build (from CMake) in the Windows view of the prefix's Z: drive.
inline std::string WindowsView(const std::string& hostPath) {
    std::string path = "Z:" + hostPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

inline bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The section of the shipped language file that the setup shows on this system: the one whose
// header lists the system locale's code (LC_ALL=C.UTF-8 gives 0x0409, zh_CN 0x0804, zh_TW 0x0404),
// else the first. Its texts are in the system's code page, as the programs show them.
class ShippedTexts {
public:
    ShippedTexts()
        : bytes_(
              tarv::test::ReadBytes(WindowsView(TARV_SOURCE_DIR) + "\\tools\\tarvpack\\lang\\default.lng")) {}

    const std::string& FileBytes() const { return bytes_; }

    // The text of `key` in that section, everything after "=" up to the line's end.
    std::string Get(const std::string& key) const {
        const std::string section = Section();
        const std::string wanted = "\n" + key + "=";
        const std::size_t at = section.find(wanted);
        if (at == std::string::npos) return "<no " + key + ">";
        const std::size_t from = at + wanted.size();
        std::string text = section.substr(from, section.find('\n', from) - from);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return text;
    }

private:
    // From the chosen header's line end to the next header.
    std::string Section() const {
        char code[16];
        std::snprintf(code, sizeof code, "%lX", static_cast<unsigned long>(GetSystemDefaultLCID()));
        std::size_t start = 0;
        for (std::size_t at = bytes_.find("[Language="); at != std::string::npos;
             at = bytes_.find("\n[Language=", at + 1)) {
            const std::size_t from = bytes_.find('=', at) + 1;
            const std::string codes = "," + bytes_.substr(from, bytes_.find(']', from) - from) + ",";
            if (codes.find("," + std::string(code) + ",") != std::string::npos) {
                start = at;
                break;
            }
        }
        const std::size_t body = bytes_.find('\n', start);
        return bytes_.substr(body, bytes_.find("\n[", body + 1) - body);
    }

    std::string bytes_;
};

// One product to pack: its files and description lines, packed behind this build's setup.exe.
struct Product {
    std::string name;  // unique per test: it names the product's registry key and install folder
    std::string version = "1.0";
    std::string productExtra;  // more [Product] lines
    std::string setupLines;    // [Setup] lines after the language file
    std::string pageLines;     // [Pages]
    std::string fileLines;     // [Files]
    std::string tailSections;  // [Run] sections and the like

    // A blank in it: paths the setup builds must survive one.
    std::string InstallFolder() const { return "C:\\Tarv E2E\\" + name; }
    std::string Title() const { return name + " " + version; }
};

class Workspace {
public:
    Workspace() {
        w.Write("stub.exe", tarv::test::ReadBytes(WindowsView(TARV_SETUP_EXE)));
        // Beside the stub, as the builds put it: the packer takes the uninstaller from there.
        w.Write("Tarv-UnInstall.exe", tarv::test::ReadBytes(WindowsView(TARV_UNINSTALLER_EXE)));
        w.Write("lang.lng", texts.FileBytes());
    }

    // One of our helper programs (host path from the build), under `relative` in the workspace.
    // Each leaves "<its path>.ran" when it runs.
    void AddHelper(const std::string& relative, const std::string& helper = TARV_EXIT_CODE_PROGRAM) {
        w.Write(relative, tarv::test::ReadBytes(WindowsView(helper)));
    }

    // Packs out/Setup.exe (and its volumes); fails the test when the packer refuses.
    bool Pack(const Product& product, const std::vector<std::string>& buildArgs = {}) {
        const std::string description =
            "[Product]\nName = " + product.name + "\nVersion = " + product.version +
            "\nCompany = TarvSoft\nInstallPath = [Absolute Directory]" + product.InstallFolder() + "\n" +
            product.productExtra + "\n[Setup]\nLanguageFile = lang.lng\n" + product.setupLines +
            "\n[Pages]\n" + product.pageLines + "\n[Files]\n" + product.fileLines + "\n" +
            product.tailSections;
        w.Write("desc.ini", description);
        const tarvpack::test::RunResult result = w.Build(buildArgs);
        EXPECT_EQ(result.code, 0) << result.err;
        return result.code == 0;
    }

    std::string SetupPath() const { return w.Path("out/Setup.exe").string(); }
    std::string OutFolder() const { return w.Path("out").string(); }

    ShippedTexts texts;
    tarvpack::test::Workspace w;
};

// The files below `folder`, recursively: each one's path below it ("Docs\\a.txt") and its whole
// path, in the order they are found.
inline void FilesBelow(const std::string& folder, const std::string& prefix,
                       std::vector<std::pair<std::string, std::string>>& files) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            FilesBelow(folder + "\\" + name, prefix + name + "\\", files);
        } else {
            files.emplace_back(prefix + name, folder + "\\" + name);
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

// The paths below `folder` of the files below it, sorted.
inline std::vector<std::string> FileNamesBelow(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    FilesBelow(folder, "", files);
    std::vector<std::string> names;
    for (const auto& file : files) names.push_back(file.first);
    std::sort(names.begin(), names.end());
    return names;
}

// The names in the temp folder (GetTempPathA), sorted.
inline std::vector<std::string> TempFolderNames() {
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((std::string(folder) + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string TempFolder() {
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    return folder;
}

// Whether a name in the temp folder is a setup run's own folder: "Tarv-" and 32 hexadecimal digits.
inline bool IsRunFolderName(const std::string& name) {
    return name.size() == 37 && name.compare(0, 5, "Tarv-") == 0;
}

// Removes a run's folder that a killed setup left in the temp folder, with its files.
inline void RemoveRunFolder(const std::string& name) {
    const std::string folder = TempFolder() + name;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((folder + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

inline bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

inline  // The process's top-level dialog without controls: the splash (the loading dialog has its text, the
        // frame its buttons).
    HWND
    FindSplash(DWORD processId) {
    robot::WindowQuery query;
    query.processId = processId;
    query.className = "#32770";
    for (HWND window : robot::FindTopWindows(query)) {
        if (robot::ControlIds(window).empty()) return window;
    }
    return nullptr;
}

inline int DisplayDpi() {
    HDC screen = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    DeleteDC(screen);
    return dpi;
}

// One run of a packed setup, with the robot. Teardown ends the setup if a test left it running and
// checks that no run-stamped temp file is left; the pre-install program's own markers ("*.ran")
// are its business, not the setup's, and are removed.
class WizardRun : public ::testing::Test {
protected:
    void SetUp() override {
        tempBefore_ = TempFolderNames();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        shots_ = WindowsView(TARV_SCREENSHOT_DIR);
        CreateDirectoryA(shots_.c_str(), nullptr);
        shots_ += std::string("\\") + info->test_suite_name() + "." + info->name();
        // The same test runs again at another resolution: its pictures go beside, not over, these.
        if (const int dpi = DisplayDpi(); dpi != 96) shots_ += "-" + std::to_string(dpi) + "dpi";
        for (char& c : shots_) {
            if (c == '/') c = '-';
        }
        CreateDirectoryA(shots_.c_str(), nullptr);
        std::printf("screenshots: %s\n", shots_.c_str());
    }

    void TearDown() override {
        if (setup_.Running()) {
            ADD_FAILURE() << "the setup was still running at the end of the test";
            setup_.Terminate(99);
        }
        std::vector<std::string> after = TempFolderNames();
        std::vector<std::string> added;
        std::set_difference(after.begin(), after.end(), tempBefore_.begin(), tempBefore_.end(),
                            std::back_inserter(added));
        for (const std::string& name : added) {
            // The run's own folder of temp files, "Tarv-" and 32 hexadecimal digits.
            if (IsRunFolderName(name)) ADD_FAILURE() << "temp folder left: " << name;
            if (name.find("TarvInstall") == std::string::npos) continue;
            if (EndsWith(name, ".ran")) {
                DeleteFileA((TempFolder() + name).c_str());
                continue;
            }
            ADD_FAILURE() << "temp file left: " << name;
        }
    }

    // Starts the setup in its own folder, as a user would from its medium.
    void Start(const std::string& setupPath) {
        const std::string folder = setupPath.substr(0, setupPath.find_last_of('\\'));
        ASSERT_TRUE(setup_.Start(setupPath, "", folder, &error_)) << error_;
    }

    void WaitForFrame() {
        frame_ = robot::WaitForTopWindow(robot::WizardFrameQuery(setup_.Id()), kWait, &setup_, &error_);
        ASSERT_NE(frame_, nullptr) << error_;
    }

    // Waits until the current page is of `kind` and saves its screenshot.
    HWND WaitForPage(robot::PageKind kind) {
        HWND page = nullptr;
        const bool shown = robot::WaitUntil(
            [&] {
                page = IsWindowVisible(frame_) ? robot::CurrentPage(frame_) : nullptr;
                return page != nullptr && robot::IdentifyPage(frame_, page) == kind;
            },
            kWait, std::string("the ") + robot::PageName(kind) + " page", &setup_, &error_);
        EXPECT_TRUE(shown) << error_;
        if (!shown) return nullptr;
        // The progress page of a small product lasts only a moment: take it at once.
        Screenshot(frame_, robot::PageName(kind), kind == robot::PageKind::Progress ? 0 : 200);
        return page;
    }

    void ClickFrame(int id) { ASSERT_TRUE(robot::ClickControl(frame_, id, &error_)) << error_; }

    // Next on each page until the progress page, which starts the installation.
    void WalkToProgress(const std::vector<robot::PageKind>& pages) {
        for (robot::PageKind kind : pages) {
            ASSERT_NE(WaitForPage(kind), nullptr);
            ClickFrame(robot::kNextButton);
        }
    }

    // The licence page: Next stays off until the licence is accepted, and comes on with it.
    void AcceptLicence() {
        HWND licence = WaitForPage(robot::PageKind::Licence);
        ASSERT_NE(licence, nullptr);
        EXPECT_FALSE(robot::IsEnabled(robot::Control(frame_, robot::kNextButton)));
        ASSERT_TRUE(robot::ClickControl(licence, robot::kAcceptRadio, &error_)) << error_;
        ASSERT_TRUE(WaitFor([&] { return robot::IsEnabled(robot::Control(frame_, robot::kNextButton)); },
                            "Next enabled after accepting the licence"));
    }

    robot::MessageBoxInfo WaitForBox(const std::string& name) {
        robot::MessageBoxInfo box = robot::WaitForMessageBox(setup_.Id(), kWait, &setup_, &error_);
        EXPECT_NE(box.window, nullptr) << error_;
        if (box.window != nullptr) Screenshot(box.window, name);
        return box;
    }

    // The volume prompt (its location edit, Browse and Cancel), with a screenshot; null on a timeout.
    HWND WaitForVolumePrompt() {
        robot::WindowQuery query;
        query.processId = setup_.Id();
        query.className = "#32770";
        query.childIds = {1013, 1020, 1022};
        const HWND prompt = robot::WaitForTopWindow(query, kWait, &setup_, &error_);
        if (prompt != nullptr) Screenshot(prompt, "volume-prompt");
        return prompt;
    }

    void Answer(const robot::MessageBoxInfo& box, int button) {
        ASSERT_TRUE(robot::AnswerMessageBox(box, button, kWait, &error_)) << error_;
    }

    DWORD WaitForExit() {
        DWORD code = 0xFFFFFFFF;
        EXPECT_TRUE(setup_.WaitForExit(kWait, &code, &error_)) << error_;
        return code;
    }

    // Ends a run that is done with the wizard: Cancel on the welcome page, Yes, and a clean exit.
    void CancelFromWelcome() {
        ASSERT_NE(WaitForPage(robot::PageKind::Welcome), nullptr);
        ClickFrame(robot::kCancelButton);
        const robot::MessageBoxInfo box = WaitForBox("cancel-question");
        ASSERT_NE(box.window, nullptr);
        Answer(box, IDYES);
        EXPECT_EQ(WaitForExit(), 4u) << "cancelled by the user";
    }

    bool WaitFor(const std::function<bool()>& condition, const std::string& what) {
        const bool held = robot::WaitUntil(condition, kWait, what, nullptr, &error_);
        EXPECT_TRUE(held) << error_;
        return held;
    }

    // A moment for the setup to react to what was just posted, before a check that nothing changed.
    static void Settle() { Sleep(700); }

    // `paintWait`: milliseconds for the window to finish painting after it was shown.
    void Screenshot(HWND window, const std::string& name, DWORD paintWait = 200) {
        char file[96];
        std::snprintf(file, sizeof file, "\\%02d-%s.bmp", ++shotCount_, name.c_str());
        Sleep(paintWait);
        std::string error;
        EXPECT_TRUE(robot::SaveBmp(robot::CaptureWindow(window), shots_ + file, &error)) << error;
    }

    Workspace ws_;
    robot::Process setup_;
    HWND frame_ = nullptr;
    std::string error_;
    std::string shots_;
    int shotCount_ = 0;
    std::vector<std::string> tempBefore_;
};

}  // namespace tarv::e2e
