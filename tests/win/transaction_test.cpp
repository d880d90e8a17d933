// Installs as transactions, headless: the install worker with its real steps against setup files
// packed by the packer library, a scripted UI in place of the progress page, and the whole Wine
// prefix (drive C: and the registry) compared before and after. A Yes to Cancel at any point of a
// first installation or of an upgrade leaves the computer as it was; the journal is private to the
// running setup and goes with its end; what a run replaced, deleted or overwrote comes back as it
// was.
#include <windows.h>

#include <sddl.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/install_worker.h"
#include "engine/setup_session.h"
#include "pending_moves.h"
#include "prefix_snapshot.h"
#include "startup/earlier_runs.h"
#include "support/temp_dir.h"
#include "sys/private_folder.h"
#include "tarvpack_test_support.h"
#include "test_program_support.h"
#include "text/event_log.h"
#include "text/message_id.h"
#include "uninstall/uninstall_app.h"

namespace tarv {
namespace {

using tarvpack::test::Workspace;
using test::FileExists;
using test::FolderOfThisProgram;
using test::Message;
using test::PendingMoves;
using test::ReadBytes;
using test::WriteBytes;

const char kName[] = "Tarv Tx Product";
const char kInstallFolder[] = "C:\\Tarv Tx\\Product";
const char kTestKey[] = "SOFTWARE\\TarvTxTest";
const char kOverKey[] = "SOFTWARE\\TarvTxTest\\Over";
const char kDoomedKey[] = "SOFTWARE\\TarvTxTest\\Doomed";
const char kUninstallList[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char kUndoing[] = "Undoing the installation...";

std::string SourceFile(const std::string& relative) {
    std::string path = std::string("Z:") + TARV_SOURCE_DIR + "/" + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string WindowsFolder() {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, sizeof folder);
    return folder;
}

std::string JournalTop() { return WindowsFolder() + "\\TarvInstall"; }
std::string JournalRootFolder() { return JournalTop() + "\\Journal"; }
std::string JunkFile() { return WindowsFolder() + "\\TarvTxJunk.log"; }
std::string LogPath(const char* version) {
    return std::string(kInstallFolder) + "\\TarvInstall " + kName + " " + version + ".xml";
}

// The names in a folder (not "." and ".."), sorted.
std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// The files below a folder, at any depth.
void FilesBelow(const std::string& folder, std::vector<std::string>& files) {
    for (const std::string& name : NamesIn(folder)) {
        const std::string path = folder + "\\" + name;
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            FilesBelow(path, files);
        } else {
            files.push_back(path);
        }
    }
}

FILETIME FixedTime(WORD year, WORD month, WORD day) {
    SYSTEMTIME system = {};
    system.wYear = year;
    system.wMonth = month;
    system.wDay = day;
    system.wHour = 3;
    system.wMinute = 4;
    system.wSecond = 6;
    FILETIME time = {};
    SystemTimeToFileTime(&system, &time);
    return time;
}

// A file's bytes, last-write time and attributes.
struct FileState {
    bool present = false;
    std::string bytes;
    ULONGLONG written = 0;
    DWORD attributes = 0;

    bool operator==(const FileState& other) const {
        return present == other.present && bytes == other.bytes && written == other.written &&
               attributes == other.attributes;
    }
};

FileState StateOf(const std::string& path) {
    FileState state;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return state;
    state.present = true;
    state.attributes = data.dwFileAttributes;
    state.written = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                    data.ftLastWriteTime.dwLowDateTime;
    state.bytes = ReadBytes(path);
    return state;
}

void SetTimeAndAttributes(const std::string& path, const FILETIME& time, DWORD attributes) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    SetFileAttributesA(path.c_str(), attributes);
}

// A registry value's type and bytes, "<none>" when it is not there.
std::string RawValue(HKEY root, const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    std::string data(4096, '\0');
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return "<none>";
    data.resize(size);
    return std::to_string(type) + ":" + data;
}

std::string Raw(DWORD type, const std::string& data) { return std::to_string(type) + ":" + data; }

void PutValue(HKEY root, const std::string& path, const char* name, DWORD type, const std::string& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::string Dword(DWORD n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); }

// What the test puts on the computer before a run, for the run to overwrite or delete: three values
// of three types, a key with values that a registry operation deletes, and a junk file.
const std::string kOldText = std::string("old text") + '\0';
const std::string kOldBlob = std::string("\x01\x00\xFE\x7F binary", 10);
const std::string kDoomedText = std::string("doomed") + '\0';

void ArrangeWhatTheRunChanges() {
    PutValue(HKEY_LOCAL_MACHINE, kOverKey, "Text", REG_SZ, kOldText);
    PutValue(HKEY_LOCAL_MACHINE, kOverKey, "Number", REG_DWORD, Dword(7));
    PutValue(HKEY_LOCAL_MACHINE, kOverKey, "Blob", REG_BINARY, kOldBlob);
    PutValue(HKEY_LOCAL_MACHINE, kDoomedKey, "Text", REG_SZ, kDoomedText);
    PutValue(HKEY_LOCAL_MACHINE, kDoomedKey, "Number", REG_DWORD, Dword(0x12345678));
    WriteBytes(JunkFile(), "junk of another program\r\n");
    SetTimeAndAttributes(JunkFile(), FixedTime(2002, 2, 2), FILE_ATTRIBUTE_ARCHIVE);
}

void ExpectWhatTheRunChangedIsBack(const FileState& junk) {
    EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kOverKey, "Text"), Raw(REG_SZ, kOldText));
    EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kOverKey, "Number"), Raw(REG_DWORD, Dword(7)));
    EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kOverKey, "Blob"), Raw(REG_BINARY, kOldBlob));
    EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kDoomedKey, "Text"), Raw(REG_SZ, kDoomedText));
    EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kDoomedKey, "Number"), Raw(REG_DWORD, Dword(0x12345678)));
    EXPECT_TRUE(StateOf(JunkFile()) == junk) << "the junk file with its bytes, time and attributes";
}

// The run's log lines, kept in memory.
class MemoryLog : public EventLog {
public:
    void Line(const BoundString& text) override {
        std::lock_guard<std::mutex> hold(lock_);
        text_ += text.Bytes() + "\n";
    }
    void Failure(const BoundString& text, unsigned long error) override {
        std::lock_guard<std::mutex> hold(lock_);
        text_ += text.Bytes() + " (error " + std::to_string(error) + ")\n";
    }
    void Flush() override {}
    std::string Text() {
        std::lock_guard<std::mutex> hold(lock_);
        return text_;
    }

private:
    std::mutex lock_;
    std::string text_;
};

// The progress page's stand-in: records what the worker shows, presses Cancel when a status shows
// (or calls the test at it), answers Yes to the cancel question.
class ScriptedUi : public WorkerUi {
public:
    explicit ScriptedUi(SetupSession& session) : session_(session) {}

    void SetInstallStatus(const BoundString& text) override {
        events.push_back("status " + text.Bytes());
        if (onStatus) onStatus(text.Bytes());
        if (text.Bytes() == cancelOnStatus) session_.cancelRequest = 1;
    }
    void SetInstallProgress(int percent) override {
        events.push_back("bar " + std::to_string(percent));
        if (++barMoves == cancelOnBarMove) session_.cancelRequest = 1;
    }
    bool AskWriteError(const BoundString&, const BoundString&) override {
        ++writeErrors;
        return true;
    }
    bool AskCancel(const BoundString&, const BoundString&) override {
        ++cancelQuestions;
        return true;
    }
    BoundString AskForVolume(const BoundString&, int) override { return ""; }
    void EndInstall(bool success) override {
        ++ends;
        succeeded = success;
    }

    // The bar's positions after the status `text` showed (all of them when it never did).
    std::vector<int> BarAfter(const std::string& text) const {
        std::vector<int> bar;
        for (const std::string& event : events) {
            if (event == "status " + text) bar.clear();
            if (event.compare(0, 4, "bar ") == 0) bar.push_back(std::stoi(event.substr(4)));
        }
        return bar;
    }
    bool Showed(const std::string& text) const {
        return std::find(events.begin(), events.end(), "status " + text) != events.end();
    }

    std::string cancelOnStatus;
    int cancelOnBarMove = 0;  // or when the bar moves for the n-th time (a file is written)
    std::function<void(const std::string&)> onStatus;
    std::vector<std::string> events;
    int writeErrors = 0;
    int cancelQuestions = 0;
    int ends = 0;
    int barMoves = 0;
    bool succeeded = false;

private:
    SetupSession& session_;
};

// The language file: the worker's statuses are "M<number>" (the tests tell them apart), the rest
// are the product's built-in texts.
std::string LanguageFile() {
    return test::LanguageFile({MessageId::kCreateFolderDesc, MessageId::kCopyFileDesc,
                               MessageId::kCreateFileLinkDesc, MessageId::kInstallFontDesc,
                               MessageId::kRegisterComDesc, MessageId::kOperationRegistryDesc,
                               MessageId::kClearFileDesc});
}

// The product in two versions. 2.0 replaces every file of 1.0 (readme.txt with other bytes, the
// others with the same), adds two, and writes another Version value.
class TransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        w_.Write("lang.lng", LanguageFile());
        w_.Write("uninstaller/Tarv-UnInstall.exe", "MZ the shared uninstaller");
        w_.Write("font/TarvTxMono.ttf", ReadBytes(SourceFile("examples/sample/fonts/DejaVuSansMono.ttf")));
        w_.Write("component/ctl.dll", ReadBytes(FolderOfThisProgram() + "\\tarv_test_component.dll"));
        w_.Write("v1/readme.txt", "version 1.0\r\n");
        w_.Write("v1/bin/tool.dat", tarvpack::test::RandomBytes(6000, 3));
        w_.Write("v1/docs/guide.txt", tarvpack::test::TextBytes(3000, 4));
        w_.Write("v2/readme.txt", "version 2.0, longer than before\r\n");
        w_.Write("v2/bin/tool.dat", tarvpack::test::RandomBytes(6000, 3));
        w_.Write("v2/docs/guide.txt", tarvpack::test::TextBytes(3000, 4));
        w_.Write("v2/docs/new.txt", "only in 2.0\r\n");
        w_.Write("v2/extra/more.bin", tarvpack::test::RandomBytes(2000, 5));
        w_.Write("settings.reg",
                 "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TarvTxTest\\Script]\r\n\"FromScript\"="
                 "\"yes\"\r\n");
        // An old time, so that a file put back with the time of its putting back shows.
        for (const char* file : {"v1/readme.txt", "v1/bin/tool.dat", "v1/docs/guide.txt"})
            SetTimeAndAttributes(w_.Path(file).string(), FixedTime(2001, 1, 1), FILE_ATTRIBUTE_ARCHIVE);
    }

    void TearDown() override {
        // Whatever a failed case left must not reach the next one.
        if (FileExists(LogPath("1.0"))) Uninstall("1.0");
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, kTestKey);
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarvComponentTest");
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft");
        SetFileAttributesA(JunkFile().c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(JunkFile().c_str());
    }

    static std::string Description(const char* version) {
        const std::string v = version;
        const std::string folder = v == "1.0" ? "v1" : "v2";
        return std::string("[Product]\nName = ") + kName + "\nVersion = " + v +
               "\nCompany = TarvSoft\nInstallPath = [Absolute Directory]" + kInstallFolder +
               "\nProgramGroup = Tarv Tx\n"
               "\n[Setup]\nLanguageFile = lang.lng\nUninstaller = uninstaller/Tarv-UnInstall.exe\n"
               "\n[Files]\nFolder = " +
               folder +
               " -> [InstallDir]\n"
               "EmptyFolder = [InstallDir]\\Logs\n"
               "File = font/TarvTxMono.ttf -> [Windows Directory]\\Fonts\\TarvTxMono.ttf\n"
               "File = component/ctl.dll -> [InstallDir]\\bin\\ctl.dll\n"
               "File = settings.reg -> [InstallDir]\\settings.reg, registry\n"
               "\n[Shortcut]\nName = Tarv Tx Readme\nTarget = [InstallDir]\\readme.txt\nDesktop = yes\n"
               "\n[Registry]\nKey = \\SOFTWARE\\TarvTxTest\\Product\nName = Version\nValue = " +
               v +
               "\n"
               "\n[Registry]\nKey = \\SOFTWARE\\TarvTxTest\\Product\nName = Count\nValue = 42\nType = "
               "number\n"
               "\n[Registry]\nKey = \\SOFTWARE\\TarvTxTest\\Over\nName = Text\nValue = new text\n"
               "\n[Registry]\nKey = \\SOFTWARE\\TarvTxTest\\Over\nName = Number\nValue = 5\nType = number\n"
               "\n[Registry]\nKey = \\SOFTWARE\\TarvTxTest\\Over\nName = Blob\nValue = a string now\n"
               "\n[Registry]\nKey = \\SOFTWARE\\TarvTxTest\\Doomed\nAction = delete\nKeyOnly = yes\n"
               "\n[Fonts]\nFont = [Windows Directory]\\Fonts\\TarvTxMono.ttf\n"
               "\n[Components]\nComponent = [InstallDir]\\bin\\ctl.dll\n"
               "\n[JunkFiles]\nFile = [Windows Directory]\\TarvTxJunk.log\n"
               "\n[Uninstall]\nListEntry = yes\nShortcut = yes\n";
    }

    // Packs the version into out/<version>/Setup.exe (once).
    std::string SetupOf(const char* version) {
        const std::string output = std::string("out/") + version + "/Setup.exe";
        if (!w_.Exists(output)) {
            w_.MakeFolder(std::string("out/") + version);
            w_.Write("desc.ini", Description(version));
            const auto result = w_.Build({}, "desc.ini", output);
            EXPECT_EQ(result.code, 0) << result.err;
        }
        return w_.Path(output).string();
    }

    // One run of the worker with the real steps, as the setup makes it once the wizard reaches its
    // progress page: the session loaded, the installed version found, the program group chosen.
    struct Run {
        SetupSession session{0x409};
        ScriptedUi ui{session};
        MemoryLog log;
    };

    void Load(Run& run, const char* version) {
        run.session.log = &run.log;
        run.session.installFolder = kInstallFolder;
        ASSERT_TRUE(LoadSetupData(run.session, SetupOf(version).c_str()));
        run.session.programFolder = "Tarv Tx";
        DetectEarlierInstallation(run.session);
    }

    static void Work(Run& run, InstallSteps steps = DefaultInstallSteps()) {
        StartInstallWorker(run.session, run.ui, std::move(steps)).Wait();
        CleanUpTempFiles(run.session);
        EXPECT_EQ(run.ui.ends, 1);
    }

    void InstallWhole(const char* version) {
        Run run;
        ASSERT_NO_FATAL_FAILURE(Load(run, version));
        Work(run);
        ASSERT_TRUE(run.ui.succeeded) << run.log.Text();
    }

    // The uninstaller's silent pass in this process.
    static void Uninstall(const char* version) {
        UninstallerParts parts;
        parts.restart = [] {};
        EXPECT_EQ(RunUninstaller(("/S " + LogPath(version)).c_str(), parts), 0);
    }

    Workspace w_;
};

// ---- Cancel at each phase -----------------------------------------------------------------------

struct Phase {
    const char* name;
    MessageId status;     // Cancel pressed when this status shows
    int barMove;          // or when the bar has moved so often (0: not)
    bool afterShortcuts;  // or as the shortcut step ends: the check after the uninstall log takes it
    const char* reached;  // a line of the run log that shows the run got there
};

const Phase kPhases[] = {
    {"folders", MessageId::kCreateFolderDesc, 0, false, "folder C:\\Tarv Tx"},
    // The first file-list line is the language file, which is not installed: two files in.
    {"files", MessageId::kCopyFileDesc, 2, false, "file C:\\Tarv Tx\\Product\\bin\\tool.dat"},
    {"fonts", MessageId::kInstallFontDesc, 0, false, "TarvTxMono.ttf added"},
    {"registry", MessageId::kOperationRegistryDesc, 0, false,
     "registry HKEY_LOCAL_MACHINE\\SOFTWARE\\TarvTxTest\\Product"},
    {"components", MessageId::kRegisterComDesc, 0, false, "ctl.dll registered by Regsvr32: exit code 0"},
    {"junk files", MessageId::kClearFileDesc, 0, false, "TarvTxJunk.log deleted"},
    {"shortcuts", MessageId::kCreateFileLinkDesc, 0, false, "shortcut "},
    {"uninstall log", MessageId::kCreateFileLinkDesc, 0, true,
     "uninstall log C:\\Tarv Tx\\Product\\TarvInstall"},
};

enum class Kind { kFirstInstallation, kUpgrade };

class CancelledRun : public TransactionTest, public ::testing::WithParamInterface<Kind> {};

// The whole prefix before and after a run that was cancelled (Yes) at each phase: nothing differs.
// For an upgrade, 1.0 is installed by a complete run first; after each cancelled 2.0 its files are
// there byte for byte with their times and attributes, its entry and log as they were.
TEST_P(CancelledRun, LeavesThePrefixAsItWas) {
    const bool upgrade = GetParam() == Kind::kUpgrade;
    const char* version = upgrade ? "2.0" : "1.0";
    ASSERT_FALSE(SetupOf("1.0").empty());
    ASSERT_FALSE(SetupOf("2.0").empty());
    if (upgrade) {
        ASSERT_NO_FATAL_FAILURE(InstallWhole("1.0"));
        ASSERT_TRUE(FileExists(LogPath("1.0")));
    }
    // Made again after 1.0 took them, so that 2.0 has them to change as well.
    ASSERT_NO_FATAL_FAILURE(ArrangeWhatTheRunChanges());
    std::vector<std::string> earlierFiles;
    for (const auto& name : {"readme.txt", "bin\\tool.dat", "docs\\guide.txt", "bin\\ctl.dll"})
        earlierFiles.push_back(std::string(kInstallFolder) + "\\" + name);
    earlierFiles.push_back(LogPath("1.0"));
    earlierFiles.push_back(WindowsFolder() + "\\Fonts\\TarvTxMono.ttf");
    std::vector<FileState> earlierStates;
    for (const std::string& file : earlierFiles) earlierStates.push_back(StateOf(file));
    const std::string entry = kUninstallList + std::string(kName) + " 1.0";
    const std::string entryCommand = RawValue(HKEY_LOCAL_MACHINE, entry, "UninstallString");
    if (upgrade) {
        ASSERT_NE(entryCommand.find(LogPath("1.0")), std::string::npos) << entryCommand;
    }

    for (const Phase& phase : kPhases) {
        SCOPED_TRACE(phase.name);
        // Before the setup file is read: its temp files go with the run's end.
        const test::PrefixSnapshot before = test::PrefixSnapshot::Take();
        Run run;
        ASSERT_NO_FATAL_FAILURE(Load(run, version));
        ASSERT_EQ(run.session.earlier.found, upgrade);
        InstallSteps steps = DefaultInstallSteps();
        if (phase.afterShortcuts) {
            // Cancel pressed after the last shortcut's check: the next check follows the log.
            const InstallSteps::Step shortcuts = steps.shortcuts;
            steps.shortcuts = [shortcuts](SetupSession& session, RegistryKey& key,
                                          const CancelCheck& cancel) {
                const bool done = shortcuts(session, key, cancel);
                session.cancelRequest = 1;
                return done;
            };
        } else if (phase.barMove > 0) {
            run.ui.cancelOnBarMove = phase.barMove;
        } else {
            run.ui.cancelOnStatus = Message(phase.status);
        }
        Work(run, steps);
        const std::string log = run.log.Text();

        EXPECT_FALSE(run.ui.succeeded);
        EXPECT_EQ(run.ui.cancelQuestions, 1);
        EXPECT_EQ(run.ui.writeErrors, 0);
        EXPECT_EQ(run.session.installEnd, InstallEnd::kCancelled);
        EXPECT_NE(log.find(phase.reached), std::string::npos) << "the run did not get that far:\n" << log;
        EXPECT_TRUE(run.session.undone) << log;
        EXPECT_NE(log.find("the installation is undone: the computer is as it was"), std::string::npos)
            << log;
        // The progress page says so, and its bar goes back to 0.
        EXPECT_TRUE(run.ui.Showed(kUndoing));
        const std::vector<int> back = run.ui.BarAfter(kUndoing);
        ASSERT_FALSE(back.empty());
        EXPECT_TRUE(std::is_sorted(back.rbegin(), back.rend())) << "the bar only goes back";
        EXPECT_EQ(back.back(), 0);

        const test::SnapshotDifference difference = test::Compare(before, test::PrefixSnapshot::Take());
        EXPECT_TRUE(difference.Empty()) << "changed by the cancelled run:\n"
                                        << difference.Text() << "\nrun log:\n"
                                        << log;
        EXPECT_FALSE(FileExists(JournalTop())) << "no journal is left";
        for (std::size_t i = 0; i < earlierFiles.size(); ++i)
            EXPECT_TRUE(StateOf(earlierFiles[i]) == earlierStates[i]) << earlierFiles[i];
        EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, entry, "UninstallString"), entryCommand);
    }
    if (upgrade) {
        ASSERT_NO_FATAL_FAILURE(Uninstall("1.0"));
        EXPECT_FALSE(FileExists(kInstallFolder));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CancelledRun, ::testing::Values(Kind::kFirstInstallation, Kind::kUpgrade),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return info.param == Kind::kUpgrade ? "Upgrade" : "FirstInstallation";
                         });

// ---- The journal --------------------------------------------------------------------------------

// The journal's folder while the run copies its files: one folder below the journal root, named by
// 16 hexadecimal digits, whose journal.txt others may read but neither write nor delete.
void ExpectAPrivateJournal(std::string* journalFolder) {
    const std::vector<std::string> folders = NamesIn(JournalRootFolder());
    ASSERT_EQ(folders.size(), 1u) << "one journal below " << JournalRootFolder();
    const std::string& name = folders[0];
    EXPECT_EQ(name.size(), 16u) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdefABCDEF"), std::string::npos) << name;
    *journalFolder = JournalRootFolder() + "\\" + name;
    const std::string journal = *journalFolder + "\\journal.txt";
    ASSERT_TRUE(FileExists(journal));
    for (DWORD access : {static_cast<DWORD>(GENERIC_WRITE), static_cast<DWORD>(GENERIC_READ | GENERIC_WRITE),
                         static_cast<DWORD>(DELETE)}) {
        HANDLE file =
            CreateFileA(journal.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        const DWORD error = GetLastError();
        EXPECT_EQ(file, INVALID_HANDLE_VALUE) << "opened with access " << access;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "access " << access;
    }
    EXPECT_FALSE(DeleteFileA(journal.c_str()));
    EXPECT_FALSE(MoveFileA(journal.c_str(), (journal + ".moved").c_str()));
    // A reader that lets the writer go on may look.
    HANDLE reader = CreateFileA(journal.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
}

class JournalTest : public TransactionTest, public ::testing::WithParamInterface<bool> {};

// Committed or undone, the journal goes, and so do the folders it lived in.
TEST_P(JournalTest, IsPrivateWhileTheRunLastsAndGoesWithItsEnd) {
    const bool cancel = GetParam();
    ASSERT_FALSE(FileExists(JournalTop()));
    Run run;
    ASSERT_NO_FATAL_FAILURE(Load(run, "1.0"));
    std::string folder;
    bool looked = false;
    run.ui.onStatus = [&](const std::string& status) {
        if (status != Message(MessageId::kCopyFileDesc)) return;
        looked = true;
        ExpectAPrivateJournal(&folder);
    };
    if (cancel) run.ui.cancelOnStatus = Message(MessageId::kCreateFileLinkDesc);
    Work(run);
    ASSERT_TRUE(looked);
    EXPECT_EQ(run.ui.succeeded, !cancel) << run.log.Text();
    EXPECT_FALSE(folder.empty());
    EXPECT_FALSE(FileExists(folder));
    EXPECT_FALSE(FileExists(JournalTop())) << NamesIn(JournalTop()).size() << " names left";
    if (!cancel) {
        EXPECT_NE(run.log.Text().find("the installation is committed ("), std::string::npos)
            << run.log.Text();
        ASSERT_NO_FATAL_FAILURE(Uninstall("1.0"));
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, JournalTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "RolledBack" : "Committed";
                         });

// 1.0 installed, its readme made read-only and given an old time; 2.0 replaces it: while 2.0 runs
// the backup holds the old bytes with the old time and attributes, and a cancel puts it back so.
TEST_F(TransactionTest, AReplacedFileIsKeptWithItsTimesAndAttributes) {
    ASSERT_NO_FATAL_FAILURE(InstallWhole("1.0"));
    const std::string readme = std::string(kInstallFolder) + "\\readme.txt";
    const std::string guide = std::string(kInstallFolder) + "\\docs\\guide.txt";
    ASSERT_NO_FATAL_FAILURE(SetTimeAndAttributes(readme, FixedTime(2003, 3, 3),
                                                 FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_NO_FATAL_FAILURE(SetTimeAndAttributes(guide, FixedTime(2004, 4, 4), FILE_ATTRIBUTE_HIDDEN));
    const FileState oldReadme = StateOf(readme);
    const FileState oldGuide = StateOf(guide);
    ASSERT_TRUE(oldReadme.attributes & FILE_ATTRIBUTE_READONLY);

    Run run;
    ASSERT_NO_FATAL_FAILURE(Load(run, "2.0"));
    std::vector<FileState> backups;
    std::string newReadme;
    run.ui.onStatus = [&](const std::string& status) {
        if (status != Message(MessageId::kInstallFontDesc)) return;
        newReadme = ReadBytes(readme);
        std::string journal;
        ExpectAPrivateJournal(&journal);
        std::vector<std::string> files;
        FilesBelow(journal + "\\b", files);
        for (const std::string& file : files) backups.push_back(StateOf(file));
    };
    run.ui.cancelOnStatus = Message(MessageId::kInstallFontDesc);
    Work(run);
    EXPECT_EQ(newReadme, "version 2.0, longer than before\r\n") << "2.0 had replaced it";
    EXPECT_NE(std::find(backups.begin(), backups.end(), oldReadme), backups.end())
        << "no backup has the read-only readme's bytes, time and attributes";
    EXPECT_NE(std::find(backups.begin(), backups.end(), oldGuide), backups.end())
        << "no backup has the hidden guide's bytes, time and attributes";
    EXPECT_FALSE(run.ui.succeeded);
    EXPECT_TRUE(StateOf(readme) == oldReadme);
    EXPECT_TRUE(StateOf(guide) == oldGuide);
    EXPECT_FALSE(FileExists(std::string(kInstallFolder) + "\\docs\\new.txt"));
    EXPECT_FALSE(FileExists(JournalTop()));
    SetFileAttributesA(readme.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A junk file that the project deletes, values of three types that it overwrites, and a key with
// values that a registry operation deletes: gone or changed while the run lasts, back as they were
// after a cancel.
TEST_F(TransactionTest, WhatTheRunDeletedOrOverwroteComesBack) {
    ASSERT_NO_FATAL_FAILURE(ArrangeWhatTheRunChanges());
    const FileState junk = StateOf(JunkFile());
    Run run;
    ASSERT_NO_FATAL_FAILURE(Load(run, "1.0"));
    bool looked = false;
    run.ui.onStatus = [&](const std::string& status) {
        if (status != Message(MessageId::kCreateFileLinkDesc)) return;
        looked = true;
        EXPECT_FALSE(FileExists(JunkFile()));
        EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kOverKey, "Text"),
                  Raw(REG_SZ, std::string("new text") + '\0'));
        EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kOverKey, "Number"), Raw(REG_DWORD, Dword(5)));
        EXPECT_EQ(RawValue(HKEY_LOCAL_MACHINE, kOverKey, "Blob"),
                  Raw(REG_SZ, std::string("a string now") + '\0'));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kDoomedKey));
    };
    run.ui.cancelOnStatus = Message(MessageId::kCreateFileLinkDesc);
    Work(run);
    ASSERT_TRUE(looked);
    EXPECT_FALSE(run.ui.succeeded);
    EXPECT_TRUE(run.session.undone) << run.log.Text();
    ExpectWhatTheRunChangedIsBack(junk);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvTxTest\\Product"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvTxTest\\Script"));
}

// ---- A file in use ------------------------------------------------------------------------------

bool StartsWithNoCase(const std::string& text, const std::string& start) {
    return text.size() >= start.size() && _strnicmp(text.c_str(), start.c_str(), start.size()) == 0;
}

// 1.0's readme is held open (reads shared) while 2.0 replaces it: 2.0's file waits for the restart
// in a folder that only administrators may change, which the restart's move names as its source,
// never the install folder (anybody may change C:\Tarv Tx: a link put in place of a temp name
// there would have the restart move a file of his over the readme, as SYSTEM); the folder goes at
// the restart after the file. A cancel takes it all back: the old file stays, nothing is pending.
TEST_F(TransactionTest, AFileInUseWaitsInAnAdministratorsFolderAndACancelTakesItBack) {
    ASSERT_NO_FATAL_FAILURE(InstallWhole("1.0"));
    const std::string readme = std::string(kInstallFolder) + "\\readme.txt";
    HANDLE held = CreateFileA(readme.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Run run;
    ASSERT_NO_FATAL_FAILURE(Load(run, "2.0"));
    std::string source, stagedBytes;
    std::vector<std::string> inInstallFolder;
    run.ui.onStatus = [&](const std::string& status) {
        if (status != Message(MessageId::kInstallFontDesc)) return;
        for (const auto& move : PendingMoves()) {
            if (_stricmp(move.second.c_str(), ("\\??\\" + readme).c_str()) == 0) source = move.first;
            if (StartsWithNoCase(move.first, std::string("\\??\\") + kInstallFolder))
                inInstallFolder.push_back(move.first);
        }
        if (source.size() > 4) stagedBytes = ReadBytes(source.substr(4));
    };
    run.ui.cancelOnStatus = Message(MessageId::kInstallFontDesc);
    Work(run);
    CloseHandle(held);
    EXPECT_FALSE(run.ui.succeeded);
    EXPECT_NE(run.log.Text().find("file " + readme + " is in use: the new one replaces it at the next restart"),
              std::string::npos)
        << run.log.Text();
    const std::string staging = "\\??\\" + JournalTop() + "\\Replaced at restart ";
    ASSERT_TRUE(StartsWithNoCase(source, staging)) << "the restart moves " << source;
    const std::string folder = source.substr(4, source.rfind('\\') - 4);
    const std::string digits = folder.substr(staging.size() - 4);
    EXPECT_EQ(digits.size(), 16u) << folder;
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << folder;
    EXPECT_EQ(stagedBytes, "version 2.0, longer than before\r\n");
    EXPECT_TRUE(inInstallFolder.empty()) << "the restart moves " << inInstallFolder[0];

    EXPECT_EQ(ReadBytes(readme), "version 1.0\r\n");
    for (const auto& move : PendingMoves()) {
        EXPECT_FALSE(StartsWithNoCase(move.first, "\\??\\" + folder)) << move.first << " -> " << move.second;
        EXPECT_NE(_stricmp(move.second.c_str(), ("\\??\\" + readme).c_str()), 0) << move.first;
    }
    EXPECT_FALSE(FileExists(folder));
    EXPECT_FALSE(FileExists(JournalTop())) << NamesIn(JournalTop()).size() << " names left";
    for (const std::string& name : NamesIn(kInstallFolder)) EXPECT_NE(name.substr(0, 5), "~tarv") << name;
}

// ---- The journal root's security descriptor ------------------------------------------------------

// Wine keeps no DACL on files, so the descriptor is checked as what the folder is made with.
TEST(PrivateFolder, OnlySystemAndAdministratorsHaveAccessAndNothingIsInherited) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(PrivateFolderSddl(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr))
        << PrivateFolderSddl() << ": error " << GetLastError();
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PRESENT);
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "inherits nothing from the folder above";
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr) << "a null DACL would let everyone in";
    ACL_SIZE_INFORMATION size = {};
    ASSERT_TRUE(GetAclInformation(dacl, &size, sizeof size, AclSizeInformation));
    ASSERT_EQ(size.AceCount, 2u);

    std::vector<std::string> trustees;
    for (DWORD i = 0; i < size.AceCount; ++i) {
        SCOPED_TRACE(i);
        void* raw = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &raw));
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        EXPECT_EQ(ace->Header.AceFlags & (INHERIT_ONLY_ACE | NO_PROPAGATE_INHERIT_ACE), 0);
        EXPECT_EQ(ace->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
        char* sid = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidA(const_cast<DWORD*>(&ace->SidStart), &sid));
        trustees.push_back(sid);
        LocalFree(sid);
    }
    std::sort(trustees.begin(), trustees.end());
    // S-1-5-18 is SYSTEM, S-1-5-32-544 BUILTIN\Administrators.
    EXPECT_EQ(trustees, (std::vector<std::string>{"S-1-5-18", "S-1-5-32-544"}));
    LocalFree(descriptor);
}

}  // namespace
}  // namespace tarv
