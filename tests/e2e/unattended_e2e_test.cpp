// The setup's command line end to end, as an administrator's script uses it: /S with its exit codes
// and without any window, /D= on the command line and on the install path page, the run log with
// its failure lines, /? and wrong options, one setup of a product at a time; and the benchmarks'
// product, solid in volumes, installed and removed silently.
#include "uninstall_e2e_support.h"

#include <shlobj.h>

#include <string>
#include <utility>
#include <vector>

namespace tarv::e2e {
namespace {

using robot::PageKind;

// The install path page's edit is found by this dialog control id, so it has to match the id in
// the setup's dialog.
constexpr int kInstallPathEdit = 1008;

// HKLM\SOFTWARE\TarvSoft\TarvInstall\<product> "Path", or empty.
std::string InstalledPath(const std::string& product) {
    // MachineText gives "" for a missing key or value and for one that is not a string, so the
    // tests compare with "" to show that nothing was recorded.
    return MachineText("SOFTWARE\\TarvSoft\\TarvInstall\\" + product, "Path");
}

// Two small files; the install path page and the finish page with nothing to run.
Product SmallProduct(Workspace& ws, const std::string& name) {
    ws.w.Write("app/readme.txt", "read me\r\n");
    ws.w.Write("app/data/table.bin", tarvpack::test::RandomBytes(5000, 3));
    Product product;
    product.name = name;
    // The whole app tree goes in with its subfolders: readme.txt lands directly in the install
    // folder and table.bin in data below it. The tests rely on both places when they check and
    // clean up.
    product.fileLines = "Folder = app -> [InstallDir]\n";
    return product;
}

// The fixture takes the starting, watching and log reading from UninstallRun and adds what the
// silent runs share.
class Unattended : public UninstallRun {
protected:
    // Removes what a successful silent run installed, so that the next test starts from a clean prefix.
    void Remove(const Product& product) {
        const std::string entry = UninstallString(product.Title());
        // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap
        // Remove in ASSERT_NO_FATAL_FAILURE to stop there too.
        ASSERT_FALSE(entry.empty());
        EXPECT_EQ(UninstallSilently(entry), 0u) << SilentRunLog();
    }

    // The list comes from WatchUntilExit, which looks at the process's top-level windows about
    // once a millisecond and notes hidden ones as well, so even an invisible helper window fails
    // the test.
    void ExpectNoWindow(const WatchedRun& run) {
        EXPECT_TRUE(run.windows.empty()) << "windows of the silent setup:\n" << Joined(run.windows);
    }
};

TEST_F(Unattended, TheFolderGivenWithBlanksIsUsedAndTheUninstallerRemovesItSilently) {
    const Product product = SmallProduct(ws_, "E2E Silent Folder");
    ASSERT_TRUE(ws_.Pack(product));
    // Two blanks in a row and no quotes: the folder arrives intact only if the setup takes the raw
    // rest of the command line after /D= and does not split it at blanks. That is why /D= comes
    // last.
    const std::string folder = "C:\\Tarv E2E\\Chosen  Folder\\With Blanks";
    const WatchedRun run = RunSetup(ws_.SetupPath(), "/LOG=" + SetupLogPath() + " /S /D=" + folder + "\\");
    EXPECT_EQ(run.code, 0u) << SetupLog();
    ExpectNoWindow(run);
    EXPECT_EQ(tarv::test::ReadBytes(folder + "\\readme.txt"), "read me\r\n");
    EXPECT_EQ(InstalledPath(product.name), folder) << "stored without its trailing backslash";
    EXPECT_FALSE(Exists(product.InstallFolder())) << "the project's folder is not used";
    ASSERT_NO_FATAL_FAILURE(Remove(product));
    EXPECT_FALSE(Exists(folder + "\\readme.txt"));
    // The uninstaller's log is in the temp folder, not in the install folder, so it can still be
    // read after the product is gone.
    EXPECT_NE(SilentRunLog().find("removed file " + folder + "\\readme.txt"), std::string::npos)
        << SilentRunLog();
}

// The name goes into both the product's name and the test's name, so it must be unique and made of
// letters, digits or underscores. The options are a std::string because one case builds its text
// at run time.
struct RefusedCase {
    const char* name;
    std::string options;
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second testing::Test
// beside the one that Unattended already has.
class UnattendedRefused : public Unattended, public ::testing::WithParamInterface<RefusedCase> {};

// What the install path page would refuse, a relative folder and a wrong option: exit code 8, no
// window, nothing installed.
TEST_P(UnattendedRefused, ExitCodeEightWithoutAWindow) {
    // Each case packs a product of its own name, so the folder and registry checks below cannot
    // meet traces of another case.
    const Product product = SmallProduct(ws_, std::string("E2E Refused ") + GetParam().name);
    ASSERT_TRUE(ws_.Pack(product));
    // /S and /LOG go first, so that the case's options end the line and a /D= among them can take
    // all that follows it.
    const WatchedRun run = RunSetup(ws_.SetupPath(), "/S /LOG=" + SetupLogPath() + " " + GetParam().options);
    EXPECT_EQ(run.code, 8u) << SetupLog();
    ExpectNoWindow(run);
    EXPECT_FALSE(Exists(product.InstallFolder()));
    EXPECT_EQ(InstalledPath(product.name), "");
    EXPECT_NE(SetupLog().find("exit code 8"), std::string::npos) << SetupLog();
}

INSTANTIATE_TEST_SUITE_P(Options, UnattendedRefused,
                         ::testing::Values(RefusedCase{"TooShort", "/D=C:"},
                                           RefusedCase{"TooLong", "/D=C:\\" + std::string(297, 'x')},
                                           RefusedCase{"Relative", "/D=Tarv E2E\\Relative"},
                                           RefusedCase{"Unknown", "/Q"},
                                           RefusedCase{"FolderNotLast", "/D= /S"},
                                           RefusedCase{"Argument", "install"}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(Unattended, TheFolderGivenIsWhatTheInstallPathPageShowsAndTheLogRecordsTheCancel) {
    Product product = SmallProduct(ws_, "E2E Preset Folder");
    ASSERT_TRUE(ws_.Pack(product));
    // The run is cancelled before the installation, so this folder is only shown and logged.
    const std::string folder = "D:\\Preset Folder\\Sub";
    // The log works in an interactive run too, and records the user's choice.
    ASSERT_TRUE(
        setup_.Start(ws_.SetupPath(), "/LOG=" + SetupLogPath() + " /D=" + folder, ws_.OutFolder(), &error_))
        << error_;
    WaitForFrame();
    ASSERT_NE(WaitForPage(PageKind::Welcome), nullptr);
    ClickFrame(robot::kNextButton);
    HWND path = WaitForPage(PageKind::InstallPath);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(robot::Text(robot::Control(path, kInstallPathEdit)), folder);
    ClickFrame(robot::kCancelButton);
    const robot::MessageBoxInfo box = WaitForBox("cancel-question");
    ASSERT_NE(box.window, nullptr);
    Answer(box, IDYES);
    EXPECT_EQ(WaitForExit(), 4u);
    // The log is read after the exit, because its exit code line can only be complete once the
    // process has ended.
    const std::string log = SetupLog();
    EXPECT_NE(log.find("install folder " + folder + " (from /D=)"), std::string::npos) << log;
    EXPECT_NE(log.find("the user cancelled the setup before the installation"), std::string::npos) << log;
    EXPECT_NE(log.find("exit code 4"), std::string::npos) << log;
}

TEST_F(Unattended, HelpAndAWrongOptionAnswerInAMessageBox) {
    const Product product = SmallProduct(ws_, "E2E Help");
    ASSERT_TRUE(ws_.Pack(product));
    ASSERT_TRUE(setup_.Start(ws_.SetupPath(), "/?", ws_.OutFolder(), &error_)) << error_;
    robot::MessageBoxInfo box = WaitForBox("help");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.caption, product.Title() + ws_.texts.Get("InstallDesc"));
    EXPECT_EQ(box.text.rfind(ws_.texts.Get("CmdLineUsageDesc"), 0), 0u) << box.text;
    EXPECT_NE(box.text.find("Setup.exe [/S] [/ALLOWDOWNGRADE] [/LOG[=file]] [/D=folder]"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("/S\t" + ws_.texts.Get("CmdLineSilentDesc")), std::string::npos) << box.text;
    Answer(box, IDOK);
    EXPECT_EQ(WaitForExit(), 0u);

    ASSERT_TRUE(setup_.Start(ws_.SetupPath(), "/silent", ws_.OutFolder(), &error_)) << error_;
    box = WaitForBox("wrong-option");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.text.rfind(ws_.texts.Get("CmdLineBadOptionDesc") + "\r\n/silent\r\n", 0), 0u) << box.text;
    Answer(box, IDOK);
    EXPECT_EQ(WaitForExit(), 8u);

    ASSERT_TRUE(setup_.Start(ws_.SetupPath(), "/D=C:", ws_.OutFolder(), &error_)) << error_;
    box = WaitForBox("wrong-folder");
    ASSERT_NE(box.window, nullptr);
    EXPECT_EQ(box.text, ws_.texts.Get("CmdLineBadFolderDesc") + "\r\nC:");
    Answer(box, IDOK);
    EXPECT_EQ(WaitForExit(), 8u);
    EXPECT_FALSE(Exists(product.InstallFolder()));
}

// A product big enough to be running while a second copy starts.
Product BulkProduct(Workspace& ws, const std::string& name) {
    Product product;
    product.name = name;
    ws.w.Write("bulk/big.bin", tarvpack::test::RandomBytes(4 * 1024 * 1024, 5));
    product.fileLines = "File = bulk/big.bin -> [InstallDir]\\big.bin\n";
    return product;
}

TEST_F(Unattended, ASecondSetupOfTheSameProductEndsWithSix) {
    const Product product = BulkProduct(ws_, "E2E One At A Time");
    ASSERT_TRUE(ws_.Pack(product));
    // The first copy waits in its wizard.
    Start(ws_.SetupPath());
    WaitForFrame();
    // Waiting for the Welcome page makes sure that the first copy is fully up before the second
    // starts; otherwise either of them could be the one turned away.
    ASSERT_NE(WaitForPage(PageKind::Welcome), nullptr);

    // The first copy occupies setup_, so the second has its own Process. RunSetup and WaitForBox
    // work on the first copy, which is why the second is watched and answered through direct
    // calls.
    robot::Process second;
    ASSERT_TRUE(second.Start(ws_.SetupPath(), "/S /LOG=" + SetupLogPath(), ws_.OutFolder(), &error_))
        << error_;
    const WatchedRun silent = WatchUntilExit(second);
    EXPECT_EQ(silent.code, 6u) << SetupLog();
    EXPECT_TRUE(silent.windows.empty()) << Joined(silent.windows);
    // The first copy was started without /LOG, so this text is the second copy's alone.
    EXPECT_NE(SetupLog().find("another setup of this product is running"), std::string::npos) << SetupLog();

    ASSERT_TRUE(second.Start(ws_.SetupPath(), "", ws_.OutFolder(), &error_)) << error_;
    const robot::MessageBoxInfo box = robot::WaitForMessageBox(second.Id(), kWait, &second, &error_);
    ASSERT_NE(box.window, nullptr) << error_;
    Screenshot(box.window, "already-running");
    EXPECT_EQ(box.text, ws_.texts.Get("SetupRunningDesc"));
    ASSERT_TRUE(robot::AnswerMessageBox(box, IDOK, kWait, &error_)) << error_;
    DWORD code = 0;
    ASSERT_TRUE(second.WaitForExit(kWait, &code, &error_)) << error_;
    EXPECT_EQ(code, 6u);

    EXPECT_EQ(InstalledPath(product.name), "") << "the first copy is still in its wizard";
    ClickFrame(robot::kCancelButton);
    const robot::MessageBoxInfo cancel = WaitForBox("cancel-question");
    ASSERT_NE(cancel.window, nullptr);
    Answer(cancel, IDYES);
    EXPECT_EQ(WaitForExit(), 4u);
}

TEST_F(Unattended, AMissingVolumeEndsWithFiveWithoutAWindow) {
    ws_.w.Write("app/big.bin", tarvpack::test::RandomBytes(300 * 1024, 11));
    Product product;
    product.name = "E2E Silent Volume";
    product.fileLines = "File = app/big.bin -> [InstallDir]\\big.bin, stored\n";
    // The stub takes its share of volume 1, which leaves at most 150 KB there for data. The file
    // is stored at its full 300 KB, so it has to continue in Setup2.Cab.
    const std::size_t stub = ws_.w.Read("stub.exe").size();
    ASSERT_TRUE(ws_.Pack(product, {"--volume-size", std::to_string(stub + 150 * 1024)}));
    // The assertion also proves that a second volume was made, since deleting a file that does not
    // exist fails.
    ASSERT_TRUE(DeleteFileA(ws_.w.Path("out/Setup2.Cab").string().c_str()));

    const WatchedRun run = RunSetup(ws_.SetupPath(), "/S /LOG=" + SetupLogPath());
    const std::string log = SetupLog();
    EXPECT_EQ(run.code, 5u) << log;
    ExpectNoWindow(run);
    EXPECT_NE(log.find("volume 2 is not at " + ws_.OutFolder() + "\\Setup2.Cab"), std::string::npos) << log;
    EXPECT_NE(
        log.find("file " + product.InstallFolder() + "\\big.bin could not be written: a volume is missing"),
        std::string::npos)
        << log;
    EXPECT_EQ(InstalledPath(product.name), "") << "the installation stopped";
    // The stopped installation recorded no path, so the test clears up by hand: the file first,
    // because RemoveDirectoryA takes only an empty folder. The results are ignored, as the file
    // may not be there.
    DeleteFileA((product.InstallFolder() + "\\big.bin").c_str());
    RemoveDirectoryA(product.InstallFolder().c_str());
}

TEST_F(Unattended, AFileThatCannotBeWrittenEndsWithFiveAndItsWindowsError) {
    Product product = SmallProduct(ws_, "E2E Silent Blocked");
    ASSERT_TRUE(ws_.Pack(product));
    // A folder where the file is to go: Windows refuses to open it for writing.
    const std::string blocked = product.InstallFolder() + "\\readme.txt";
    // This call creates the missing parents too, and it reports an error if the folder already
    // exists, so the assertion needs a prefix without leftovers of an earlier run.
    ASSERT_EQ(SHCreateDirectoryExA(nullptr, blocked.c_str(), nullptr), ERROR_SUCCESS);

    const WatchedRun run = RunSetup(ws_.SetupPath(), "/S /LOG=" + SetupLogPath());
    const std::string log = SetupLog();
    EXPECT_EQ(run.code, 5u) << log;
    ExpectNoWindow(run);
    // The search text ends before the number, so the test does not depend on which error code the
    // system gives.
    const std::size_t at = log.find("file " + blocked + " could not be written: Windows error ");
    ASSERT_NE(at, std::string::npos) << log;
    // The line is cut out from its start to the line break, so that the bracket looked for next
    // cannot come from another line.
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find(" ("), std::string::npos) << "the system's message follows the code: " << line;
    EXPECT_NE(log.find("a silent run stops here"), std::string::npos) << log;
    EXPECT_EQ(InstalledPath(product.name), "");
    // From the inside out, because each folder must be empty to go. table.bin may or may not have
    // been written before the run stopped, so no result is checked.
    RemoveDirectoryA(blocked.c_str());
    DeleteFileA((product.InstallFolder() + "\\data\\table.bin").c_str());
    RemoveDirectoryA((product.InstallFolder() + "\\data").c_str());
    RemoveDirectoryA(product.InstallFolder().c_str());
}

TEST_F(Unattended, ThePreInstallProgramStillDecides) {
    ws_.AddHelper("run/pre.exe");  // exits with 0: the installation is declined
    Product product = SmallProduct(ws_, "E2E Silent Declined");
    // For this program 0 means no: its exit code turns the installation down, and the setup passes
    // that on as its own code 3.
    product.setupLines = "PreInstall = run/pre.exe\n";
    ASSERT_TRUE(ws_.Pack(product));
    const WatchedRun run = RunSetup(ws_.SetupPath(), "/S /LOG=" + SetupLogPath());
    EXPECT_EQ(run.code, 3u) << SetupLog();
    EXPECT_FALSE(Exists(product.InstallFolder()));
    EXPECT_NE(SetupLog().find("ended with exit code 0: it declined the installation"), std::string::npos)
        << SetupLog();
}

TEST_F(Unattended, ARestartIsReportedAndNeverMade) {
    Product product = SmallProduct(ws_, "E2E Silent Restart");
    product.pageLines = "Finish = restart\n";
    ASSERT_TRUE(ws_.Pack(product));
    // /LOG alone: the log goes to the temp folder, named with the product and the time.
    const WatchedRun run = RunSetup(ws_.SetupPath(), "/S /LOG");
    std::string logName;
    for (const std::string& name : TempFolderNames()) {
        // The blank after the title keeps out logs of products whose titles only begin the same
        // way. If several names match, the last one listed is used.
        if (name.rfind("TarvInstall Setup " + product.Title() + " ", 0) == 0 && EndsWith(name, ".log"))
            logName = name;
    }
    ASSERT_FALSE(logName.empty());
    const std::string log = tarv::test::ReadBytes(TempFolder() + logName);
    // The text is already in memory, so the log is deleted before the checks; a failed one then
    // leaves no file for a later run to pick up.
    DeleteFileA((TempFolder() + logName).c_str());
    // 3010 is the Windows code for success with a restart required, so the product is installed
    // and has to be removed at the end.
    EXPECT_EQ(run.code, 3010u) << log;
    ExpectNoWindow(run);
    EXPECT_EQ(InstalledPath(product.name), product.InstallFolder());
    EXPECT_NE(log.find("a silent run never restarts Windows"), std::string::npos) << log;
    ASSERT_NO_FATAL_FAILURE(Remove(product));
}

// The benchmarks' product (the C++ standard headers, the common licences and the cmake program
// of this machine, about 800 files and 21 MB) as tarvpack packs it by default, solid, cut into
// volumes that cut its frames: every file arrives byte for byte, and the uninstaller removes them.
TEST_F(Unattended, TheBenchProductInstallsFromASolidSetupInVolumes) {
    Product product;
    product.name = "E2E Solid Bench";
    product.fileLines =
        "Folder = Z:\\usr\\include\\c++\\12 -> [InstallDir]\\include\n"
        "Folder = Z:\\usr\\share\\common-licenses -> [InstallDir]\\licences\n"
        "File = Z:\\usr\\bin\\cmake -> [InstallDir]\\bin\\cmake\n";
    product.tailSections = "[Uninstall]\nListEntry = yes\nShortcut = no\n";
    ASSERT_TRUE(ws_.Pack(product, {"--volume-size", "1500000"}));
    std::unique_ptr<tarvpack::SetupSet> set = tarvpack::test::OpenSet(ws_.w);
    ASSERT_TRUE(set);
    ASSERT_TRUE(set->Solid());
    EXPECT_GE(set->Files().size(), 700u);
    int cut = 0;
    for (const tarv::SolidStream& s : set->Streams())
        cut += set->VolumeOf(s.offset) != set->VolumeOf(int64_t{s.offset} + s.length - 1) ? 1 : 0;
    EXPECT_GE(cut, 2) << "frames cut by volumes";
    set.reset();
    ASSERT_TRUE(ws_.w.Exists("out/Setup3.Cab"));

    const WatchedRun run = RunSetup(ws_.SetupPath(), "/S /LOG=" + SetupLogPath());
    EXPECT_EQ(run.code, 0u) << SetupLog();
    ExpectNoWindow(run);
    const std::string folder = product.InstallFolder();
    std::vector<std::pair<std::string, std::string>> sources;
    FilesBelow("Z:\\usr\\include\\c++\\12", "include\\", sources);
    FilesBelow("Z:\\usr\\share\\common-licenses", "licences\\", sources);
    sources.emplace_back("bin\\cmake", "Z:\\usr\\bin\\cmake");
    int same = 0;
    for (const auto& [relative, source] : sources) {
        const std::string installed = folder + "\\" + relative;
        if (tarv::test::ReadBytes(installed) == tarv::test::ReadBytes(source)) {
            ++same;
        } else {
            ADD_FAILURE() << installed << " differs from " << source;
        }
    }
    EXPECT_EQ(same, static_cast<int>(sources.size()));
    EXPECT_EQ(InstalledPath(product.name), folder);
    Remove(product);
    EXPECT_FALSE(Exists(folder + "\\bin\\cmake"));
}

}  // namespace
}  // namespace tarv::e2e
