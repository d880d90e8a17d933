// One product in two versions end to end: a viewer's 2.0 and 2.1 packed in the test from one
// workspace behind the release setup.exe, installed one over the other by the robot in the test's
// prefix, and removed by the real uninstaller from its entry's command line. An upgrade leaves 2.1
// alone (one entry; 2.0's own files, log, keys and shortcuts gone; the user's file kept) and its
// removal leaves the prefix as before; the same version again repairs, or moves to another folder;
// an older version asks first in the wizard and is refused silently unless allowed; a file in use
// is replaced at the restart. Chinese products on Chinese systems in entries of their own.
#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "pending_moves.h"
#include "shell_link_test_support.h"
#include "uninstall_e2e_support.h"

namespace tarv::e2e {
namespace {

using robot::PageKind;

constexpr int kInstallPathEdit = 1008;
constexpr int kRestartBox = 999;
constexpr DWORD kNewerInstalled = 12;
constexpr DWORD kRestartNeeded = 3010;

const char kUninstallList[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char kProductKeys[] = "SOFTWARE\\TarvSoft\\TarvInstall";

// A viewer's names, UTF-8: English ones, or Chinese ones on a Chinese system.
struct ViewerNames {
    std::string product;
    std::string a = "a.txt";
    std::string shared = "shared.txt";
    std::string sub = "sub";
    std::string oldOnly = "old-only.txt";
    std::string newOnly = "new.txt";
    std::string user = "user.txt";
    std::string codePage;  // empty: the packer's default
};

// The file contents of each version; 2.1 changes a, keeps shared, drops old-only, adds new.
const std::string kA20 = "viewer 2.0\r\n" + tarvpack::test::TextBytes(2000, 21);
const std::string kA21 = "viewer 2.1\r\n" + tarvpack::test::TextBytes(3000, 22);
const std::string kShared = tarvpack::test::TextBytes(1500, 23);
const std::string kOldOnly = "only in 2.0\r\n";
const std::string kNewOnly = "new in 2.1\r\n";
const std::string kUserFile = "the user's own notes\r\n";

// A file as a version ships it: where it goes below the install folder, its bytes, and its
// source in the workspace, whose time the packer records. UTF-8.
struct ShippedFile {
    std::string destination;
    std::string bytes;
    std::string source;
};

struct Viewer {
    ViewerNames n;
    Product v20, v21;
    std::string setup20, setup21;  // each setup file in a folder of its own
    std::vector<ShippedFile> files20, files21;

    const std::vector<ShippedFile>& FilesOf(const Product& p) const { return &p == &v20 ? files20 : files21; }
};

std::string LogName(const Product& p) { return "TarvInstall " + p.Title() + ".xml"; }

bool MachineKeyExists(const std::string& key) {
    HKEY open = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS) return false;
    RegCloseKey(open);
    return true;
}

// The names of the product's entries in the list of installed programs ("<name> <version>").
std::vector<std::string> EntriesOf(const std::string& name) {
    std::vector<std::string> entries;
    HKEY list = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallList, 0, KEY_READ, &list) != ERROR_SUCCESS)
        return entries;
    char key[512];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof key;
        if (RegEnumKeyExA(list, i, key, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (std::string(key).rfind(name + " ", 0) == 0) entries.push_back(key);
    }
    RegCloseKey(list);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The files whose names start with "~tarv" in a folder and below it.
std::vector<std::string> TempFilesBelow(const std::string& folder) {
    std::vector<std::string> temps;
    for (const std::string& name : FileNamesBelow(folder)) {
        const std::size_t slash = name.find_last_of('\\');
        if (name.compare(slash == std::string::npos ? 0 : slash + 1, 5, "~tarv") == 0) temps.push_back(name);
    }
    return temps;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

// The restart's moves (PendingFileRenameOperations) as "source -> target" lines, "\\??\\" and a
// replacing move's "!" taken off; a removal's target is empty.
std::vector<std::string> PendingMoveLines() {
    const auto plain = [](const std::string& path) {
        return path.rfind("\\??\\", 0) == 0 ? path.substr(4) : path;
    };
    std::vector<std::string> lines;
    for (const auto& move : tarv::test::PendingMoves())
        lines.push_back(plain(move.first) + " -> " + plain(move.second));
    return lines;
}

FILETIME LastWriteW(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

FILETIME LastWrite(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

std::string TimeText(const FILETIME& time) {
    SYSTEMTIME t{};
    FileTimeToSystemTime(&time, &t);
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u UTC", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Lifecycle : public UninstallRun {
protected:
    // Writes both versions' sources with whole-second times of their own, and packs each into its
    // folder of the workspace.
    Viewer MakeViewer(const std::string& product) {
        ViewerNames names;
        names.product = product;
        return MakeViewer(names);
    }

    Viewer MakeViewer(const ViewerNames& names) {
        Viewer v;
        v.n = names;
        const ViewerNames& n = names;
        const auto shipped = [&](const std::string& relative, const std::string& bytes,
                                 const std::string& source) {
            ws_.w.Write(source, bytes);
            // Times of 2021-01-15 from 09:00:00 on, a minute apart: the packer keeps whole seconds.
            SYSTEMTIME when{2021, 1, 5, 15, 9, static_cast<WORD>(writtenSources_++), 0, 0};
            FILETIME time{};
            SystemTimeToFileTime(&when, &time);
            HANDLE file = CreateFileW(ws_.w.Path(source).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_NE(file, INVALID_HANDLE_VALUE) << source;
            EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
            CloseHandle(file);
            return ShippedFile{relative, bytes, source};
        };
        v.files20 = {shipped(n.a, kA20, "v2.0/" + n.a), shipped(n.shared, kShared, "common/" + n.shared),
                     shipped(n.sub + "\\" + n.oldOnly, kOldOnly, "v2.0/" + n.oldOnly)};
        v.files21 = {shipped(n.a, kA21, "v2.1/" + n.a), v.files20[1],
                     shipped(n.sub + "\\" + n.newOnly, kNewOnly, "v2.1/" + n.newOnly)};
        for (Product* p : {&v.v20, &v.v21}) {
            const bool older = p == &v.v20;
            const std::vector<ShippedFile>& files = older ? v.files20 : v.files21;
            p->name = n.product;
            p->version = older ? "2.0" : "2.1";
            // Each version's own web page; only 2.1 has a support page.
            p->productExtra = "ProgramGroup = " + n.product + "\n" +
                              (n.codePage.empty() ? "" : "CodePage = " + n.codePage + "\n") +
                              "AboutUrl = https://example.com/viewer/" + p->version + "\n" +
                              (older ? "" : "HelpUrl = https://example.com/viewer/help\n");
            p->pageLines = "ProgramFolder = no\n";
            for (const ShippedFile& f : files)
                p->fileLines += "File = " + f.source + " -> [InstallDir]\\" + f.destination + "\n";
            p->tailSections = "[Shortcut]\nName = " + n.product + " A\nTarget = [InstallDir]\\" + n.a +
                              "\n[Registry]\nKey = \\SOFTWARE\\" + n.product +
                              "\nName = Version\nValue = " + p->version +
                              "\nDeleteOnUninstall = yes\n[Uninstall]\nListEntry = yes\nShortcut = yes\n";
            if (!ws_.Pack(*p)) return v;
            const std::string folder = "setup " + p->version;
            ws_.w.MakeFolder(folder);
            EXPECT_TRUE(CopyFileW(ws_.w.Path("out/Setup.exe").c_str(),
                                  ws_.w.Path(folder + "/Setup.exe").c_str(), FALSE));
            (older ? v.setup20 : v.setup21) = ws_.w.Path(folder + "/Setup.exe").string();
        }
        return v;
    }

    static std::string EarlierLogPath() { return TempFolder() + "setup-e2e (earlier version).log"; }
    // What the setup and the uninstaller it started for the earlier version wrote, for messages.
    static std::string RunLogs() {
        return "--- setup run log:\n" + SetupLog() + "\n--- earlier version's removal:\n" +
               tarv::test::ReadBytes(EarlierLogPath());
    }

    void FreshLogs() {
        DeleteFileA(SetupLogPath().c_str());
        DeleteFileA(EarlierLogPath().c_str());
    }

    // A silent run with its log (and `options` last: /D= must be), which shows no window.
    DWORD RunSilently(const std::string& setup, const std::string& options = "") {
        FreshLogs();
        const WatchedRun run =
            RunSetup(setup, "/S /LOG=" + SetupLogPath() + (options.empty() ? "" : " " + options));
        EXPECT_TRUE(run.windows.empty()) << "windows of the silent setup:\n" << Joined(run.windows);
        return run.code;
    }

    // Starts the setup with its run log, from its folder, as a user would.
    void StartWithLog(const std::string& setup) {
        FreshLogs();
        const std::string folder = setup.substr(0, setup.find_last_of('\\'));
        ASSERT_TRUE(setup_.Start(setup, "/LOG=" + SetupLogPath(), folder, &error_)) << error_;
    }

    // From the welcome page to the install path page, which must propose `proposed`; `typed`, when
    // given, is typed there instead.
    void WalkToInstallPath(const std::string& proposed, const std::string& typed = "") {
        ASSERT_NE(WaitForPage(PageKind::Welcome), nullptr);
        ClickFrame(robot::kNextButton);
        HWND page = WaitForPage(PageKind::InstallPath);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(robot::Text(robot::Control(page, kInstallPathEdit)), proposed);
        if (!typed.empty()) {
            ASSERT_TRUE(robot::SetText(robot::Control(page, kInstallPathEdit), typed));
        }
        ClickFrame(robot::kNextButton);
    }

    // The whole wizard: welcome, install path, and the finish page once the work is done.
    void InstallThroughTheWizard(const std::string& setup, const std::string& proposed,
                                 const std::string& typed = "") {
        ASSERT_NO_FATAL_FAILURE(StartWithLog(setup));
        WaitForFrame();
        ASSERT_NO_FATAL_FAILURE(WalkToInstallPath(proposed, typed));
        ASSERT_NE(WaitForPage(PageKind::Finish), nullptr);
        ClickFrame(robot::kNextButton);
        ASSERT_EQ(WaitForExit(), 0u) << RunLogs();
    }

    std::string VersionKey(const Product& p) const {
        return std::string(kProductKeys) + "\\" + Ansi(p.name) + "\\" + p.version;
    }

    // Exactly `p` is installed in `folder` (system code page): one entry, one log, one version
    // key, its files as shipped (bytes and times) with nothing else but `userFiles`, its
    // shortcuts and registry value, and no journal.
    void ExpectInstalled(const Viewer& v, const Product& p, const std::string& folder,
                         const std::vector<std::string>& userFiles = {}) {
        const Product& other = &p == &v.v20 ? v.v21 : v.v20;
        const std::string name = Ansi(p.name);
        const std::string title = Ansi(p.Title());
        EXPECT_EQ(EntriesOf(name), std::vector<std::string>{title});
        EXPECT_EQ(UninstallString(title),
                  WindowsFolder() + "\\Tarv-UnInstall.exe " + folder + "\\" + Ansi(LogName(p)));
        // The entry as administrators' tools read it, with this version's data.
        const std::string entry = std::string(kUninstallList) + "\\" + title;
        EXPECT_EQ(MachineText(entry, "DisplayVersion"), p.version);
        EXPECT_EQ(MachineText(entry, "InstallLocation"), folder);
        EXPECT_EQ(MachineText(entry, "URLInfoAbout"), "https://example.com/viewer/" + p.version);
        EXPECT_EQ(MachineText(entry, "HelpLink"), &p == &v.v21 ? "https://example.com/viewer/help" : "");
        std::size_t shippedBytes = 0;
        for (const ShippedFile& f : v.FilesOf(p)) shippedBytes += f.bytes.size();
        EXPECT_EQ(MachineNumber(entry, "EstimatedSize"), static_cast<DWORD>((shippedBytes + 1023) / 1024));
        const std::string nameKey = std::string(kProductKeys) + "\\" + name;
        EXPECT_EQ(MachineText(nameKey, "Path"), folder);
        EXPECT_EQ(MachineText(nameKey, "Version"), p.version);
        EXPECT_TRUE(MachineKeyExists(VersionKey(p)));
        EXPECT_FALSE(MachineKeyExists(VersionKey(other))) << "the other version's key";
        EXPECT_EQ(MachineText("SOFTWARE\\" + name, "Version"), p.version);

        std::vector<std::string> expected = userFiles;
        expected.push_back(Ansi(LogName(p)));
        for (const ShippedFile& f : v.FilesOf(p)) {
            expected.push_back(Ansi(f.destination));
            const std::string path = folder + "\\" + Ansi(f.destination);
            EXPECT_EQ(tarv::test::ReadBytes(path), f.bytes) << path;
            const FILETIME shipped = LastWriteW(ws_.w.Path(f.source).wstring());
            const FILETIME installed = LastWrite(path);
            EXPECT_EQ(CompareFileTime(&shipped, &installed), 0)
                << path << ": " << TimeText(installed) << ", shipped " << TimeText(shipped);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Joined(FileNamesBelow(folder)), Joined(expected)) << "the files in " << folder;

        const std::string group = MachineText(VersionKey(p), "ProgramFolder");
        EXPECT_FALSE(group.empty());
        // The uninstall shortcut is named in the product's language.
        const std::string uninstall = ws_.texts.Get("UnInstallDesc");
        const std::string link = group + "\\" + uninstall + title + ".lnk";
        EXPECT_EQ(MachineText(VersionKey(p), "UnInstallFileLink"), link);
        EXPECT_TRUE(Exists(link)) << link;
        EXPECT_FALSE(Exists(group + "\\" + uninstall + Ansi(other.Title()) + ".lnk"))
            << "the other version's";
        const std::string aLink = group + "\\" + name + " A.lnk";
        EXPECT_TRUE(Exists(aLink)) << aLink;
        // The shell link reader takes ASCII paths only.
        if (GetACP() == 1252) {
            EXPECT_EQ(test::ReadShellLink(aLink).path, folder + "\\" + Ansi(v.n.a)) << aLink;
        }
        EXPECT_FALSE(Exists(WindowsFolder() + "\\TarvInstall")) << "the journal is gone";
    }

    void AddUserFile(const std::string& folder) {
        const std::string path = folder + "\\" + Ansi(userName_);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
        DWORD written = 0;
        WriteFile(file, kUserFile.data(), static_cast<DWORD>(kUserFile.size()), &written, nullptr);
        CloseHandle(file);
    }

    // The user's file in `folder` (UTF-8) and the folders that hold it, which the removal keeps.
    std::vector<std::string> UserLeftovers(const std::string& folder) const {
        return {"+ file " + folder + "\\" + userName_, "+ folder " + folder, "+ folder C:\\Tarv E2E"};
    }

    // Removes `title` silently from its entry's command line and, after the restart that takes the
    // uninstaller itself, expects the prefix of `before` but for `kept`.
    void RemoveAndCompare(const test::PrefixSnapshot& before, const Product& p,
                          std::vector<std::string> kept = {}) {
        const std::string title = Ansi(p.Title());
        const std::string entry = UninstallString(title);
        ASSERT_FALSE(entry.empty()) << title;
        EXPECT_EQ(UninstallSilently(entry), 0u) << SilentRunLog();
        ASSERT_NO_FATAL_FAILURE(Restart());
        kept.push_back("* * " + EarlierLogPath());
        ExpectOnlyLeftovers(before, kept);
    }

    // The prefix exactly as `since`, but for the test's own workspace and run logs.
    void ExpectUnchanged(const test::PrefixSnapshot& since) {
        std::vector<std::string> patterns = TestLogs();
        patterns.push_back("* * " + EarlierLogPath());
        patterns.push_back("* * " + ws_.w.Path("").string());
        patterns.push_back("* * " + ws_.w.Path("").string() + "\\*");
        const test::SnapshotDifference changed =
            test::Compare(since, test::PrefixSnapshot::Take()).Without(patterns);
        EXPECT_TRUE(changed.Empty()) << "changed:\n" << changed.Text();
    }

    std::string userName_ = "user.txt";

private:
    int writtenSources_ = 0;
};

// ---- Upgrades ---------------------------------------------------------------------------------

struct Way {
    const char* name;
    bool wizard;
};

// For gtest's messages: the way's name rather than its bytes.
void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

const auto kWays = ::testing::Values(Way{"Silently", false}, Way{"ThroughTheWizard", true});
std::string WayName(const ::testing::TestParamInfo<Way>& info) { return info.param.name; }

class Upgrade : public Lifecycle, public ::testing::WithParamInterface<Way> {};

// 2.0 into a folder of the user's choice, a file of the user's added there, then 2.1: it goes
// into 2.0's folder and replaces it, and its removal leaves only the user's file.
TEST_P(Upgrade, TheNewVersionReplacesTheOldAndItsRemovalLeavesThePrefixAsBefore) {
    const Viewer v = MakeViewer(std::string("E2E Upgrade ") + GetParam().name);
    ASSERT_FALSE(v.setup21.empty());
    const std::string chosen = "C:\\Tarv E2E\\" + v.n.product + " Chosen";
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    if (GetParam().wizard) {
        ASSERT_NO_FATAL_FAILURE(InstallThroughTheWizard(v.setup20, v.v20.InstallFolder(), chosen));
    } else {
        ASSERT_EQ(RunSilently(v.setup20, "/D=" + chosen), 0u) << RunLogs();
    }
    ExpectInstalled(v, v.v20, chosen);
    ASSERT_NO_FATAL_FAILURE(AddUserFile(chosen));

    if (GetParam().wizard) {
        ASSERT_NO_FATAL_FAILURE(InstallThroughTheWizard(v.setup21, chosen));
    } else {
        ASSERT_EQ(RunSilently(v.setup21), 0u) << RunLogs();
        EXPECT_TRUE(Contains(SetupLog(), "install folder " + chosen + " (proposed)")) << RunLogs();
    }
    const std::string log = SetupLog();
    EXPECT_TRUE(Contains(log, "installed: " + v.v20.Title() + " in " + chosen)) << RunLogs();
    EXPECT_TRUE(Contains(log, "this is an upgrade")) << RunLogs();
    EXPECT_TRUE(Contains(log, "the installation is committed (")) << RunLogs();
    EXPECT_TRUE(Contains(tarv::test::ReadBytes(EarlierLogPath()), v.v20.Title())) << RunLogs();
    ExpectInstalled(v, v.v21, chosen, {userName_});
    EXPECT_EQ(tarv::test::ReadBytes(chosen + "\\" + userName_), kUserFile);

    RemoveAndCompare(before, v.v21, UserLeftovers(chosen));
}

INSTANTIATE_TEST_SUITE_P(Ways, Upgrade, kWays, WayName);

// ---- Repair and move -------------------------------------------------------------------------

class Repair : public Lifecycle {};

// The same version again into its folder: what the user deleted or changed is back as shipped.
TEST_F(Repair, TheSameVersionAgainPutsBackWhatWasDeletedOrChanged) {
    const Viewer v = MakeViewer("E2E Repair");
    ASSERT_FALSE(v.setup21.empty());
    const std::string folder = v.v21.InstallFolder();
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    ASSERT_EQ(RunSilently(v.setup21), 0u) << RunLogs();
    ExpectInstalled(v, v.v21, folder);

    ASSERT_TRUE(DeleteFileA((folder + "\\a.txt").c_str()));
    {
        HANDLE file = CreateFileA((folder + "\\shared.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                  TRUNCATE_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, "changed", 7, &written, nullptr);
        CloseHandle(file);
    }
    ASSERT_EQ(RunSilently(v.setup21), 0u) << RunLogs();
    EXPECT_TRUE(Contains(SetupLog(), "this is a repair")) << RunLogs();
    ExpectInstalled(v, v.v21, folder);

    RemoveAndCompare(before, v.v21);
}

// Into another folder, with the same version (a move) or the next one: the product is there
// only, and its first folder keeps only the user's file.
struct MoveCase {
    const char* name;
    bool fromOlder;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class Move : public Lifecycle, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Move, TheProductGoesToTheNewFolderAndTheOldOneKeepsOnlyTheUsersFile) {
    const Viewer v = MakeViewer(std::string("E2E Move ") + GetParam().name);
    ASSERT_FALSE(v.setup21.empty());
    const Product& first = GetParam().fromOlder ? v.v20 : v.v21;
    const std::string folder = first.InstallFolder();
    const std::string moved = "C:\\Tarv E2E\\Moved " + std::string(GetParam().name);
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    ASSERT_EQ(RunSilently(GetParam().fromOlder ? v.setup20 : v.setup21), 0u) << RunLogs();
    ExpectInstalled(v, first, folder);
    ASSERT_NO_FATAL_FAILURE(AddUserFile(folder));

    ASSERT_EQ(RunSilently(v.setup21, "/D=" + moved), 0u) << RunLogs();
    ExpectInstalled(v, v.v21, moved);
    EXPECT_EQ(Joined(FileNamesBelow(folder)), Joined({userName_}))
        << "only the user's file stays in " << folder;
    EXPECT_FALSE(Exists(folder + "\\sub"));

    RemoveAndCompare(before, v.v21, UserLeftovers(folder));
}

INSTANTIATE_TEST_SUITE_P(Folders, Move,
                         ::testing::Values(MoveCase{"SameVersion", false},
                                           MoveCase{"FromTheOlderVersion", true}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

// ---- Downgrades -------------------------------------------------------------------------------

class Downgrade : public Lifecycle {
protected:
    // Waits for the setup's first message box, and says whether a wizard frame was seen before.
    robot::MessageBoxInfo WaitForTheQuestion(bool* frameSeen) {
        *frameSeen = false;
        const robot::WindowQuery frame = robot::WizardFrameQuery(setup_.Id());
        robot::MessageBoxInfo box;
        const bool asked = robot::WaitUntil(
            [&] {
                if (robot::FindTopWindow(frame) != nullptr) *frameSeen = true;
                box = robot::FindMessageBox(setup_.Id());
                return box.window != nullptr;
            },
            kWait, "the downgrade question", &setup_, &error_);
        EXPECT_TRUE(asked) << error_;
        if (asked) Screenshot(box.window, "downgrade-question");
        return box;
    }

    void ExpectTheQuestion(const Viewer& v, const robot::MessageBoxInfo& box, bool frameSeen) {
        EXPECT_FALSE(frameSeen) << "the question comes before the wizard";
        EXPECT_EQ(box.caption, v.v20.Title() + ws_.texts.Get("InstallDesc"));
        EXPECT_EQ(box.text, v.v21.Title() + " is installed on this computer: a newer version than the " +
                                v.v20.Title() +
                                " of this setup.\r\n\r\nDo you want to replace it with the older version?");
        EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
        // No is the default button, with the focus: what Enter answers. (Wine's message box keeps
        // DM_GETDEFID at IDOK whatever the default; its Enter takes the focused default button.)
        EXPECT_EQ(GetWindowLongA(GetDlgItem(box.window, IDNO), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
        EXPECT_EQ(GetWindowLongA(GetDlgItem(box.window, IDYES), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
        EXPECT_EQ(Focused(box.window), GetDlgItem(box.window, IDNO));
    }

    static HWND Focused(HWND window) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
        return info.hwndFocus;
    }
};

TEST_F(Downgrade, TheWizardAsksFirstNoKeepsTheNewerAndYesReplacesIt) {
    const Viewer v = MakeViewer("E2E Downgrade Asked");
    ASSERT_FALSE(v.setup21.empty());
    const std::string folder = v.v21.InstallFolder();
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    ASSERT_EQ(RunSilently(v.setup21), 0u) << RunLogs();
    const test::PrefixSnapshot installed = test::PrefixSnapshot::Take();

    ASSERT_NO_FATAL_FAILURE(StartWithLog(v.setup20));
    bool frameSeen = false;
    robot::MessageBoxInfo box = WaitForTheQuestion(&frameSeen);
    ASSERT_NE(box.window, nullptr);
    ExpectTheQuestion(v, box, frameSeen);
    // Enter, as a user who just confirms what the box proposes.
    ASSERT_TRUE(robot::PressKey(Focused(box.window), VK_RETURN));
    EXPECT_EQ(WaitForExit(), kNewerInstalled) << RunLogs();
    EXPECT_TRUE(Contains(SetupLog(), "the user chose to keep " + v.v21.Title())) << RunLogs();
    ExpectUnchanged(installed);
    ExpectInstalled(v, v.v21, folder);

    ASSERT_NO_FATAL_FAILURE(StartWithLog(v.setup20));
    box = WaitForTheQuestion(&frameSeen);
    ASSERT_NE(box.window, nullptr);
    ExpectTheQuestion(v, box, frameSeen);
    Answer(box, IDYES);
    WaitForFrame();
    ASSERT_NO_FATAL_FAILURE(WalkToInstallPath(folder));
    ASSERT_NE(WaitForPage(PageKind::Finish), nullptr);
    ClickFrame(robot::kNextButton);
    ASSERT_EQ(WaitForExit(), 0u) << RunLogs();
    ExpectInstalled(v, v.v20, folder);

    RemoveAndCompare(before, v.v20);
}

TEST_F(Downgrade, ASilentRunRefusesWithTwelveUnlessAllowed) {
    const Viewer v = MakeViewer("E2E Downgrade Silent");
    ASSERT_FALSE(v.setup21.empty());
    const std::string folder = v.v21.InstallFolder();
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    ASSERT_EQ(RunSilently(v.setup21), 0u) << RunLogs();
    const test::PrefixSnapshot installed = test::PrefixSnapshot::Take();

    EXPECT_EQ(RunSilently(v.setup20), kNewerInstalled) << RunLogs();
    EXPECT_TRUE(
        Contains(SetupLog(), v.v20.Title() + " would replace the newer " + v.v21.Title() +
                                 ": a silent run does not without /ALLOWDOWNGRADE; nothing was changed"))
        << RunLogs();
    EXPECT_TRUE(Contains(SetupLog(), "exit code 12")) << RunLogs();
    ExpectUnchanged(installed);

    ASSERT_EQ(RunSilently(v.setup20, "/ALLOWDOWNGRADE"), 0u) << RunLogs();
    EXPECT_TRUE(Contains(SetupLog(), "this is a downgrade")) << RunLogs();
    ExpectInstalled(v, v.v20, folder);

    RemoveAndCompare(before, v.v20);
}

// ---- A file in use ----------------------------------------------------------------------------

class InUse : public Lifecycle, public ::testing::WithParamInterface<Way> {};

// A program holds 2.0's a.txt open (sharing reads only) while 2.1 installs: 2.1's file waits
// beside it and takes its place at the restart; the setup says a restart is needed.
TEST_P(InUse, TheNewFileTakesItsPlaceAtTheRestart) {
    const Viewer v = MakeViewer(std::string("E2E In Use ") + GetParam().name);
    ASSERT_FALSE(v.setup21.empty());
    const std::string folder = v.v20.InstallFolder();
    const std::string a = folder + "\\a.txt";
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    ASSERT_EQ(RunSilently(v.setup20), 0u) << RunLogs();
    HANDLE held = CreateFileA(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    if (GetParam().wizard) {
        ASSERT_NO_FATAL_FAILURE(StartWithLog(v.setup21));
        WaitForFrame();
        ASSERT_NO_FATAL_FAILURE(WalkToInstallPath(folder));
        HWND finish = WaitForPage(PageKind::Finish);
        ASSERT_NE(finish, nullptr);
        HWND restart = robot::Control(finish, kRestartBox);
        ASSERT_NE(restart, nullptr) << "the finish page offers the restart";
        EXPECT_TRUE(robot::IsVisible(restart));
        EXPECT_EQ(robot::Text(restart), ws_.texts.Get("ShowFinishDesc1"));
        EXPECT_EQ(robot::CheckState(restart), BST_CHECKED);
        // Unticked: this prefix must not restart under the test.
        ASSERT_TRUE(robot::Click(restart, &error_)) << error_;
        ASSERT_TRUE(
            WaitFor([&] { return robot::CheckState(restart) == BST_UNCHECKED; }, "the restart unticked"));
        Screenshot(frame_, "finish-restart-unticked");
        ClickFrame(robot::kNextButton);
        EXPECT_EQ(WaitForExit(), kRestartNeeded) << RunLogs();
        EXPECT_TRUE(Contains(SetupLog(), "the user chose to restart Windows later")) << RunLogs();
    } else {
        EXPECT_EQ(RunSilently(v.setup21), kRestartNeeded) << RunLogs();
    }
    EXPECT_TRUE(Contains(SetupLog(), "file " + a + " is in use: the new one replaces it at the next restart"))
        << RunLogs();
    EXPECT_EQ(tarv::test::ReadBytes(a), kA20) << "2.0's file stays while it is open";
    // 2.1's file waits in a folder that only administrators may change, never in the install folder
    // (which a user may change: the restart would follow a link put in place of a file there), and
    // the folder goes after it.
    EXPECT_TRUE(TempFilesBelow(folder).empty()) << Joined(FileNamesBelow(folder));
    const std::vector<std::string> moves = PendingMoveLines();
    const std::string staging = WindowsFolder() + "\\TarvInstall\\Replaced at restart ";
    std::string staged, stagingFolder;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const std::string& move = moves[i];
        EXPECT_NE(Upper(move).rfind(Upper(folder), 0), 0u) << "the restart moves " << move;
        if (Upper(move).size() > a.size() && Upper(move).compare(move.size() - a.size(), a.size(), Upper(a)) == 0) {
            staged = move.substr(0, move.size() - a.size() - 4);
            stagingFolder = staged.substr(0, staged.rfind('\\'));
            ASSERT_LT(i + 1, moves.size()) << "the staging folder goes after its file: " << Joined(moves);
            EXPECT_EQ(Upper(moves[i + 1]), Upper(stagingFolder + " -> ")) << Joined(moves);
        }
    }
    ASSERT_EQ(Upper(staged).rfind(Upper(staging), 0), 0u) << "the restart moves " << staged << " to " << a << "\n"
                                                          << Joined(moves);
    EXPECT_EQ(stagingFolder.size(), staging.size() + 16) << stagingFolder;
    EXPECT_EQ(tarv::test::ReadBytes(staged), kA21) << "2.1's file waits for the restart there";
    EXPECT_EQ(EntriesOf(v.v21.name), std::vector<std::string>{v.v21.Title()});
    EXPECT_FALSE(Exists(folder + "\\sub\\old-only.txt"));
    CloseHandle(held);

    ASSERT_NO_FATAL_FAILURE(Restart());
    ExpectInstalled(v, v.v21, folder);
    EXPECT_FALSE(Exists(stagingFolder)) << stagingFolder;

    RemoveAndCompare(before, v.v21);
}

INSTANTIATE_TEST_SUITE_P(Ways, InUse, kWays, WayName);

// ---- Chinese names on Chinese systems ---------------------------------------------------------

// Simplified names on a GB2312 system, traditional ones on a Big5 system, where the folders have
// 許 (B3 5C: its trail byte is a backslash).
struct ChineseCase {
    const char* name;
    unsigned codePage;  // the system's, which the ctest entry sets with LC_ALL
    ViewerNames names;
};

void PrintTo(const ChineseCase& c, std::ostream* out) { *out << c.name; }

const ChineseCase kChineseCases[] = {
    {"Gb2312",
     936,
     {"中文查看器", "甲文件.txt", "共用.txt", "子目录", "旧版专用.txt", "新版.txt", "用户笔记.txt", "936"}},
    {"Big5",
     950,
     {"中文檢視器", "甲檔.txt", "共用.txt", "許功能", "舊版專用.txt", "新版.txt", "使用者筆記.txt", "950"}},
};

class ChineseLifecycle : public Lifecycle, public ::testing::WithParamInterface<ChineseCase> {};

// 2.0 silently into a Chinese folder of the administrator's choice, 2.1 through the wizard, whose
// page proposes that folder, then the removal.
TEST_P(ChineseLifecycle, TheUpgradeRoundTripWithChineseNames) {
    ASSERT_EQ(GetACP(), GetParam().codePage) << "the ctest entry sets the system's code page with LC_ALL";
    const ViewerNames& n = GetParam().names;
    userName_ = n.user;
    const Viewer v = MakeViewer(n);
    ASSERT_FALSE(v.setup21.empty());
    const std::string folder = "C:\\Tarv E2E\\" + n.sub + " " + n.product;  // UTF-8
    const std::string here = Ansi(folder);
    const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
    ASSERT_EQ(RunSilently(v.setup20, "/D=" + here), 0u) << RunLogs();
    ExpectInstalled(v, v.v20, here);
    ASSERT_NO_FATAL_FAILURE(AddUserFile(here));

    ASSERT_NO_FATAL_FAILURE(InstallThroughTheWizard(v.setup21, here));
    EXPECT_TRUE(Contains(SetupLog(), "this is an upgrade")) << RunLogs();
    ExpectInstalled(v, v.v21, here, {Ansi(n.user)});
    EXPECT_FALSE(Exists(here + "\\" + Ansi(n.sub + "\\" + n.oldOnly)));
    EXPECT_EQ(tarv::test::ReadBytes(here + "\\" + Ansi(n.user)), kUserFile);

    RemoveAndCompare(before, v.v21, UserLeftovers(folder));
}

INSTANTIATE_TEST_SUITE_P(Systems, ChineseLifecycle, ::testing::ValuesIn(kChineseCases),
                         [](const ::testing::TestParamInfo<ChineseCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tarv::e2e
