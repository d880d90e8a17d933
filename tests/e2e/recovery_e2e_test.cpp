// Interrupted and failed installations end to end, with the real programs under Wine: a setup of
// the test build that ends itself after its N-th journal record (as a crash or a power cut would
// end it), for a spread of N from the first record to the commit, followed by the release setup or
// the release uninstaller; a setup killed from outside while its progress bar is half-way; an
// upgrade that fails (a file that cannot be written, a missing or damaged volume, a full disk); and
// the wizard's Cancel during an upgrade, answered Yes, while the undoing is watched on the screen.
// Every case ends with the prefix compared with what it should be.
#include "uninstall_e2e_support.h"

#include "shell_link_test_support.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarv::e2e {
namespace {

using robot::PageKind;

constexpr DWORD kKilled = 99;
constexpr DWORD kFailed = 5;
constexpr DWORD kCancelled = 4;
constexpr DWORD kDamaged = 7;
constexpr DWORD kDiskFull = 14;

const char kUndoneText[] = "did not finish. What it had changed has been undone.";
const char kFinishedText[] = "did not finish its last steps. They have now been completed.";

std::string ReleaseUninstaller() { return WindowsView(TARV_UNINSTALLER_EXE); }

std::string JournalTop() { return WindowsFolder() + "\\TarvInstall"; }

// The number N in "the installation is committed (N journal records)", or 0.
int CommittedRecords(const std::string& log) {
    const std::string mark = "the installation is committed (";
    const std::size_t at = log.find(mark);
    return at == std::string::npos ? 0 : std::atoi(log.c_str() + at + mark.size());
}

// 1, 2, 3, 5, 8, ... below `k`, then k - 1 and k.
std::vector<int> Spread(int k) {
    std::set<int> n;
    for (int a = 1, b = 2; a < k; b = a + b, a = b - a) n.insert(a);
    if (k > 1) n.insert(k - 1);
    n.insert(k);
    return std::vector<int>(n.begin(), n.end());
}

// A product in two versions. 2.0 replaces readme.txt with other bytes and table.bin with the same,
// adds two files, writes another Version value; both have a shortcut and the uninstall shortcut.
void WriteVersions(Workspace& ws) {
    ws.w.Write("v1/readme.txt", "version 1.0\r\n");
    ws.w.Write("v1/data/table.bin", tarvpack::test::RandomBytes(5000, 3));
    ws.w.Write("v1/docs/guide.txt", tarvpack::test::TextBytes(2000, 4));
    ws.w.Write("v2/readme.txt", "version 2.0, with more to say\r\n");
    ws.w.Write("v2/data/table.bin", tarvpack::test::RandomBytes(5000, 3));
    ws.w.Write("v2/docs/guide.txt", tarvpack::test::TextBytes(2000, 4));
    ws.w.Write("v2/docs/new.txt", "new in 2.0\r\n");
    ws.w.Write("v2/extra/more.bin", tarvpack::test::RandomBytes(3000, 5));
}

Product SmallProduct(const std::string& name, const std::string& version) {
    Product product;
    product.name = name;
    product.version = version;
    product.productExtra = "ProgramGroup = " + name + "\n";
    product.fileLines = "Folder = " + std::string(version == "1.0" ? "v1" : "v2") + " -> [InstallDir]\n";
    product.tailSections = "[Shortcut]\nName = " + name + " Readme\nTarget = [InstallDir]\\readme.txt\n" +
                           "[Registry]\nKey = \\SOFTWARE\\" + name + "\nName = Version\nValue = " + version +
                           "\n" + "[Uninstall]\nListEntry = yes\nShortcut = yes\n";
    return product;
}

// Packs `product` into the workspace's folder `tag` (its setup file and volumes there).
std::string PackInto(Workspace& ws, const Product& product, const std::string& tag,
                     const std::vector<std::string>& buildArgs = {}) {
    if (!ws.Pack(product, buildArgs)) return "";
    const std::string from = ws.OutFolder();
    const std::string to = ws.w.Path(tag).string();
    EXPECT_TRUE(MoveFileA(from.c_str(), to.c_str())) << GetLastError();
    ws.w.MakeFolder("out");
    return to + "\\Setup.exe";
}

std::string LogPathOf(const Product& product) {
    return product.InstallFolder() + "\\TarvInstall " + product.Title() + ".xml";
}

// A state of the prefix to come back to, and the bytes of the files that a run writes at the
// moment it runs (the uninstall log, shortcuts, the language section file): another run writes
// them at another time, with the same bytes.
struct Reference {
    test::PrefixSnapshot snapshot;
    std::map<std::string, std::string> timedFiles;
};

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

bool WrittenAtRunTime(const std::string& path) {
    const std::string upper = Upper(path);
    return EndsWith(upper, ".LNK") || EndsWith(upper, ".XML") ||
           upper.find("\\TARVINSTALL\\") != std::string::npos;
}

// What a file written at run time holds, to compare with another run's: a shortcut as the shell
// reads it (its bytes hold its target's creation and access times, which are those of the run
// that installed the target), anything else its bytes.
std::string ContentOf(const std::string& path) {
    if (!EndsWith(Upper(path), ".LNK")) return tarv::test::ReadBytes(path);
    const tarv::test::ShellLink link = tarv::test::ReadShellLink(path);
    return "shortcut to " + link.path + " " + link.arguments + " in " + link.workingFolder + ", " +
           link.description + ", icon " + link.icon + "," + std::to_string(link.iconIndex) + ", show " +
           std::to_string(link.show) + (link.loaded ? "" : " (not loaded)");
}

class Recovery : public UninstallRun {
protected:
    void SetUp() override {
        UninstallRun::SetUp();
        testWs_.w.Write("stub.exe", tarv::test::ReadBytes(WindowsView(TARV_TEST_SETUP_EXE)));
        WriteVersions(ws_);
        WriteVersions(testWs_);
    }

    void TearDown() override {
        SetEnvironmentVariableA("TARV_TEST_KILL_AFTER_RECORDS", nullptr);
        UninstallRun::TearDown();
    }

    // The packed versions: release1_, release2_ behind the release setup.exe, test1_, test2_
    // behind the test build's.
    void PackBoth(const std::string& name) {
        v1_ = SmallProduct(name, "1.0");
        v2_ = SmallProduct(name, "2.0");
        release1_ = PackInto(ws_, v1_, "release-1.0");
        release2_ = PackInto(ws_, v2_, "release-2.0");
        test1_ = PackInto(testWs_, v1_, "test-1.0");
        test2_ = PackInto(testWs_, v2_, "test-2.0");
        ASSERT_FALSE(release1_.empty() || release2_.empty() || test1_.empty() || test2_.empty());
    }

    // A silent run with its log in `log`; `killAfter` > 0 asks a test-build setup to end itself
    // after that many journal records.
    DWORD Silent(const std::string& setup, const std::string& log, int killAfter = 0,
                 const std::string& more = "") {
        DeleteFileA(log.c_str());
        if (killAfter > 0)
            SetEnvironmentVariableA("TARV_TEST_KILL_AFTER_RECORDS", std::to_string(killAfter).c_str());
        const WatchedRun run = RunSetup(setup, "/S /LOG=" + log + (more.empty() ? "" : " " + more));
        SetEnvironmentVariableA("TARV_TEST_KILL_AFTER_RECORDS", nullptr);
        EXPECT_TRUE(run.windows.empty()) << Joined(run.windows);
        return run.code;
    }

    // A run of a test-build setup that ends itself after `n` journal records. What it had in the
    // temp folder stays there, as after any process that is killed: that goes here, so that it
    // does not count as the recovery's.
    void KillAfter(const std::string& setup, int n) {
        const std::vector<std::string> before = TempFolderNames();
        ASSERT_EQ(Silent(setup, SetupLogPath(), n), kKilled) << SetupLog();
        EXPECT_NE(
            SetupLog().find("test hook: the process ends after " + std::to_string(n) + " journal records"),
            std::string::npos)
            << SetupLog();
        for (const std::string& name : TempFolderNames()) {
            if (std::binary_search(before.begin(), before.end(), name)) continue;
            if (IsRunFolderName(name)) RemoveRunFolder(name);
            if (name.find("TarvInstall") != std::string::npos && !EndsWith(name, ".log"))
                DeleteFileA((TempFolder() + name).c_str());
        }
    }

    // The release uninstaller, silently, on `logPath` (not the copy in the Windows folder, which a
    // removal may take away while it runs).
    DWORD UninstallLog(const std::string& logPath) {
        const std::string runLog = TempFolder() + "uninstall-e2e.log";
        DeleteFileA(runLog.c_str());
        StartUninstaller("\"" + ReleaseUninstaller() + "\" /S /LOG=" + runLog + " " + logPath);
        return WaitForUninstallerExit();
    }

    // The tests' own files: run logs in the temp folder.
    std::vector<std::string> OwnFiles() const {
        return {"* * " + TempFolder() + "setup-e2e*", "* * " + TempFolder() + "uninstall-e2e.log"};
    }

    Reference Keep() const {
        Reference reference;
        reference.snapshot = test::PrefixSnapshot::Take();
        for (const auto& entry : reference.snapshot.Entries()) {
            if (entry.first.kind == test::EntryKind::kFile && WrittenAtRunTime(entry.first.path))
                reference.timedFiles[entry.first.path] = ContentOf(entry.first.path);
        }
        return reference;
    }

    // What differs from the reference but for the tests' own files and the times of files written
    // at run time whose bytes are the reference's. Empty: the same state.
    // `allowed`: patterns of more changes that may be there.
    std::string Differences(const Reference& reference, const std::vector<std::string>& allowed = {}) const {
        std::vector<std::string> patterns = OwnFiles();
        patterns.insert(patterns.end(), allowed.begin(), allowed.end());
        const test::SnapshotDifference difference =
            test::Compare(reference.snapshot, test::PrefixSnapshot::Take()).Without(patterns);
        std::string text;
        for (const test::SnapshotChange& change : difference.Changes()) {
            if (change.sign == '~' && change.id.kind == test::EntryKind::kFile) {
                const auto kept = reference.timedFiles.find(change.id.path);
                const bool sameSize = change.before.substr(0, change.before.find(',')) ==
                                      change.after.substr(0, change.after.find(','));
                if (kept != reference.timedFiles.end() && sameSize &&
                    ContentOf(change.id.path) == kept->second)
                    continue;
            }
            text += change.Line() + "\n";
        }
        return text;
    }

    // Start-up makes the product's key (and its parents) when it looks for an earlier
    // installation, and leaves it on purpose when the run does not install.
    std::vector<std::string> StartUpKeys() const {
        return {"+ key HKLM\\Software\\TarvSoft", "+ key HKLM\\Software\\TarvSoft\\TarvInstall",
                "+ key HKLM\\Software\\TarvSoft\\TarvInstall\\" + v1_.name};
    }

    // Both versions are gone (cheaply told): the folder, the product's key, the entries, the journal.
    void ExpectGone() {
        EXPECT_FALSE(Exists(v1_.InstallFolder()));
        EXPECT_EQ(MachineText("SOFTWARE\\TarvSoft\\TarvInstall\\" + v1_.name, "Path"), "");
        EXPECT_EQ(UninstallString(v1_.Title()), "");
        EXPECT_EQ(UninstallString(v2_.Title()), "");
        EXPECT_FALSE(Exists(JournalTop()));
    }

    Workspace testWs_;
    Product v1_;
    Product v2_;
    std::string release1_, release2_, test1_, test2_;
};

// ---- Killed after N journal records ---------------------------------------------------------

enum class Then { kSetupAgain, kUninstaller };

struct KillCase {
    const char* name;
    bool upgrade;
    Then then;
};

class KilledAfterRecords : public Recovery, public ::testing::WithParamInterface<KillCase> {
protected:
    // The references: before anything (s0), the earlier version installed (s1, upgrade only),
    // and after a clean run of the test build, which also tells the number of its records.
    void LearnCleanRun() {
        s0_ = Keep();
        if (GetParam().upgrade) {
            ASSERT_EQ(Silent(release1_, SetupLogPath()), 0u) << SetupLog();
            s1_ = Keep();
        }
        ASSERT_EQ(Silent(Interrupted(), SetupLogPath()), 0u) << SetupLog();
        k_ = CommittedRecords(SetupLog());
        ASSERT_GT(k_, 3) << SetupLog();
        std::printf("a clean run writes %d journal records\n", k_);
        clean_ = Keep();
        ASSERT_EQ(UninstallLog(LogPathOf(Installing())), 0u) << SilentRunLog();
        ExpectGone();
    }

    const Product& Installing() const { return GetParam().upgrade ? v2_ : v1_; }
    const std::string& Interrupted() const { return GetParam().upgrade ? test2_ : test1_; }
    const std::string& Recovering() const { return GetParam().upgrade ? release2_ : release1_; }

    Reference s0_, s1_, clean_;
    int k_ = 0;
};

TEST_P(KilledAfterRecords, TheNextRunUndoesOrFinishesIt) {
    const KillCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(PackBoth(std::string("E2E Killed ") + c.name));
    ASSERT_NO_FATAL_FAILURE(LearnCleanRun());
    for (int n : Spread(k_)) {
        SCOPED_TRACE("killed after " + std::to_string(n) + " of " + std::to_string(k_) + " records");
        const bool committed = n == k_;
        if (c.upgrade) {
            ASSERT_EQ(Silent(release1_, SetupLogPath()), 0u) << SetupLog();
        }
        ASSERT_NO_FATAL_FAILURE(KillAfter(Interrupted(), n));
        const std::string said = committed ? kFinishedText : kUndoneText;
        if (c.then == Then::kSetupAgain) {
            ASSERT_EQ(Silent(Recovering(), SetupLogPath()), 0u) << SetupLog();
            EXPECT_NE(SetupLog().find(Installing().Title() + " " + said), std::string::npos) << SetupLog();
            EXPECT_EQ(Differences(clean_), "") << "the state differs from a clean run's\n" << SetupLog();
            EXPECT_EQ(UninstallLog(LogPathOf(Installing())), 0u) << SilentRunLog();
            ExpectGone();
            continue;
        }
        // The uninstaller on the log of the version that was being installed.
        const DWORD code = UninstallLog(LogPathOf(Installing()));
        const std::string log = SilentRunLog();
        EXPECT_NE(log.find(Installing().Title() + " " + said), std::string::npos) << log;
        EXPECT_EQ(code, 0u) << log;
        if (c.upgrade && !committed) {
            EXPECT_EQ(Differences(s1_), "") << "1.0 is not as it was\n" << log;
            EXPECT_EQ(UninstallLog(LogPathOf(v1_)), 0u) << SilentRunLog();
        }
        EXPECT_EQ(Differences(s0_, StartUpKeys()), "")
            << "the prefix is not as before the first installation\n"
            << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledAfterRecords,
                         ::testing::Values(KillCase{"FirstThenSetup", false, Then::kSetupAgain},
                                           KillCase{"FirstThenUninstaller", false, Then::kUninstaller},
                                           KillCase{"UpgradeThenSetup", true, Then::kSetupAgain},
                                           KillCase{"UpgradeThenUninstaller", true, Then::kUninstaller}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return info.param.name; });

// ---- Killed from outside -------------------------------------------------------------------

// Enough small files for the progress bar to be seen half-way; each says which it is.
std::string ManyFileText(int i, const std::string& version) {
    return "file " + std::to_string(i) + " of version " + version + "\r\n";
}

Product ManyFiles(Workspace& ws, const std::string& name, const std::string& version, int count) {
    const std::string folder = "many-" + version;
    for (int i = 0; i < count; ++i)
        ws.w.Write(folder + "/part" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".txt",
                   ManyFileText(i, version));
    Product product;
    product.name = name;
    product.version = version;
    product.fileLines = "Folder = " + folder + " -> [InstallDir]\n";
    product.tailSections = "[Uninstall]\nListEntry = yes\nShortcut = no\n";
    return product;
}

// Every file of ManyFiles below the install folder, with its bytes; empty when all are right.
std::string WrongManyFiles(const Product& product, int count) {
    std::string wrong;
    for (int i = 0; i < count; ++i) {
        const std::string path = product.InstallFolder() + "\\part" + std::to_string(i / 100) + "\\file" +
                                 std::to_string(i) + ".txt";
        if (!Exists(path) || tarv::test::ReadBytes(path) != ManyFileText(i, product.version))
            wrong += path + "\n";
    }
    return wrong;
}

class KilledFromOutside : public Recovery {
protected:
    // Through the wizard to the progress page; returns its bar.
    HWND StartToProgress(const std::string& setup) {
        Start(setup);
        WaitForFrame();
        if (HasFatalFailure()) return nullptr;
        WalkToProgress({PageKind::Welcome, PageKind::InstallPath});
        HWND progress = nullptr;
        WaitFor(
            [&] {
                progress = robot::CurrentPage(frame_);
                return progress != nullptr && robot::IdentifyPage(frame_, progress) == PageKind::Progress;
            },
            "the progress page");
        return progress == nullptr ? nullptr : robot::Control(progress, robot::kProgressBar);
    }

    // What the killed process left in the temp folder is not the next run's to clear.
    void ForgetTempFilesOf(const std::vector<std::string>& before) {
        for (const std::string& name : TempFolderNames()) {
            if (std::binary_search(before.begin(), before.end(), name)) continue;
            if (IsRunFolderName(name)) RemoveRunFolder(name);
            if (name.find("TarvInstall") != std::string::npos && !EndsWith(name, ".log"))
                DeleteFileA((TempFolder() + name).c_str());
        }
    }
};

constexpr int kManyFiles = 3000;

TEST_F(KilledFromOutside, HalfWayTheNextRunUndoesItAndInstalls) {
    const Product product = ManyFiles(ws_, "E2E Killed Half Way", "1.0", kManyFiles);
    const std::string setup = PackInto(ws_, product, "release");
    ASSERT_FALSE(setup.empty());
    const Reference s0 = Keep();
    const std::vector<std::string> temp = TempFolderNames();
    HWND bar = StartToProgress(setup);
    ASSERT_NE(bar, nullptr);
    int position = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            position = robot::ProgressPosition(bar);
            return position >= 30 || !setup_.Running();
        },
        "the bar at 30 %"));
    ASSERT_TRUE(setup_.Running());
    Screenshot(frame_, "progress-before-the-kill", 0);
    setup_.Terminate(1);
    std::printf("killed with the bar at %d %%\n", position);
    EXPECT_LT(position, 90);
    ForgetTempFilesOf(temp);
    EXPECT_TRUE(Exists(JournalTop())) << "the killed run's journal";
    EXPECT_NE(WrongManyFiles(product, kManyFiles), "") << "the killed run had not installed everything";

    ASSERT_EQ(Silent(setup, SetupLogPath()), 0u) << SetupLog();
    EXPECT_NE(SetupLog().find(product.Title() + " " + kUndoneText), std::string::npos) << SetupLog();
    EXPECT_EQ(WrongManyFiles(product, kManyFiles), "");
    EXPECT_FALSE(UninstallString(product.Title()).empty());
    EXPECT_FALSE(Exists(JournalTop()));
    EXPECT_EQ(UninstallLog(LogPathOf(product)), 0u) << SilentRunLog();
    EXPECT_EQ(Differences(s0), "");
}

// ---- Failures during an upgrade -------------------------------------------------------------

// The files below `folder` with their bytes.
std::map<std::string, std::string> BytesBelow(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    FilesBelow(folder, "", files);
    std::map<std::string, std::string> bytes;
    for (const auto& file : files) bytes[file.first] = tarv::test::ReadBytes(file.second);
    return bytes;
}

enum class Failure { kWriteError, kMissingVolume, kDamagedVolume };

struct FailureCase {
    const char* name;
    Failure failure;
    DWORD code;
    const char* logged;  // what the run log says of the failure
};

class UpgradeFailure : public Recovery {
protected:
    // 1.0 installed silently from the release setup (into `folder`, when given); 2.0 packed with a
    // large file at its end, in volumes when `volumes`.
    // 1.0 installed silently from the release setup (into `folder`, when given); 2.0 packed with a
    // large file at its end, with `codec` ("zstd", "lzss") and in volumes when `volumes`.
    void InstallEarlierAndPackLater(const std::string& name, bool volumes, std::size_t large,
                                    const std::string& folder = "", const std::string& codec = "") {
        v1_ = SmallProduct(name, "1.0");
        v2_ = SmallProduct(name, "2.0");
        ws_.w.Write("large/large.bin", tarvpack::test::RandomBytes(large, 21));
        v2_.fileLines += "File = large/large.bin -> [InstallDir]\\large.bin\n";
        // The setup file holds the stub and about 40 KB of the payload, whatever the stub's size.
        if (volumes) {
            const std::size_t stub = tarv::test::ReadBytes(WindowsView(TARV_SETUP_EXE)).size();
            v2_.productExtra += "VolumeSize = " + std::to_string(stub + 40000) + "\n";
        }
        release1_ = PackInto(ws_, v1_, "release-1.0");
        // In volumes a stream per file: the files before the large one are in the setup file, and
        // 2.0 has replaced them when it meets the second volume.
        const std::string codecOf2 = volumes ? "lzss" : codec;
        release2_ = PackInto(
            ws_, v2_, "release-2.0",
            codecOf2.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--codec", codecOf2});
        ASSERT_FALSE(release1_.empty() || release2_.empty());
        ASSERT_EQ(Silent(release1_, SetupLogPath(), 0, folder.empty() ? "" : "/D=" + folder), 0u)
            << SetupLog();
        installFolder_ = folder.empty() ? v1_.InstallFolder() : folder;
        ASSERT_TRUE(Exists(installFolder_ + "\\TarvInstall " + v1_.Title() + ".xml"));
    }

    // 2.0 silently: it ends with `code`, and 1.0 is as it was: every file byte for byte with its
    // time, its entry, its log, and no journal.
    void ExpectTheUpgradeFailsAndUndoes(DWORD code) {
        const Reference s1 = Keep();
        const std::map<std::string, std::string> bytes = BytesBelow(installFolder_);
        EXPECT_EQ(Silent(release2_, SetupLogPath()), code) << SetupLog();
        const std::string log = SetupLog();
        EXPECT_NE(log.find("undone: restored " + installFolder_ + "\\readme.txt"), std::string::npos)
            << "2.0 had not replaced 1.0's readme when it failed\n"
            << log;
        EXPECT_NE(log.find("the installation is undone: the computer is as it was"), std::string::npos)
            << log;
        EXPECT_EQ(Differences(s1), "") << "1.0 is not as it was\n" << log;
        EXPECT_TRUE(BytesBelow(installFolder_) == bytes);
        EXPECT_FALSE(UninstallString(v1_.Title()).empty());
        EXPECT_EQ(UninstallString(v2_.Title()), "");
        EXPECT_FALSE(Exists(JournalTop()));
    }

    std::string installFolder_;
};

class FailedUpgrade : public UpgradeFailure, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedUpgrade, LeavesTheEarlierVersionWhole) {
    const FailureCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(InstallEarlierAndPackLater(std::string("E2E Failed ") + c.name,
                                                       c.failure != Failure::kWriteError, 300000));
    const std::string blocked = installFolder_ + "\\docs\\new.txt";
    switch (c.failure) {
    case Failure::kWriteError:
        // A folder where only 2.0 has a file.
        ASSERT_TRUE(CreateDirectoryA(blocked.c_str(), nullptr));
        break;
    case Failure::kMissingVolume:
        ASSERT_TRUE(DeleteFileA((ws_.w.Path("release-2.0").string() + "\\Setup2.Cab").c_str()));
        break;
    case Failure::kDamagedVolume: {
        const std::string volume = ws_.w.Path("release-2.0").string() + "\\Setup2.Cab";
        std::string bytes = tarv::test::ReadBytes(volume);
        ASSERT_GT(bytes.size(), 1000u);
        bytes[bytes.size() / 2] ^= 0x10;
        tarv::test::WriteBytes(volume, bytes);
        break;
    }
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTheUpgradeFailsAndUndoes(c.code));
    EXPECT_NE(SetupLog().find(c.logged), std::string::npos) << SetupLog();
    if (c.failure == Failure::kWriteError) RemoveDirectoryA(blocked.c_str());
    EXPECT_EQ(UninstallLog(LogPathOf(v1_)), 0u) << SilentRunLog();
    ExpectGone();
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedUpgrade,
    ::testing::Values(FailureCase{"WriteError", Failure::kWriteError, kFailed,
                                  "\\docs\\new.txt could not be written: Windows error"},
                      FailureCase{"MissingVolume", Failure::kMissingVolume, kFailed,
                                  "\\large.bin could not be written: a volume is missing"},
                      FailureCase{"DamagedVolume", Failure::kDamagedVolume, kDamaged,
                                  "Setup2.Cab is damaged or incomplete; the installation "
                                  "stopped and was undone: nothing was changed"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The install folder on a small drive of its own (S:, a tmpfs that the ctest entry mounts), which
// 2.0's large file does not fit on.
class DiskFullUpgrade : public UpgradeFailure, public ::testing::WithParamInterface<const char*> {};

TEST_P(DiskFullUpgrade, LeavesTheEarlierVersionWhole) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExA("S:\\", &available, &total, &free) || total.QuadPart > (64ull << 20))
        GTEST_SKIP() << "no small drive S: (this entry mounts a tmpfs of a few MB, which needs root)";
    std::printf("drive S: %llu bytes, %llu free\n", static_cast<unsigned long long>(total.QuadPart),
                static_cast<unsigned long long>(available.QuadPart));
    ASSERT_NO_FATAL_FAILURE(InstallEarlierAndPackLater(std::string("E2E Disk Full ") + GetParam(), false,
                                                       static_cast<std::size_t>(total.QuadPart) + (1u << 20),
                                                       std::string("S:\\Tarv Full ") + GetParam(),
                                                       GetParam()));
    // Its own exit code, which a distribution system tells its administrator as such.
    ASSERT_NO_FATAL_FAILURE(ExpectTheUpgradeFailsAndUndoes(kDiskFull));
    // Every failure in the run log carries its Windows error (docs/unattended.md): here the disk's.
    EXPECT_NE(SetupLog().find("large.bin could not be written: Windows error 112"), std::string::npos)
        << SetupLog();
    EXPECT_EQ(UninstallLog(installFolder_ + "\\TarvInstall " + v1_.Title() + ".xml"), 0u) << SilentRunLog();
    EXPECT_FALSE(Exists(installFolder_));
}

INSTANTIATE_TEST_SUITE_P(Codecs, DiskFullUpgrade, ::testing::Values("lzma2", "zstd", "lzss"));

// ---- Cancel through the wizard ---------------------------------------------------------------

// 1.0 of many files installed; 2.0 replaces them all through the wizard, and Cancel on its
// progress page is answered Yes half-way: the page says it undoes, its bar goes back, and 1.0 is as
// it was.
TEST_F(KilledFromOutside, CancelDuringAnUpgradeUndoesItOnTheProgressPage) {
    constexpr int kCount = 2000;
    const Product v1 = ManyFiles(ws_, "E2E Cancelled Upgrade", "1.0", kCount);
    const Product v2 = ManyFiles(ws_, "E2E Cancelled Upgrade", "2.0", kCount);
    const std::string setup1 = PackInto(ws_, v1, "release-1.0");
    const std::string setup2 = PackInto(ws_, v2, "release-2.0");
    ASSERT_FALSE(setup1.empty() || setup2.empty());
    ASSERT_EQ(Silent(setup1, SetupLogPath()), 0u) << SetupLog();
    const Reference s1 = Keep();

    HWND bar = StartToProgress(setup2);
    ASSERT_NE(bar, nullptr);
    HWND progress = GetParent(bar);
    HWND status = robot::Control(progress, robot::kStatusText);
    ASSERT_TRUE(
        WaitFor([&] { return robot::ProgressPosition(bar) >= 40 || !setup_.Running(); }, "the bar at 40 %"));
    ClickFrame(robot::kCancelButton);
    const robot::MessageBoxInfo box = WaitForBox("cancel-question");
    ASSERT_NE(box.window, nullptr);
    const int asked = robot::ProgressPosition(bar);
    std::printf("asked at %d %%\n", asked);
    Answer(box, IDYES);

    const std::string undoing = "Undoing the installation...";
    int first = -1;
    int last = -1;
    std::vector<int> seen;
    robot::WaitUntil(
        [&] {
            if (!setup_.Running() || !IsWindow(status)) return true;
            if (robot::Text(status) != undoing) return false;
            const int position = robot::ProgressPosition(bar);
            if (first < 0) {
                first = position;
                Screenshot(frame_, "undoing-begins-at-" + std::to_string(position), 0);
            } else if (position <= first / 2 && position > 0 && last < 0) {
                // Half-way back, so that the two pictures tell it.
                last = position;
                Screenshot(frame_, "undoing-back-at-" + std::to_string(position), 0);
            }
            if (seen.empty() || seen.back() != position) seen.push_back(position);
            return false;
        },
        kWait, "the end of the undoing", nullptr, &error_);
    std::string positions;
    for (int p : seen) positions += std::to_string(p) + " ";
    std::printf("the bar while undoing: %s\n", positions.c_str());
    EXPECT_GE(first, 0) << "the status never said " << undoing;
    EXPECT_GE(last, 0) << "the bar was not seen half-way back: " << positions;
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend())) << positions;
    EXPECT_EQ(WaitForExit(), kCancelled);
    EXPECT_EQ(WrongManyFiles(v1, kCount), "");
    EXPECT_EQ(Differences(s1), "") << "1.0 is not as it was";
    EXPECT_FALSE(Exists(JournalTop()));
    EXPECT_EQ(UninstallLog(LogPathOf(v1)), 0u) << SilentRunLog();
}

}  // namespace
}  // namespace tarv::e2e
