// The sample product (examples/sample, staged by the build with its program) packed behind this
// build's setup.exe and installed through every page of the wizard, as a user would: then what the
// installation left is checked against the staged sources. It runs at 96 and at 120 dpi.
#include "shell_link_test_support.h"
#include "uninstall_e2e_support.h"

#include <shlobj.h>

#include <string>
#include <vector>

namespace tarv::e2e {
namespace {

using robot::PageKind;

constexpr int kUserNameEdit = 1005;
constexpr int kCompanyEdit = 1006;
constexpr int kInstallPathEdit = 1008;

const char kTitle[] = "Sample Notes 1.0";
const char kUserKey[] = "SOFTWARE\\Sample Notes";
const char kProductKey[] = "SOFTWARE\\TarvSoft\\TarvInstall\\Sample Notes";

std::string StagedSample() { return WindowsView(TARV_SAMPLE_DIR); }

std::string ShellFolder(int csidl) {
    char folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder))) return "";
    return folder;
}

SIZE ClientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return SIZE{client.right - client.left, client.bottom - client.top};
}

// The description's files: staged source (relative to sample.ini) and where the setup puts it.
struct InstalledFile {
    const char* source;
    const char* target;  // below the install folder
};

const InstalledFile kFiles[] = {
    {"bin\\SampleNotes.exe", "SampleNotes.exe"},
    {"product\\Docs\\readme.htm", "Docs\\readme.htm"},
    {"product\\Docs\\notepad.bmp", "Docs\\notepad.bmp"},
    {"product\\Notes\\Welcome.txt", "Notes\\Welcome.txt"},
    {"product\\Notes\\Examples\\Recipes\\Pancakes.txt", "Notes\\Examples\\Recipes\\Pancakes.txt"},
    {"data\\examples.zip", "Notes\\examples.zip"},  // stored, not compressed
};

class SampleProduct : public UninstallRun {
protected:
    // Packs the staged sample with the packer's default language file, as an author would.
    bool PackSample() {
        ws_.w.SetDefaultLanguageFile(WindowsView(TARV_SOURCE_DIR) + "\\tools\\tarvpack\\lang\\default.lng");
        const tarvpack::test::RunResult result = ws_.w.Build({}, StagedSample() + "\\sample.ini");
        EXPECT_EQ(result.code, 0) << result.err;
        return result.code == 0;
    }

    // Next, once the page of `kind` is shown.
    void Next(PageKind kind) {
        ASSERT_NE(WaitForPage(kind), nullptr);
        ClickFrame(robot::kNextButton);
    }

    // Through every page with its defaults; the finish page's programs are not started.
    void InstallWithDefaults() {
        ASSERT_TRUE(PackSample());
        Start(ws_.SetupPath());
        WaitForFrame();
        Next(PageKind::Welcome);
        ASSERT_NO_FATAL_FAILURE(AcceptLicence());
        ClickFrame(robot::kNextButton);
        for (PageKind kind :
             {PageKind::Readme, PageKind::UserInfo, PageKind::ProgramFolder, PageKind::InstallPath})
            ASSERT_NO_FATAL_FAILURE(Next(kind));
        HWND finish = WaitForPage(PageKind::Finish);
        ASSERT_NE(finish, nullptr);
        for (int id : robot::ControlIds(finish)) {
            HWND box = robot::Control(finish, id);
            ASSERT_TRUE(robot::Click(box, &error_)) << error_;
            WaitFor([&] { return robot::CheckState(box) == BST_UNCHECKED; }, "a finish box unchecked");
        }
        ClickFrame(robot::kNextButton);
        ASSERT_EQ(WaitForExit(), 0u);
    }
};

TEST_F(SampleProduct, EveryPageAndWhatTheInstallationLeaves) {
    ASSERT_TRUE(PackSample());
    Start(ws_.SetupPath());
    WaitForFrame();
    EXPECT_EQ(robot::Text(frame_), kTitle + ws_.texts.Get("InstallDesc"));

    // The page area follows the display: the large layout above 96 dpi.
    HWND welcome = WaitForPage(PageKind::Welcome);
    ASSERT_NE(welcome, nullptr);
    const bool large = DisplayDpi() > 96;
    std::printf("display: %d dpi\n", DisplayDpi());
    EXPECT_EQ(ClientSize(welcome).cx, large ? 730 : 548);
    EXPECT_EQ(ClientSize(welcome).cy, large ? 386 : 314);
    ClickFrame(robot::kNextButton);

    ASSERT_NO_FATAL_FAILURE(AcceptLicence());
    Screenshot(frame_, "licence-accepted");
    ClickFrame(robot::kNextButton);
    Next(PageKind::Readme);

    HWND user = WaitForPage(PageKind::UserInfo);
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(robot::SetText(robot::Control(user, kUserNameEdit), "Ada Tester"));
    ASSERT_TRUE(robot::SetText(robot::Control(user, kCompanyEdit), "Tester & Sons Ltd"));
    Screenshot(frame_, "user-information-typed");
    ClickFrame(robot::kNextButton);
    Next(PageKind::ProgramFolder);

    // The default install path, kept.
    HWND path = WaitForPage(PageKind::InstallPath);
    ASSERT_NE(path, nullptr);
    const std::string folder = robot::Text(robot::Control(path, kInstallPathEdit));
    EXPECT_EQ(folder, ShellFolder(CSIDL_PROGRAM_FILES) + "\\TarvSoft\\Sample Notes");
    EXPECT_EQ(ClientSize(path).cx, large ? 730 : 548);
    ClickFrame(robot::kNextButton);

    ASSERT_NE(WaitForPage(PageKind::Progress), nullptr);
    HWND finish = WaitForPage(PageKind::Finish);
    ASSERT_NE(finish, nullptr);
    // Both programs unchecked, so that nothing stays open after the setup.
    std::vector<HWND> boxes;
    for (int id : robot::ControlIds(finish)) boxes.push_back(robot::Control(finish, id));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(robot::Text(boxes[0]), "Start Sample Notes now");
    EXPECT_EQ(robot::Text(boxes[1]), "Show the Read Me file");
    for (HWND box : boxes) {
        EXPECT_EQ(robot::CheckState(box), BST_CHECKED);
        ASSERT_TRUE(robot::Click(box, &error_)) << error_;
        WaitFor([&] { return robot::CheckState(box) == BST_UNCHECKED; }, "a finish box unchecked");
    }
    Screenshot(frame_, "finish-unchecked");
    ClickFrame(robot::kNextButton);
    EXPECT_EQ(WaitForExit(), 0u);

    // The files, byte for byte as staged; the registry script imported and deleted; the empty folder.
    for (const InstalledFile& file : kFiles) {
        const std::string staged = tarv::test::ReadBytes(StagedSample() + "\\" + file.source);
        ASSERT_FALSE(staged.empty()) << "not staged: " << file.source;
        EXPECT_EQ(tarv::test::ReadBytes(folder + "\\" + file.target), staged) << file.target;
    }
    EXPECT_EQ(tarv::test::ReadBytes(WindowsFolder() + "\\Fonts\\DejaVuSansMono.ttf"),
              tarv::test::ReadBytes(StagedSample() + "\\fonts\\DejaVuSansMono.ttf"));
    EXPECT_FALSE(Exists(folder + "\\defaults.reg"));
    EXPECT_EQ(MachineText(std::string(kUserKey) + "\\Defaults", "FontName"), "DejaVu Sans Mono");
    const DWORD backups = GetFileAttributesA((folder + "\\Backups").c_str());
    EXPECT_TRUE(backups != INVALID_FILE_ATTRIBUTES && (backups & FILE_ATTRIBUTE_DIRECTORY) != 0);

    // What was typed, where the description's [UserInfo] says; the product's own values.
    EXPECT_EQ(MachineText(kUserKey, "User"), "Ada Tester");
    EXPECT_EQ(MachineText(kUserKey, "Company"), "Tester & Sons Ltd");
    EXPECT_EQ(MachineText(kUserKey, "Version"), "1.0");
    EXPECT_EQ(MachineText(kProductKey, "Path"), folder);
    HKEY settings = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Sample Notes", 0, KEY_READ, &settings),
              ERROR_SUCCESS)
        << "the per-user settings key";
    if (settings != nullptr) RegCloseKey(settings);

    // The uninstall log and the entry in the list of installed programs that points at it.
    const std::string log = folder + "\\TarvInstall " + kTitle + ".xml";
    // The saved install project: the uninstaller reads the installed files from it.
    const std::string logText = tarv::test::ReadBytes(log);
    EXPECT_NE(logText.find("SampleNotes.exe"), std::string::npos) << log;
    EXPECT_NE(logText.find("Pancakes.txt"), std::string::npos) << log;
    const std::string entry =
        std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTitle;
    EXPECT_EQ(MachineText(entry, "DisplayName"), kTitle);
    EXPECT_EQ(MachineText(entry, "UninstallString"), WindowsFolder() + "\\Tarv-UnInstall.exe " + log);
    // What "Apps & features", winget and distribution systems read beside them.
    const struct {
        const char* name;
        std::string text;
    } texts[] = {
        {"QuietUninstallString", "\"" + WindowsFolder() + "\\Tarv-UnInstall.exe\" /S " + log},
        {"DisplayVersion", "1.0"},
        {"Publisher", "TarvSoft"},
        {"InstallLocation", folder},
        {"DisplayIcon", folder + "\\SampleNotes.exe"},
        {"URLInfoAbout", "https://example.com/sample-notes"},
        {"HelpLink", "https://example.com/sample-notes/help"},
    };
    for (const auto& value : texts) EXPECT_EQ(MachineText(entry, value.name), value.text) << value.name;
    EXPECT_EQ(MachineText(entry, "InstallDate").size(), 8u);
    // The product's files in KB, rounded up: at least the program itself.
    const DWORD size = MachineNumber(entry, "EstimatedSize");
    EXPECT_GE(size, static_cast<DWORD>((tarv::test::ReadBytes(folder + "\\SampleNotes.exe").size() + 1023) / 1024));
    EXPECT_LT(size, 64u * 1024u);
    EXPECT_EQ(MachineNumber(entry, "NoModify"), 1u);
    EXPECT_EQ(MachineNumber(entry, "NoRepair"), 1u);

    // The program group (the program folder page's default) with both shortcuts and the uninstall
    // shortcut; the program's shortcut also on the desktop.
    const std::string group = MachineText(std::string(kProductKey) + "\\1.0", "ProgramFolder");
    EXPECT_EQ(group, ShellFolder(CSIDL_COMMON_PROGRAMS) + "\\Sample Notes");
    const std::string uninstallLink = group + "\\" + ws_.texts.Get("UnInstallDesc") + kTitle + ".lnk";
    const struct {
        std::string link, target;
    } shortcuts[] = {
        {group + "\\Sample Notes.lnk", folder + "\\SampleNotes.exe"},
        {group + "\\Sample Notes Read Me.lnk", folder + "\\Docs\\readme.htm"},
        {uninstallLink, WindowsFolder() + "\\Tarv-UnInstall.exe"},
        {ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Sample Notes.lnk", folder + "\\SampleNotes.exe"},
    };
    for (const auto& shortcut : shortcuts) {
        EXPECT_TRUE(Exists(shortcut.link)) << shortcut.link;
        const test::ShellLink link = test::ReadShellLink(shortcut.link);
        EXPECT_TRUE(link.loaded) << shortcut.link;
        EXPECT_EQ(link.path, shortcut.target) << shortcut.link;
    }
    EXPECT_EQ(MachineText(std::string(kProductKey) + "\\1.0", "UnInstallFileLink"),
              group + "\\" + ws_.texts.Get("UnInstallDesc") + kTitle + ".lnk");
    // The run-stamped temp files are checked by the fixture when the test ends. The product goes
    // again, so that the next test starts from a prefix without it.
    EXPECT_EQ(UninstallSilently(UninstallString(kTitle)), 0u) << SilentRunLog();
    Restart();
}

// The sample goes in through every page and out through the uninstaller's windows, started from
// its Uninstall entry; after the restart that the uninstaller itself waits for, the prefix is as it
// was.
TEST_F(SampleProduct, RoundTripThroughTheUninstallersWindows) {
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    ASSERT_NO_FATAL_FAILURE(InstallWithDefaults());
    ASSERT_FALSE(UninstallString(kTitle).empty());
    EXPECT_TRUE(Exists(WindowsFolder() + "\\Tarv-UnInstall.exe"));
    EXPECT_EQ(UninstallThroughWindows(kTitle, UninstallString(kTitle)), 0u);
    EXPECT_TRUE(UninstallString(kTitle).empty());
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectOnlyLeftovers(before);
}

TEST_F(SampleProduct, RoundTripSilently) {
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    ASSERT_NO_FATAL_FAILURE(InstallWithDefaults());
    EXPECT_EQ(UninstallSilently(UninstallString(kTitle)), 0u) << SilentRunLog();
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectOnlyLeftovers(before);
}

// The entry's QuietUninstallString, run exactly as it stands (as winget and distribution systems
// run it), removes the product without a window or a question.
TEST_F(SampleProduct, RoundTripThroughTheQuietUninstallString) {
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    ASSERT_NO_FATAL_FAILURE(InstallWithDefaults());
    const std::string entry = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kTitle;
    const std::string quiet = MachineText(entry, "QuietUninstallString");
    ASSERT_FALSE(quiet.empty());
    StartUninstaller(quiet);
    // A question would stay unanswered and the wait would fail.
    EXPECT_EQ(WaitForUninstallerExit(), 0u);
    EXPECT_TRUE(UninstallString(kTitle).empty());
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectOnlyLeftovers(before);
}

// The sample shows every page. /S leaves what the wizard leaves with every page's proposal taken
// (the same files, folders, registry keys and values, shortcuts and uninstall registration) and
// never creates a window; its run log lists every file.
TEST_F(SampleProduct, SilentInstallLeavesWhatTheWizardLeavesWithoutAWindow) {
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    ASSERT_NO_FATAL_FAILURE(InstallWithDefaults());
    const std::vector<std::string> wizard =
        ChangedEntries(test::Compare(before, test::PrefixSnapshot::Take()).Without(TestLogs()));
    EXPECT_EQ(UninstallSilently(UninstallString(kTitle)), 0u) << SilentRunLog();
    ASSERT_NO_FATAL_FAILURE(Restart());

    const WatchedRun run = RunSetup(ws_.SetupPath(), "/S /LOG=" + SetupLogPath());
    EXPECT_EQ(run.code, 0u) << SetupLog();
    EXPECT_TRUE(run.windows.empty()) << "windows of the silent setup:\n" << Joined(run.windows);
    const test::SnapshotDifference silentDifference =
        test::Compare(before, test::PrefixSnapshot::Take()).Without(TestLogs());
    EXPECT_EQ(Joined(ChangedEntries(silentDifference)), Joined(wizard));

    const std::string log = SetupLog();
    EXPECT_EQ(log.compare(0, 3, "\xEF\xBB\xBF"), 0) << "UTF-8 with a byte order mark";
    const std::string folder = ShellFolder(CSIDL_PROGRAM_FILES) + "\\TarvSoft\\Sample Notes";
    for (const InstalledFile& file : kFiles) {
        const std::string size = std::to_string(tarv::test::ReadBytes(folder + "\\" + file.target).size());
        EXPECT_NE(log.find("file " + folder + "\\" + file.target + " (" + size + " bytes)"),
                  std::string::npos)
            << file.target << "\n"
            << log;
    }
    EXPECT_NE(log.find("the licence agreement is accepted"), std::string::npos) << log;
    EXPECT_NE(log.find("registry HKEY_LOCAL_MACHINE\\SOFTWARE\\Sample Notes [Version] = \"1.0\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("shortcut " + ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\Sample Notes.Lnk to " + folder +
                       "\\SampleNotes.exe"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("font " + WindowsFolder() + "\\Fonts\\DejaVuSansMono.ttf added"), std::string::npos)
        << log;
    EXPECT_NE(log.find("uninstall log " + folder + "\\TarvInstall " + kTitle + ".xml"), std::string::npos)
        << log;
    EXPECT_NE(log.find("a silent run starts none of the finish page's programs"), std::string::npos) << log;
    EXPECT_NE(log.find("exit code 0"), std::string::npos) << log;

    EXPECT_EQ(UninstallSilently(UninstallString(kTitle)), 0u) << SilentRunLog();
    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectOnlyLeftovers(before);
}

}  // namespace
}  // namespace tarv::e2e
