// Round trips: the prefix's files and registry are recorded, a product with every kind of thing a
// setup installs goes in through the real setup.exe and its wizard, and comes out through the real
// Tarv-UnInstall.exe started from its Uninstall entry's exact command line, through its windows or
// silently; the prefix must then be as before but for the documented leftovers. Also: Cancel during
// the removal and a second run, a file in use, a missing log, and Chinese products on Chinese
// systems (their own ctest entries, with LC_ALL set).
#include "uninstall_e2e_support.h"

#include "../win/host_links.h"

#include <shlobj.h>

#include <string>
#include <vector>

namespace tarv::e2e {
namespace {

using robot::PageKind;

constexpr int kUserNameEdit = 1005;
constexpr int kCompanyEdit = 1006;

std::string SourcePath(const std::string& relative) { return WindowsView(TARV_SOURCE_DIR) + "\\" + relative; }

std::string ShellFolder(int csidl) {
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return "";
    return folder;
}

// A product with every kind of thing: nested folders, a stored file, a registry script, a font, a
// COM component of ours, registry values, user information, shortcuts in the program group, on the
// desktop and in the Startup folder.
Product EveryKind(Workspace& ws, const std::string& name) {
    ws.w.Write("app/readme.txt", "read me\r\n");
    ws.w.Write("app/Docs/Guide/deep/notes.txt", tarvpack::test::TextBytes(3000, 7));
    ws.w.Write("app/data.bin", tarvpack::test::RandomBytes(20000, 8));
    ws.w.Write("stored/archive.zip", tarvpack::test::RandomBytes(4000, 9));
    ws.w.Write("reg/settings.reg",
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + name + "\\Script]\r\n\"FromScript\"=\"yes\"\r\n");
    ws.w.Write("font/E2EMono.ttf",
               tarv::test::ReadBytes(SourcePath("examples\\sample\\fonts\\DejaVuSansMono.ttf")));
    ws.w.Write("component/e2ectl.dll", tarv::test::ReadBytes(WindowsView(TARV_TEST_COMPONENT)));
    Product product;
    product.name = name;
    product.productExtra = "ProgramGroup = " + name + "\n";
    product.pageLines = "UserInfo = yes\nProgramFolder = yes\n";
    product.fileLines =
        "Folder = app -> [InstallDir]\n"
        "File = stored/archive.zip -> [InstallDir]\\Data\\archive.zip, stored\n"
        "File = reg/settings.reg -> [InstallDir]\\settings.reg, registry\n"
        "File = font/E2EMono.ttf -> [Windows Directory]\\Fonts\\E2EMono.ttf\n"
        "File = component/e2ectl.dll -> [InstallDir]\\bin\\e2ectl.dll\n"
        "EmptyFolder = [InstallDir]\\Logs\n";
    product.tailSections = "[UserInfo]\nKey = \\SOFTWARE\\" + name +
                           "\n"
                           "[Shortcut]\nName = " +
                           name +
                           " Notes\nTarget = [InstallDir]\\Docs\\Guide\\deep\\notes.txt\n"
                           "Desktop = yes\nStartup = yes\n"
                           "[Registry]\nKey = \\SOFTWARE\\" +
                           name +
                           "\nName = Version\nValue = 1.0\n"
                           "[Registry]\nKey = \\SOFTWARE\\" +
                           name +
                           "\nName = Runs\nValue = 3\nType = number\n"
                           "[Registry]\nRoot = HKCU\nKey = \\Software\\" +
                           name +
                           "\\Settings\nKeyOnly = yes\n"
                           "[Registry]\nRoot = HKCR\nKey = \\.e2etarv\nValue = " +
                           name +
                           ".Document\n"
                           "[Fonts]\nFont = [Windows Directory]\\Fonts\\E2EMono.ttf\n"
                           "[Components]\nComponent = [InstallDir]\\bin\\e2ectl.dll\n"
                           "[Uninstall]\nListEntry = yes\nShortcut = yes\n";
    return product;
}

class RoundTrip : public UninstallRun {
protected:
    // Installs through `pages` (Next on each; the user information typed on its page), then the
    // progress and finish pages.
    void InstallThrough(const Product& product, const std::vector<PageKind>& pages) {
        ASSERT_TRUE(ws_.Pack(product));
        Start(ws_.SetupPath());
        WaitForFrame();
        for (PageKind kind : pages) {
            HWND page = WaitForPage(kind);
            ASSERT_NE(page, nullptr);
            if (kind == PageKind::UserInfo) {
                ASSERT_TRUE(robot::SetText(robot::Control(page, kUserNameEdit), "Ada Tester"));
                ASSERT_TRUE(robot::SetText(robot::Control(page, kCompanyEdit), "Tester Ltd"));
            }
            ClickFrame(robot::kNextButton);
        }
        ASSERT_NE(WaitForPage(PageKind::Finish), nullptr);
        ClickFrame(robot::kNextButton);
        ASSERT_EQ(WaitForExit(), 0u);
    }

    // Every page the product with every kind shows.
    void InstallThroughTheWizard(const Product& product) {
        InstallThrough(
            product, {PageKind::Welcome, PageKind::UserInfo, PageKind::ProgramFolder, PageKind::InstallPath});
    }

    void ExpectInstalled(const Product& product) {
        const std::string folder = product.InstallFolder();
        EXPECT_TRUE(Exists(folder + "\\Docs\\Guide\\deep\\notes.txt"));
        EXPECT_TRUE(Exists(WindowsFolder() + "\\Fonts\\E2EMono.ttf"));
        EXPECT_EQ(MachineText("SOFTWARE\\" + product.name, "User"), "Ada Tester");
        EXPECT_EQ(MachineText("SOFTWARE\\" + product.name + "\\Script", "FromScript"), "yes");
        EXPECT_TRUE(Exists(ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\" + product.name + " Notes.lnk"));
        EXPECT_TRUE(Exists(ShellFolder(CSIDL_COMMON_STARTUP) + "\\" + product.name + " Notes.lnk"));
        EXPECT_FALSE(UninstallString(product.Title()).empty());
    }
};

TEST_F(RoundTrip, EveryKindThroughTheUninstallersWindows) {
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    const Product product = EveryKind(ws_, "E2E Every Kind");
    ASSERT_NO_FATAL_FAILURE(InstallThroughTheWizard(product));
    ExpectInstalled(product);

    EXPECT_EQ(UninstallThroughWindows(product.Title(), UninstallString(product.Title())), 0u);
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectOnlyLeftovers(before);
}

// /S with everything a setup installs: what the wizard leaves, but for the user information,
// which the wizard's user typed and a silent run takes as proposed; no window at any time.
TEST_F(RoundTrip, EveryKindSilentInstallLeavesWhatTheWizardLeaves) {
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    const Product product = EveryKind(ws_, "E2E Every Kind Silent");
    ASSERT_NO_FATAL_FAILURE(InstallThroughTheWizard(product));
    const std::vector<std::string> wizard =
        ChangedEntries(test::Compare(before, test::PrefixSnapshot::Take()).Without(TestLogs()));
    EXPECT_EQ(UninstallSilently(UninstallString(product.Title())), 0u) << SilentRunLog();
    ASSERT_NO_FATAL_FAILURE(Restart());

    const WatchedRun run = RunSetup(ws_.SetupPath(), "/S /LOG=" + SetupLogPath());
    EXPECT_EQ(run.code, 0u) << SetupLog();
    EXPECT_TRUE(run.windows.empty()) << "windows of the silent setup:\n" << Joined(run.windows);
    EXPECT_EQ(Joined(ChangedEntries(test::Compare(before, test::PrefixSnapshot::Take()).Without(TestLogs()))),
              Joined(wizard));
    EXPECT_TRUE(Exists(product.InstallFolder() + "\\Docs\\Guide\\deep\\notes.txt"));
    const std::string log = SetupLog();
    EXPECT_NE(log.find("component " + product.InstallFolder() +
                       "\\bin\\e2ectl.dll registered by Regsvr32: exit code 0"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("registry file " + product.InstallFolder() + "\\settings.reg imported"),
              std::string::npos)
        << log;

    EXPECT_EQ(UninstallSilently(UninstallString(product.Title())), 0u) << SilentRunLog();
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectOnlyLeftovers(before);
}

TEST_F(RoundTrip, EveryKindSilently) {
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    const Product product = EveryKind(ws_, "E2E Every Kind Silent");
    ASSERT_NO_FATAL_FAILURE(InstallThroughTheWizard(product));
    ExpectInstalled(product);

    EXPECT_EQ(UninstallSilently(UninstallString(product.Title())), 0u) << SilentRunLog();
    // The last product's removal schedules the uninstaller itself, and its summary counts it.
    const std::string log = SilentRunLog();
    EXPECT_NE(log.find("scheduled shared file " + WindowsFolder() + "\\Tarv-UnInstall.exe for the restart"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("scheduled for the restart 1, could not remove 0"), std::string::npos) << log;
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectOnlyLeftovers(before);
}

// Enough small files for the removal to last while the robot presses Cancel.
Product ManyFiles(Workspace& ws, const std::string& name) {
    for (int i = 0; i < 1500; ++i)
        ws.w.Write("many/part" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".txt",
                   "small file");
    Product product;
    product.name = name;
    product.fileLines = "Folder = many -> [InstallDir]\n";
    product.tailSections = "[Uninstall]\nListEntry = yes\nShortcut = no\n";
    return product;
}

class RemovalQuestions : public RoundTrip {
protected:
    void InstallSimply(const Product& product) {
        InstallThrough(product, {PageKind::Welcome, PageKind::InstallPath});
    }

    // Starts the removal through the windows and presses Cancel as soon as the progress window is
    // up; returns the question it asks.
    robot::MessageBoxInfo CancelDuringRemoval(const Product& product) {
        StartUninstaller(UninstallString(product.Title()));
        robot::MessageBoxInfo question = WaitForUninstallerBox("uninstall-question");
        if (question.window == nullptr) return question;
        Answer(question, IDYES);
        HWND progress = FindProgressWindow();
        EXPECT_NE(progress, nullptr) << "the removal ended before its window was seen";
        if (progress == nullptr) return robot::MessageBoxInfo();
        // Once the bar has moved a little: the removal is under way.
        HWND bar = robot::Control(progress, kUninstallBar);
        WaitFor([&] { return robot::ProgressPosition(bar) >= 3 || !uninstaller_.Running(); },
                "the bar moving");
        EXPECT_TRUE(robot::ClickControl(progress, IDCANCEL, &error_)) << error_;
        robot::MessageBoxInfo stop =
            robot::WaitForMessageBox(uninstaller_.Id(), kWait, &uninstaller_, &error_);
        EXPECT_NE(stop.window, nullptr) << error_;
        if (stop.window == nullptr) return stop;
        // The removal waits for the answer: the progress window, with the question moved below it,
        // and the question.
        RECT area{};
        GetWindowRect(progress, &area);
        SetWindowPos(stop.window, nullptr, area.left, area.bottom + 8, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Screenshot(progress, "uninstall-progress", 300);
        Screenshot(stop.window, "uninstall-cancel-question");
        EXPECT_EQ(stop.text, UninstallText("UnInstallCancelDesc"));
        EXPECT_EQ(robot::Text(robot::Control(progress, kUninstallStatus)), UninstallText("RemoveFileDesc"));
        return stop;
    }
};

TEST_F(RemovalQuestions, CancelStopsBetweenItemsAndASecondRunFinishes) {
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    const Product product = ManyFiles(ws_, "E2E Cancelled");
    ASSERT_NO_FATAL_FAILURE(InstallSimply(product));
    const robot::MessageBoxInfo stop = CancelDuringRemoval(product);
    ASSERT_NE(stop.window, nullptr);
    Answer(stop, IDYES);
    EXPECT_EQ(WaitForUninstallerExit(), 4u);
    // Stopped part of the way: what a second run needs is there.
    const std::string log = product.InstallFolder() + "\\TarvInstall " + product.Title() + ".xml";
    EXPECT_TRUE(Exists(log));
    EXPECT_FALSE(UninstallString(product.Title()).empty());

    EXPECT_EQ(UninstallThroughWindows(product.Title(), UninstallString(product.Title())), 0u);
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectOnlyLeftovers(before);
}

TEST_F(RemovalQuestions, CancelAnsweredNoGoesOn) {
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    const Product product = ManyFiles(ws_, "E2E Not Cancelled");
    ASSERT_NO_FATAL_FAILURE(InstallSimply(product));
    const robot::MessageBoxInfo stop = CancelDuringRemoval(product);
    ASSERT_NE(stop.window, nullptr);
    Answer(stop, IDNO);
    robot::MessageBoxInfo done = WaitForUninstallerBox("uninstall-complete");
    ASSERT_NE(done.window, nullptr);
    Answer(done, IDOK);
    EXPECT_EQ(WaitForUninstallerExit(), 0u);
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectOnlyLeftovers(before);
}

TEST_F(RemovalQuestions, AFileInUseWaitsForTheRestart) {
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    Product product = ManyFiles(ws_, "E2E In Use");
    ws_.w.Write("component/e2ectl.dll", tarv::test::ReadBytes(WindowsView(TARV_TEST_COMPONENT)));
    product.fileLines += "File = component/e2ectl.dll -> [InstallDir]\\part3\\busy.dll\n";
    ASSERT_NO_FATAL_FAILURE(InstallSimply(product));
    // This program loads one of the product's files, as a running program loads its own: it can
    // be moved, not deleted. It goes aside now, and from there at the restart.
    const std::string busy = product.InstallFolder() + "\\part3\\busy.dll";
    HMODULE held = LoadLibraryExA(busy.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(held, nullptr);

    StartUninstaller(UninstallString(product.Title()));
    robot::MessageBoxInfo question = WaitForUninstallerBox("uninstall-question");
    ASSERT_NE(question.window, nullptr);
    Answer(question, IDYES);
    robot::MessageBoxInfo done = WaitForUninstallerBox("uninstall-restart-question");
    ASSERT_NE(done.window, nullptr);
    EXPECT_EQ(done.text, product.Title() + UninstallText("UnInstallComplete") + "\r\n\r\n" +
                             UninstallText("UnInstallRestartDesc"));
    EXPECT_EQ(done.buttons, (std::vector<int>{IDYES, IDNO}));
    Answer(done, IDNO);
    EXPECT_EQ(WaitForUninstallerExit(), 3010u);
    FreeLibrary(held);
    EXPECT_FALSE(Exists(busy));
    EXPECT_FALSE(Exists(product.InstallFolder()));
    EXPECT_TRUE(UninstallString(product.Title()).empty());

    ASSERT_NO_FATAL_FAILURE(Restart());
    EXPECT_FALSE(Exists(busy));
    ExpectOnlyLeftovers(before);
}

// A subfolder swapped for a link to another folder while the question waits: the removal stops
// at it, and nothing of the other folder's files of the same names goes.
TEST_F(RemovalQuestions, ASubfolderSwappedWhileTheQuestionWaitsStopsTheRemoval) {
    const Product product = ManyFiles(ws_, "E2E Link");
    ASSERT_NO_FATAL_FAILURE(InstallSimply(product));
    const std::string part = product.InstallFolder() + "\\part7";
    const std::string other = TempFolder() + "e2e other part7";
    CreateDirectoryA(other.c_str(), nullptr);
    for (int i = 700; i < 800; ++i)
        tarv::test::WriteBytes(other + "\\file" + std::to_string(i) + ".txt", "not the product's");

    StartUninstaller(UninstallString(product.Title()));
    robot::MessageBoxInfo question = WaitForUninstallerBox("uninstall-question");
    ASSERT_NE(question.window, nullptr);
    ASSERT_TRUE(MoveFileA(part.c_str(), (part + " moved").c_str()));
    ASSERT_NO_FATAL_FAILURE(tarv::test::MakeLink(part, other));
    Answer(question, IDYES);
    robot::MessageBoxInfo failed = WaitForUninstallerBox("uninstall-stopped-at-a-link");
    ASSERT_NE(failed.window, nullptr);
    EXPECT_EQ(failed.text,
              UninstallText("UnInstallFailed") + "\r\n\r\n" + UninstallText("UnInstallLinkFoundDesc"));
    Answer(failed, IDOK);
    EXPECT_EQ(WaitForUninstallerExit(), 13u);
    tarv::test::RemoveLink(part);
    for (int i = 700; i < 800; ++i)
        EXPECT_EQ(tarv::test::ReadBytes(other + "\\file" + std::to_string(i) + ".txt"), "not the product's")
            << i;
    // The registration stays: with the folder back, a second run removes the rest.
    ASSERT_FALSE(UninstallString(product.Title()).empty());
    ASSERT_TRUE(MoveFileA((part + " moved").c_str(), part.c_str()));
    EXPECT_EQ(UninstallSilently(UninstallString(product.Title())), 0u) << SilentRunLog();
    EXPECT_FALSE(Exists(product.InstallFolder()));
}

TEST_F(RemovalQuestions, AMissingLogAsksBeforeTheEntryGoes) {
    Product product = ManyFiles(ws_, "E2E Orphan");
    ASSERT_NO_FATAL_FAILURE(InstallSimply(product));
    const std::string log = product.InstallFolder() + "\\TarvInstall " + product.Title() + ".xml";
    ASSERT_TRUE(DeleteFileA(log.c_str()));

    StartUninstaller(UninstallString(product.Title()));
    robot::MessageBoxInfo box = WaitForUninstallerBox("uninstall-missing-log");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.text, UninstallText("UnInstallLogErrorDesc") + "\r\n\r\n" +
                            UninstallText("UnInstallRemoveEntryDesc"));
    Answer(box, IDYES);
    EXPECT_EQ(WaitForUninstallerExit(), 9u);
    EXPECT_TRUE(UninstallString(product.Title()).empty()) << "the entry goes at the user's word";
    EXPECT_TRUE(Exists(product.InstallFolder() + "\\part3\\file300.txt")) << "nothing else is removed";
}

// The names of a Chinese product in the system's own script: simplified on a GB2312 system,
// traditional on a Big5 one (with 許 and 功, whose Big5 trail byte is a backslash).
struct ChineseNames {
    std::string name, folder, subFolder, file, shortcut;
    std::string codePage;  // the project's code page for tarvpack
};

ChineseNames NamesForThisSystem() {
    if (GetACP() == 950) return {"中文產品", "文件", "許功能範例", "產品說明.txt", "說明捷徑", "950"};
    return {"中文产品", "文档", "示例", "产品说明.txt", "说明快捷方式", "936"};
}

class ChineseRoundTrip : public RoundTrip {
protected:
    Product ChineseProduct(const ChineseNames& n, const std::string& suffix) {
        ws_.w.Write(n.folder + "/" + n.subFolder + "/" + n.file, "中文 text\r\n");
        ws_.w.Write(n.folder + "/readme.txt", "read me\r\n");
        Product product;
        product.name = n.name + suffix;
        product.productExtra = "CodePage = " + n.codePage + "\nProgramGroup = " + n.name + suffix + "\n";
        product.pageLines = "ProgramFolder = yes\n";
        product.fileLines = "Folder = " + n.folder + " -> [InstallDir]\\" + n.folder + "\n";
        product.tailSections = "[Shortcut]\nName = " + n.shortcut + "\nTarget = [InstallDir]\\" + n.folder +
                               "\\" + n.subFolder + "\\" + n.file +
                               "\nDesktop = yes\n"
                               "[Registry]\nKey = \\SOFTWARE\\" +
                               n.name + suffix + "\nName = " + n.subFolder + "\nValue = " + n.file + "\n";
        return product;
    }

    void Install(const Product& product) {
        InstallThrough(product, {PageKind::Welcome, PageKind::ProgramFolder, PageKind::InstallPath});
    }

    void ExpectInstalled(const ChineseNames& n, const Product& product) {
        const std::string folder = Ansi(product.InstallFolder());
        EXPECT_EQ(tarv::test::ReadBytes(folder + "\\" + Ansi(n.folder + "\\" + n.subFolder + "\\" + n.file)),
                  "中文 text\r\n");
        EXPECT_TRUE(Exists(ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\" + Ansi(n.shortcut) + ".lnk"));
        EXPECT_EQ(MachineText("SOFTWARE\\" + Ansi(product.name), Ansi(n.subFolder).c_str()), Ansi(n.file));
        EXPECT_FALSE(UninstallString(Ansi(product.Title())).empty());
    }
};

TEST_F(ChineseRoundTrip, ChineseNamesInAndOutThroughTheWindows) {
    const ChineseNames n = NamesForThisSystem();
    std::printf("code page %u, product %s\n", GetACP(), n.name.c_str());
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    const Product product = ChineseProduct(n, "");
    ASSERT_NO_FATAL_FAILURE(Install(product));
    ExpectInstalled(n, product);
    const std::string title = Ansi(product.Title());
    EXPECT_EQ(UninstallThroughWindows(title, UninstallString(title)), 0u);
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectOnlyLeftovers(before);
}

TEST_F(ChineseRoundTrip, ChineseNamesInAndOutSilently) {
    const ChineseNames n = NamesForThisSystem();
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    const Product product = ChineseProduct(n, " 2");
    ASSERT_NO_FATAL_FAILURE(Install(product));
    ExpectInstalled(n, product);
    const std::string title = Ansi(product.Title());
    EXPECT_EQ(UninstallSilently(UninstallString(title)), 0u) << SilentRunLog();
    // The run log is UTF-8 whatever the system's code page: the Chinese names come out as written.
    EXPECT_NE(SilentRunLog().find("removed file C:\\Tarv E2E\\" + product.name + "\\" + n.folder + "\\" +
                                  n.subFolder + "\\" + n.file),
              std::string::npos)
        << SilentRunLog();
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectOnlyLeftovers(before);
}

// /S /D= with a Chinese folder on a Chinese system: the product goes there, and the run log is
// UTF-8 with the Chinese names as written.
TEST_F(ChineseRoundTrip, ChineseFolderGivenOnTheCommandLineAndTheRunLog) {
    const ChineseNames n = NamesForThisSystem();
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    const Product product = ChineseProduct(n, " 3");
    ASSERT_TRUE(ws_.Pack(product));
    const std::string folder = "C:\\Tarv E2E\\" + n.folder + " " + n.subFolder;
    const WatchedRun run = RunSetup(ws_.SetupPath(), "/S /LOG=" + SetupLogPath() + " /D=" + Ansi(folder));
    const std::string log = SetupLog();
    EXPECT_EQ(run.code, 0u) << log;
    EXPECT_TRUE(run.windows.empty()) << Joined(run.windows);
    EXPECT_EQ(tarv::test::ReadBytes(Ansi(folder + "\\" + n.folder + "\\" + n.subFolder + "\\" + n.file)),
              "中文 text\r\n");
    EXPECT_EQ(MachineText("SOFTWARE\\TarvSoft\\TarvInstall\\" + Ansi(product.name), "Path"), Ansi(folder));
    EXPECT_EQ(log.compare(0, 3, "\xEF\xBB\xBF"), 0);
    const std::wstring wide = [&] {
        const int n16 = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, log.data(),
                                            static_cast<int>(log.size()), nullptr, 0);
        return std::wstring(static_cast<std::size_t>(n16 > 0 ? n16 : 0), L' ');
    }();
    EXPECT_FALSE(wide.empty()) << "the run log is valid UTF-8";
    EXPECT_NE(log.find("install folder " + folder + " (from /D=)"), std::string::npos) << log;
    const std::string size = std::to_string(std::string("中文 text\r\n").size());
    EXPECT_NE(log.find("file " + folder + "\\" + n.folder + "\\" + n.subFolder + "\\" + n.file + " (" + size +
                       " bytes)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("product " + product.Title()), std::string::npos) << log;

    const std::string title = Ansi(product.Title());
    EXPECT_EQ(UninstallSilently(UninstallString(title)), 0u) << SilentRunLog();
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectOnlyLeftovers(before, {"* folder C:\\Tarv E2E"});
}

}  // namespace
}  // namespace tarv::e2e
