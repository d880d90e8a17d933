// The install worker against real setup files made by the packer, on the real Win32 API, with a
// scripted UI in place of the progress page: what ends up on disk and in the registry, the
// questions asked and their answers, the progress reported.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/install_worker.h"
#include "engine/setup_session.h"
#include "error_box_answerer.h"
#include "support/temp_dir.h"
#include "tarvpack_test_support.h"
#include "test_program_support.h"
#include "text/message_id.h"
#include "text/sha256.h"

namespace tarv {
namespace {

using tarv::test::FileExists;
using tarv::test::ReadBytes;
using tarv::test::TempDir;
using tarvpack::test::Workspace;

using tarv::test::FolderOfThisProgram;
using tarv::test::Message;

// Only the texts the worker shows are "M<number>", so the tests can tell which one came.
std::string LanguageFile() {
    return test::LanguageFile(
        {MessageId::kWriteFileErrorDesc, MessageId::kErrorExitInstallDesc, MessageId::kExitInstallTitle,
         MessageId::kExitInstallMessage, MessageId::kCreateFolderDesc, MessageId::kCopyFileDesc,
         MessageId::kCreateFileLinkDesc, MessageId::kInstallFontDesc, MessageId::kRegisterComDesc,
         MessageId::kOperationRegistryDesc, MessageId::kClearFileDesc, MessageId::kMessageDesc});
}

// The status an undoing shows: the built-in English text, which the language file above lacks.
const char kUndoText[] = "Undoing the installation...";

// The progress page's stand-in: records what the worker shows and answers from a script.
class ScriptedUi : public WorkerUi {
public:
    explicit ScriptedUi(SetupSession& session) : session_(session) {}

    void SetInstallStatus(const BoundString& text) override {
        statuses.push_back(text.Bytes());
        if (text.Bytes() == kUndoText) undoAt = percents.size();
        if (text.Bytes() == cancelOnStatus) session_.cancelRequest = 1;
    }
    void SetInstallProgress(int percent) override {
        percents.push_back(percent);
        if (percents.size() == cancelOnProgressStep) session_.cancelRequest = 1;
    }
    bool AskWriteError(const BoundString& caption, const BoundString& text) override {
        writeErrors.push_back(caption.Bytes() + "|" + text.Bytes());
        return writeErrorAnswer;
    }
    bool AskCancel(const BoundString& caption, const BoundString& text) override {
        cancelQuestions.push_back(caption.Bytes() + "|" + text.Bytes());
        if (onCancelQuestion) onCancelQuestion();
        return cancelAnswer;
    }
    BoundString AskForVolume(const BoundString& expectedPath, int volumeNumber) override {
        volumeRequests.push_back(expectedPath.Bytes() + "#" + std::to_string(volumeNumber));
        return "";  // the user cancels
    }
    void EndInstall(bool success) override {
        ++ends;
        succeeded = success;
    }

    // The script.
    std::string cancelOnStatus;            // Cancel pressed when this status shows
    std::size_t cancelOnProgressStep = 0;  // or when the bar moves for the n-th time (1-based)
    bool cancelAnswer = false;
    bool writeErrorAnswer = false;
    std::function<void()> onCancelQuestion;  // looks at the computer while the question is asked

    // What happened.
    std::vector<std::string> statuses;
    std::vector<int> percents;
    std::vector<std::string> writeErrors;
    std::vector<std::string> cancelQuestions;
    std::vector<std::string> volumeRequests;
    std::size_t undoAt = std::string::npos;  // the bar's moves before the undo status showed
    int ends = 0;
    bool succeeded = false;

private:
    SetupSession& session_;
};

// An installation that did not end well was undone: the undo status came last, once, and the bar
// went back from where the installation stopped to 0.
void ExpectUndone(const ScriptedUi& ui) {
    ASSERT_FALSE(ui.statuses.empty());
    EXPECT_EQ(ui.statuses.back(), kUndoText);
    EXPECT_EQ(std::count(ui.statuses.begin(), ui.statuses.end(), std::string(kUndoText)), 1);
    ASSERT_LT(ui.undoAt, ui.percents.size()) << "the bar did not move back";
    const int stoppedAt = ui.undoAt > 0 ? ui.percents[ui.undoAt - 1] : 0;
    const std::vector<int> back(ui.percents.begin() + static_cast<std::ptrdiff_t>(ui.undoAt),
                                ui.percents.end());
    EXPECT_LE(back.front(), stoppedAt);
    EXPECT_TRUE(std::is_sorted(back.rbegin(), back.rend())) << "the bar moves back only";
    EXPECT_EQ(back.back(), 0);
}

// Everything below `folder`, sorted: files by their path below it, folders with a "\\" after it.
std::vector<std::string> EntriesBelow(const std::string& folder, const std::string& prefix = "") {
    std::vector<std::string> entries;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return entries;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            entries.push_back(prefix + name);
            continue;
        }
        entries.push_back(prefix + name + "\\");
        for (const std::string& below : EntriesBelow(folder + "\\" + name, prefix + name + "\\"))
            entries.push_back(below);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The temp names that new files are written under before they are moved into place.
std::vector<std::string> TempNamesBelow(const std::string& folder) {
    std::vector<std::string> temps;
    for (const std::string& entry : EntriesBelow(folder)) {
        const std::size_t name = entry.find_last_of('\\', entry.size() - 2) + 1;
        if (_strnicmp(entry.c_str() + name, "~tarv", 5) == 0) temps.push_back(entry);
    }
    return temps;
}

// A run that has ended, committed or undone, leaves no journal: with the last one gone, the
// folders that hold journals go too.
void ExpectNoJournal() {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    EXPECT_FALSE(FileExists(std::string(windows) + "\\TarvInstall"));
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    EXPECT_FALSE(FileExists(std::string(temp) + "TarvInstall Journal"));
}

FILETIME FixedTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME system = {};
    system.wYear = year;
    system.wMonth = month;
    system.wDay = day;
    system.wHour = hour;
    system.wMinute = minute;
    system.wSecond = second;
    FILETIME local = {};
    FILETIME utc = {};
    SystemTimeToFileTime(&system, &local);
    LocalFileTimeToFileTime(&local, &utc);
    return utc;
}

bool GetWriteTime(const std::string& path, FILETIME& time) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileTime(file, nullptr, nullptr, &time) != 0;
    CloseHandle(file);
    return ok;
}

void SetWriteTime(const std::string& path, const FILETIME& time) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
}

// Replaces the kind letter (fourth field) of a file-list line.
BoundString WithKind(const BoundString& line, const std::string& letter) {
    std::string text = line.Bytes();
    std::size_t comma = 0;
    for (int i = 0; i < 3; ++i) comma = text.find(',', comma) + 1;
    const std::size_t end = text.find(',', comma);
    return BoundString(text.substr(0, comma) + letter + text.substr(end));
}

std::string ReadRegistryString(HKEY root, const char* path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
    char value[256] = {};
    DWORD size = sizeof value - 1;
    const LONG result = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? std::string(value) : "<no value>";
}

// Replaces the FileQty field of the loaded project (`value` nullptr: removes it).
void SetFileQty(SetupSession& session, const char* value) {
    std::string text = session.project.ProjectText().Bytes();
    const std::size_t start = text.find("<FileQty>");
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = text.find("</FileQty>", start) + std::string("</FileQty>").size();
    text.replace(start, end - start, value == nullptr ? "" : "<FileQty>" + std::string(value) + "</FileQty>");
    session.project = InstallProject();
    session.project.ParseProject(text.c_str());
}

class InstallWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        w_.Write("lang.lng", LanguageFile());
        w_.Write("app/readme.txt", "read me\r\n");
        w_.Write("app/data/numbers.bin", tarvpack::test::RandomBytes(5000, 3));
        w_.Write("other/kept.zip", tarvpack::test::TextBytes(3000, 4));
        w_.Write("uninstaller/Tarv-UnInstall.exe", "MZ uninstaller");
        w_.Write(
            "settings.reg",
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\TarvTest\\Worker]\r\n\"Imported\"=\"yes\"\r\n");
        const std::string program = ReadBytes(FolderOfThisProgram() + "\\exit_code_program.exe");
        w_.Write("run/marker.exe", program);
        SetWriteTime(w_.Path("app/readme.txt").string(), FixedTime(2004, 5, 1, 3, 49, 42));
    }

    // Whatever a test ran, no journal stays behind.
    void TearDown() override { ExpectNoJournal(); }

    // A description with the files above (or `files` instead) and `productExtra` settings.
    void Pack(const std::string& files = kFiles, const std::string& productExtra = "") {
        const std::string head = tarvpack::test::DescriptionHead(productExtra) +
                                 "Uninstaller = uninstaller/Tarv-UnInstall.exe\n\n[Files]\n";
        w_.Write("desc.ini", head + files);
        const auto result = w_.Build(buildArgs_);
        ASSERT_EQ(result.code, 0) << result.err;
    }

    // Loads the setup file into the session, installing into target_.
    void Load() {
        session_.installFolder = target_.Path().c_str();
        ASSERT_TRUE(LoadSetupData(session_, w_.Path("out/Setup.exe").string().c_str()));
    }

    // Runs the worker on its thread and waits for it.
    void Install(const InstallSteps& steps = {}) {
        const WorkerThread thread = StartInstallWorker(session_, ui_, steps);
        ASSERT_TRUE(static_cast<bool>(thread));
        thread.Wait();
        EXPECT_EQ(ui_.ends, 1);
    }

    std::string Target(const std::string& relative) const { return target_.Path() + "\\" + relative; }

    static const std::string kFiles;

    Workspace w_;
    std::vector<std::string> buildArgs_;  // tarvpack build's options
    TempDir target_;
    SetupSession session_{0x409};
    ScriptedUi ui_{session_};
};

// The same, for setup files of both codecs: solid zstd streams, and an LZSS stream per file.
class CodecWorkerTest : public InstallWorkerTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        InstallWorkerTest::SetUp();
        buildArgs_ = {"--codec", GetParam()};
    }
    bool Solid() const { return std::string(GetParam()) == "zstd"; }
};

const std::string InstallWorkerTest::kFiles =
    "Folder = app -> [InstallDir]\n"
    "File = other/kept.zip -> [InstallDir]\\kept.zip, stored\n"
    "File = settings.reg -> [InstallDir]\\settings.reg, registry\n"
    "File = run/marker.exe -> [InstallDir]\\marker.exe, launch\n";

TEST_P(CodecWorkerTest, InstallsEveryKindOfLineAndReportsTheSteps) {
    ASSERT_NO_FATAL_FAILURE(Pack());
    ASSERT_NO_FATAL_FAILURE(Load());
    // The packer writes only A, N, L, R, K and U; E and any other letter are installed like A.
    int rewritten = 0;
    for (int i = 0; i < session_.fileList.Count(); ++i) {
        BoundString& line = session_.fileList.At(i);
        for (const auto& [name, letter] :
             {std::pair<const char*, const char*>{"readme.txt", "E"}, {"numbers.bin", "Q"}}) {
            if (line.Find(name) != 0) {
                line = WithKind(line, letter);
                ++rewritten;
            }
        }
    }
    ASSERT_EQ(rewritten, 2);
    std::vector<std::string> calls;
    InstallSteps steps;
    auto record = [&calls](const char* name) {
        return [&calls, name](SetupSession&, RegistryKey&, const CancelCheck&) {
            calls.push_back(name);
            return true;
        };
    };
    steps.fonts = record("fonts");
    steps.registry = record("registry");
    steps.components = record("components");
    steps.junkFiles = record("junk");
    steps.shortcuts = record("shortcuts");
    steps.registerUninstall = record("uninstall");
    steps.checkUninstallerStamp = [&calls](SetupSession&, RegistryKey&) {
        calls.push_back("stamp");
        return false;
    };
    steps.registerUninstallerFiles = [&calls](SetupSession&, RegistryKey&) { calls.push_back("companions"); };
    ASSERT_NO_FATAL_FAILURE(Install(steps));

    EXPECT_TRUE(ui_.succeeded);
    EXPECT_FALSE(session_.undone);
    EXPECT_EQ(session_.installStop.load(), 1);
    EXPECT_EQ(ui_.statuses,
              (std::vector<std::string>{
                  Message(MessageId::kCreateFolderDesc), Message(MessageId::kCopyFileDesc),
                  Message(MessageId::kInstallFontDesc), Message(MessageId::kOperationRegistryDesc),
                  Message(MessageId::kRegisterComDesc), Message(MessageId::kClearFileDesc),
                  Message(MessageId::kCreateFileLinkDesc)}));
    EXPECT_EQ(calls, (std::vector<std::string>{"stamp", "companions", "fonts", "registry", "components",
                                               "junk", "shortcuts", "uninstall"}));
    // A (as E and Q) and N files with their bytes; the file time from the file list.
    EXPECT_EQ(ReadBytes(Target("readme.txt")), "read me\r\n");
    EXPECT_EQ(ReadBytes(Target("data\\numbers.bin")), tarvpack::test::RandomBytes(5000, 3));
    EXPECT_EQ(ReadBytes(Target("kept.zip")), tarvpack::test::TextBytes(3000, 4));
    FILETIME written = {};
    ASSERT_TRUE(GetWriteTime(Target("readme.txt"), written));
    const FILETIME expected = FixedTime(2004, 5, 1, 3, 49, 42);
    EXPECT_EQ(CompareFileTime(&written, &expected), 0);
    // R: imported, then deleted. L: run (its marker), then deleted.
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Software\\TarvTest\\Worker", "Imported"), "yes");
    EXPECT_FALSE(FileExists(Target("settings.reg")));
    EXPECT_FALSE(FileExists(Target("marker.exe")));
    EXPECT_TRUE(FileExists(Target("marker.exe.ran")));
    // U: written where the line says.
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    EXPECT_EQ(ReadBytes(std::string(windows) + "\\Tarv-UnInstall.exe"), "MZ uninstaller");
    // K (the language file) is not written again outside the temp folder's stamped name, and not
    // counted: 6 counted lines (readme, numbers, kept, settings, marker, uninstaller).
    ASSERT_EQ(ui_.percents.size(), 6u);
    EXPECT_EQ(ui_.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(ui_.percents.begin(), ui_.percents.end()));
    EXPECT_TRUE(ui_.writeErrors.empty());
    EXPECT_TRUE(ui_.cancelQuestions.empty());
    // Each file was moved from its temp name into place.
    EXPECT_EQ(TempNamesBelow(target_.Path()), std::vector<std::string>{});
    CleanUpTempFiles(session_);
}

TEST_F(InstallWorkerTest, SkipsTheUninstallerWhenANewerOneIsInstalled) {
    ASSERT_NO_FATAL_FAILURE(Pack("File = app/readme.txt -> [InstallDir]\\readme.txt\n"));
    ASSERT_NO_FATAL_FAILURE(Load());
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string uninstaller = std::string(windows) + "\\Tarv-UnInstall.exe";
    DeleteFileA(uninstaller.c_str());
    bool companions = false;
    InstallSteps steps;
    steps.checkUninstallerStamp = [](SetupSession&, RegistryKey&) { return true; };
    steps.registerUninstallerFiles = [&companions](SetupSession&, RegistryKey&) { companions = true; };
    // Cancel pressed as the readme line is counted: the question comes after that line, and the
    // skipped U line after it brings no question of its own.
    ui_.cancelOnProgressStep = 1;
    ASSERT_NO_FATAL_FAILURE(Install(steps));
    EXPECT_TRUE(ui_.succeeded);
    EXPECT_FALSE(FileExists(uninstaller));
    EXPECT_FALSE(companions);
    EXPECT_EQ(ui_.percents, (std::vector<int>{50, 100}));
    EXPECT_EQ(ui_.cancelQuestions.size(), 1u);
    CleanUpTempFiles(session_);
}

// Progress never divides by zero nor passes 100, whatever FileQty says.
TEST_F(InstallWorkerTest, ProgressStaysWithinTheBarForAnyFileQuantity) {
    struct Case {
        const char* fileQty;  // nullptr: no FileQty field
        std::vector<int> percents;
    };
    // Three counted lines: readme, kept, uninstaller.
    const Case cases[] = {
        {"3", {33, 66, 100}}, {nullptr, {33, 66, 100}}, {"0", {33, 66, 100}},
        {"1", {33, 66, 100}}, {" -2", {33, 66, 100}},   {"6", {16, 33, 50}},
    };
    w_.Write("desc.ini", tarvpack::test::DescriptionHead() +
                             "Uninstaller = uninstaller/Tarv-UnInstall.exe\n\n[Files]\n"
                             "File = app/readme.txt -> [InstallDir]\\readme.txt\n"
                             "File = other/kept.zip -> [InstallDir]\\kept.zip, stored\n");
    ASSERT_EQ(w_.Build().code, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileQty == nullptr ? "missing" : c.fileQty);
        TempDir target;
        SetupSession session(0x409);
        ScriptedUi ui(session);
        session.installFolder = target.Path().c_str();
        ASSERT_TRUE(LoadSetupData(session, w_.Path("out/Setup.exe").string().c_str()));
        ASSERT_NO_FATAL_FAILURE(SetFileQty(session, c.fileQty));
        const WorkerThread thread = StartInstallWorker(session, ui, {});
        ASSERT_TRUE(static_cast<bool>(thread));
        thread.Wait();
        EXPECT_TRUE(ui.succeeded);
        EXPECT_EQ(ui.percents, c.percents);
        CleanUpTempFiles(session);
    }
}

TEST_F(InstallWorkerTest, WriteErrorsAskUnlessTheDatabaseDriverFailsQuietly) {
    struct Case {
        const char* name;
        const char* files;
        bool answer;            // Yes: stop
        std::size_t questions;  // write-error questions asked
        bool succeeded;
    };
    const Case cases[] = {
        {"A answered No", "File = app/readme.txt -> [InstallDir]\\blocked\\readme.txt\n", false, 1, true},
        {"A answered Yes", "File = app/readme.txt -> [InstallDir]\\blocked\\readme.txt\n", true, 1, false},
        {"A driver, lower case", "File = app/readme.txt -> [InstallDir]\\blocked\\system32\\sqlunirl.dll\n",
         true, 0, true},
        {"N driver", "File = app/readme.txt -> [InstallDir]\\blocked\\SQLUNIRL.DLL, stored\n", true, 1,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir target;
        SetupSession session(0x409);
        ScriptedUi ui(session);
        ui.writeErrorAnswer = c.answer;
        // A file where the destination wants a folder: nothing below it can be created.
        tarv::test::WriteBytes(target.File("blocked"), "not a folder");
        ASSERT_NO_FATAL_FAILURE(
            Pack(std::string(c.files) + "File = other/kept.zip -> [InstallDir]\\after.zip\n"));
        session.installFolder = target.Path().c_str();
        ASSERT_TRUE(LoadSetupData(session, w_.Path("out/Setup.exe").string().c_str()));
        const WorkerThread thread = StartInstallWorker(session, ui, {});
        ASSERT_TRUE(static_cast<bool>(thread));
        thread.Wait();
        EXPECT_EQ(ui.ends, 1);
        EXPECT_EQ(ui.writeErrors.size(), c.questions);
        EXPECT_EQ(ui.succeeded, c.succeeded);
        // Yes stops at once (the stop flag stays set); No goes on to the next line.
        EXPECT_EQ(session.installStop.load(), 1);
        EXPECT_EQ(FileExists(target.File("after.zip")), c.succeeded);
        // A stop undoes the installation: the file that was there before is all that stays.
        std::vector<std::string> left = {"blocked"};
        if (c.succeeded) left.insert(left.begin(), "after.zip");
        EXPECT_EQ(EntriesBelow(target.Path()), left);
        EXPECT_EQ(ReadBytes(target.File("blocked")), "not a folder");
        EXPECT_EQ(session.undone, !c.succeeded);
        if (!c.succeeded) ExpectUndone(ui);
        if (!ui.writeErrors.empty()) {
            EXPECT_EQ(ui.writeErrors[0].substr(0, 4), Message(MessageId::kMessageDesc) + "|");
            EXPECT_NE(ui.writeErrors[0].find(Message(MessageId::kWriteFileErrorDesc) + target.Path()),
                      std::string::npos);
            EXPECT_NE(ui.writeErrors[0].find(Message(MessageId::kErrorExitInstallDesc)), std::string::npos);
        }
        CleanUpTempFiles(session);
    }
}

// The volumes missing: LZSS stops at the stream that runs on into volume 2, a solid setup at the
// frame that does (its first product file's, which runs into volume 2 as well).
TEST_P(CodecWorkerTest, ACancelledVolumeRequestStopsTheInstallation) {
    w_.Write("big/one.bin", tarvpack::test::RandomBytes(50000, 11));
    w_.Write("big/two.bin", tarvpack::test::RandomBytes(50000, 12));
    ASSERT_NO_FATAL_FAILURE(
        Pack("Folder = big -> [InstallDir]\n"
             "File = app/readme.txt -> [InstallDir]\\after.txt\n",
             "VolumeSize = 60000\n"));
    int removed = 0;
    for (const std::string& name : w_.List("out")) {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".Cab") {
            DeleteFileA(w_.Path("out/" + name).string().c_str());
            ++removed;
        }
    }
    ASSERT_GT(removed, 0);
    ASSERT_NO_FATAL_FAILURE(Load());
    ui_.writeErrorAnswer = false;  // No does not go on past a cancelled volume
    ASSERT_NO_FATAL_FAILURE(Install());
    EXPECT_FALSE(ui_.succeeded);
    EXPECT_EQ(ui_.volumeRequests.size(), 1u);
    EXPECT_EQ(ui_.writeErrors.size(), 1u);
    EXPECT_EQ(session_.installStop.load(), 1);
    // The line that needed the missing volume was the last one tried: the bar had moved once at
    // most before the undoing moved it back.
    EXPECT_FALSE(FileExists(Target("after.txt")));
    EXPECT_LT(ui_.undoAt, 2u);
    ASSERT_NO_FATAL_FAILURE(ExpectUndone(ui_));
    // The installation is undone: nothing it wrote stays, one.bin included.
    EXPECT_TRUE(session_.undone);
    EXPECT_EQ(EntriesBelow(target_.Path()), std::vector<std::string>{});
    CleanUpTempFiles(session_);
}

// A volume that its integrity record finds damaged, or this set's other volume in its place: the
// installation stops at once, without the write-error question, and is undone. Both codecs:
// one.bin lies in the setup file (in a solid setup, in a frame of its own there), two.bin runs on
// into volume 2 and 3.
class DamagedVolumeTest : public CodecWorkerTest {
protected:
    void SetUp() override {
        CodecWorkerTest::SetUp();
        const std::size_t one = Solid() ? 65536 : 20000;
        w_.Write("big/one.bin", tarvpack::test::RandomBytes(one, 11));
        w_.Write("big/two.bin", tarvpack::test::RandomBytes(Solid() ? 100000 : 50000, 12));
        if (Solid()) buildArgs_.insert(buildArgs_.end(), {"--frame-size", "65536"});
        ASSERT_NO_FATAL_FAILURE(
            Pack("Folder = big -> [InstallDir]\n"
                 "File = app/readme.txt -> [InstallDir]\\after.txt\n",
                 Solid() ? "VolumeSize = 70000\n" : "VolumeSize = 30000\n"));
        ASSERT_TRUE(w_.Exists("out/Setup3.Cab"));
    }
    void ExpectStopped() {
        ASSERT_NO_FATAL_FAILURE(Load());
        ASSERT_NO_FATAL_FAILURE(Install());
        EXPECT_FALSE(ui_.succeeded);
        EXPECT_TRUE(ui_.volumeRequests.empty());
        EXPECT_TRUE(ui_.writeErrors.empty());
        EXPECT_EQ(session_.installEnd, InstallEnd::kDamaged);
        EXPECT_EQ(session_.reader.DamagedFile().Bytes(), w_.Path("out/Setup2.Cab").string());
        // one.bin, from the setup file, was written before two.bin met the damage in volume 2; the
        // undoing took it away again, and nothing after two.bin was written.
        EXPECT_EQ(session_.filesInstalled, 1);
        EXPECT_TRUE(session_.undone);
        EXPECT_FALSE(FileExists(Target("one.bin")));
        EXPECT_FALSE(FileExists(Target("two.bin"))) << "the part decoded before the damage";
        EXPECT_FALSE(FileExists(Target("after.txt")));
        EXPECT_EQ(EntriesBelow(target_.Path()), std::vector<std::string>{});
        ASSERT_NO_FATAL_FAILURE(ExpectUndone(ui_));
        CleanUpTempFiles(session_);
    }
};

TEST_P(DamagedVolumeTest, AFlippedByte) {
    std::string bytes = w_.Read("out/Setup2.Cab");
    bytes[100] ^= 0x01;
    w_.Write("out/Setup2.Cab", bytes);
    ExpectStopped();
}

TEST_P(DamagedVolumeTest, TheNextVolumeInItsPlace) {
    w_.Write("out/Setup2.Cab", w_.Read("out/Setup3.Cab"));
    ExpectStopped();
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecWorkerTest, ::testing::Values("zstd", "lzss"));
INSTANTIATE_TEST_SUITE_P(Codecs, DamagedVolumeTest, ::testing::Values("zstd", "lzss"));

// Cancel pressed before each kind of check point: Yes aborts and undoes the installation, No
// clears the request and the installation goes on to its end. A readme.txt of the user's is in
// the install folder, and an older uninstaller in the Windows folder: both are replaced, and on a
// Yes put back as they were.
TEST_F(InstallWorkerTest, CancelIsAskedAtEachCheckPoint) {
    struct Case {
        const char* name;
        MessageId pressedDuring;  // the status showing when Cancel is pressed
        bool answer;
    };
    const Case cases[] = {
        {"folders", MessageId::kCreateFolderDesc, true},
        {"files", MessageId::kCopyFileDesc, true},
        {"fonts", MessageId::kInstallFontDesc, true},
        {"registry", MessageId::kOperationRegistryDesc, true},
        {"components", MessageId::kRegisterComDesc, true},
        {"junk files", MessageId::kClearFileDesc, true},
        {"shortcuts", MessageId::kCreateFileLinkDesc, true},
        {"folders", MessageId::kCreateFolderDesc, false},
        {"files", MessageId::kCopyFileDesc, false},
        {"shortcuts", MessageId::kCreateFileLinkDesc, false},
    };
    // Each later step checks once, as a real step does after an item.
    auto checking = [](SetupSession&, RegistryKey&, const CancelCheck& cancel) { return !cancel(); };
    InstallSteps steps;
    steps.fonts = steps.registry = steps.components = steps.junkFiles = steps.shortcuts = checking;
    // Written first; the empty folder gives the folder list an entry.
    w_.MakeFolder("app/empty");
    ASSERT_NO_FATAL_FAILURE(
        Pack("File = app/readme.txt -> [InstallDir]\\readme.txt\n"
             "Folder = app -> [InstallDir]\\app\n"));
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string uninstaller = std::string(windows) + "\\Tarv-UnInstall.exe";
    const FILETIME before = FixedTime(2001, 2, 3, 4, 5, 6);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.answer ? " Yes" : " No"));
        TempDir target;
        tarv::test::WriteBytes(target.File("readme.txt"), "the user's own");
        ASSERT_NO_FATAL_FAILURE(SetWriteTime(target.File("readme.txt"), before));
        tarv::test::WriteBytes(uninstaller, "older");
        ASSERT_NO_FATAL_FAILURE(SetWriteTime(uninstaller, before));
        SetupSession session(0x409);
        ScriptedUi ui(session);
        ui.cancelOnStatus = Message(c.pressedDuring);
        ui.cancelAnswer = c.answer;
        session.installFolder = target.Path().c_str();
        ASSERT_TRUE(LoadSetupData(session, w_.Path("out/Setup.exe").string().c_str()));
        ASSERT_GT(session.folderList.Count(), 0);
        const WorkerThread thread = StartInstallWorker(session, ui, steps);
        ASSERT_TRUE(static_cast<bool>(thread));
        thread.Wait();
        ASSERT_EQ(ui.ends, 1);
        ASSERT_EQ(ui.cancelQuestions.size(), 1u);
        EXPECT_EQ(ui.cancelQuestions[0],
                  Message(MessageId::kExitInstallTitle) + "|" + Message(MessageId::kExitInstallMessage));
        EXPECT_EQ(ui.succeeded, !c.answer);
        EXPECT_EQ(session.cancelRequest.load(), c.answer ? 1 : 0);
        EXPECT_EQ(session.undone, c.answer);
        if (c.answer) {
            // The status where Cancel was pressed is the last one of the installation, the undoing's
            // comes after it; a cancel leaves the stop flag as it was.
            ASSERT_NO_FATAL_FAILURE(ExpectUndone(ui));
            ASSERT_GE(ui.statuses.size(), 2u);
            EXPECT_EQ(ui.statuses[ui.statuses.size() - 2], Message(c.pressedDuring));
            EXPECT_EQ(session.installStop.load(), 0);
            // Undone: the folders it made are gone, the replaced files back with their bytes and
            // times.
            EXPECT_EQ(EntriesBelow(target.Path()), std::vector<std::string>{"readme.txt"});
            EXPECT_EQ(ReadBytes(target.File("readme.txt")), "the user's own");
            EXPECT_EQ(ReadBytes(uninstaller), "older");
            for (const std::string& path : {target.File("readme.txt"), uninstaller}) {
                FILETIME written = {};
                ASSERT_TRUE(GetWriteTime(path, written)) << path;
                EXPECT_EQ(CompareFileTime(&written, &before), 0) << path;
            }
        } else {
            EXPECT_EQ(ReadBytes(target.File("readme.txt")), "read me\r\n");
            EXPECT_EQ(ReadBytes(uninstaller), "MZ uninstaller");
            EXPECT_TRUE(FileExists(target.File("app\\empty")));
            EXPECT_EQ(TempNamesBelow(target.Path()), std::vector<std::string>{});
        }
        CleanUpTempFiles(session);
    }
}

TEST_F(InstallWorkerTest, TheProgramGroupReplacesTheStartMenuEntry) {
    ASSERT_NO_FATAL_FAILURE(Pack("File = app/readme.txt -> [InstallDir]\\readme.txt\n"));
    ASSERT_NO_FATAL_FAILURE(Load());
    session_.folderList.Add("[start menu]\\");
    session_.programFolder = "Tarv Worker Test";
    ASSERT_NO_FATAL_FAILURE(Install());
    EXPECT_TRUE(ui_.succeeded);
    EXPECT_EQ(session_.folderList.At(session_.folderList.Count() - 1),
              BoundString("[Start Menu]\\Tarv Worker Test"));
    const BoundString group = session_.Expand("[Start Menu]\\Tarv Worker Test");
    EXPECT_EQ(session_.programFolder, group + "\\");
    const DWORD attributes = GetFileAttributesA(group.CStr());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
    CleanUpTempFiles(session_);
}

// The whole installation with the real steps: shortcut in the group, uninstaller companions,
// uninstall log, Uninstall entry and the product's keys.
TEST_F(InstallWorkerTest, RunsTheRealStepsToTheEnd) {
    ASSERT_NO_FATAL_FAILURE(Pack(std::string(kFiles) +
                                 "\n[Shortcut]\nName = Reader\nTarget = [InstallDir]\\readme.txt\n"
                                 "\n[Uninstall]\nListEntry = yes\nShortcut = yes\n"));
    ASSERT_NO_FATAL_FAILURE(Load());
    session_.programFolder = "Tarv Worker Steps";
    ASSERT_NO_FATAL_FAILURE(Install(DefaultInstallSteps()));
    EXPECT_TRUE(ui_.succeeded);
    const std::string group = session_.Expand("[Start Menu]\\Tarv Worker Steps").Bytes();
    EXPECT_EQ(session_.programFolder.Bytes(), group + "\\");
    EXPECT_TRUE(FileExists(group + "\\Reader.Lnk"));
    EXPECT_TRUE(FileExists(Target("TarvInstall Viewer 2.0.xml")));
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE,
                                 "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Viewer 2.0",
                                 "DisplayName"),
              "Viewer 2.0");
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft\\TarvInstall", "LastVersion"),
              "4.9");
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft\\TarvInstall\\Viewer", "Path"),
              target_.Path());
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    EXPECT_TRUE(FileExists(std::string(system) + "\\TarvInstall\\409.ini"));
    CleanUpTempFiles(session_);
}

// An install folder where a blank splits the path at a name any user may create a program for:
// the L line's C:\Games\Lab Tool\tool.exe, the component program beside it and the component that
// Regsvr32 registers all run as themselves, never C:\Games\Lab.exe. The component is swapped for
// other bytes right after its registration, as a user who can write there would: the digest that
// the uninstall registration records is still that of the file registered.
TEST_F(InstallWorkerTest, NothingBehindABlankStartsTheDecoyAndTheRegisteredDigestStays) {
    const std::string games = "C:\\Games";
    const std::string tool = games + "\\Lab Tool";
    const std::string decoy = games + "\\Lab.exe";
    CreateDirectoryA(games.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((FolderOfThisProgram() + "\\exit_code_program.exe").c_str(), decoy.c_str(), FALSE));
    DeleteFileA((decoy + ".ran").c_str());
    const std::string component = ReadBytes(FolderOfThisProgram() + "\\tarv_test_component.dll");
    w_.Write("comp/ctl.dll", component);
    ASSERT_NO_FATAL_FAILURE(Pack("File = run/marker.exe -> [InstallDir]\\Lab Tool\\tool.exe, launch\n"
                                 "File = run/marker.exe -> [InstallDir]\\Lab Tool\\helper.exe\n"
                                 "File = comp/ctl.dll -> [InstallDir]\\Lab Tool\\Tarv Ctl.dll\n"
                                 "\n[Components]\nComponent = [InstallDir]\\Lab Tool\\helper.exe\n"
                                 "Component = [InstallDir]\\Lab Tool\\Tarv Ctl.dll\n"
                                 "\n[Uninstall]\nListEntry = yes\nShortcut = no\n"));
    session_.installFolder = games.c_str();
    ASSERT_TRUE(LoadSetupData(session_, w_.Path("out/Setup.exe").string().c_str()));
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarvComponentTest");
    InstallSteps steps = DefaultInstallSteps();
    const auto components = steps.components;
    const std::string dll = tool + "\\Tarv Ctl.dll";
    steps.components = [&](SetupSession& session, RegistryKey& key, const CancelCheck& cancel) {
        const bool done = components(session, key, cancel);
        EXPECT_TRUE(MoveFileA(dll.c_str(), (dll + ".old").c_str()));
        test::WriteBytes(dll, "another component");
        return done;
    };
    ASSERT_NO_FATAL_FAILURE(Install(steps));
    EXPECT_TRUE(ui_.succeeded);
    EXPECT_NE(ReadBytes(tool + "\\tool.exe.ran").find("cmd=\"" + tool + "\\tool.exe\"\r\n"), std::string::npos);
    EXPECT_NE(ReadBytes(tool + "\\helper.exe.ran").find("cmd=\"" + tool + "\\helper.exe\"\r\n"), std::string::npos);
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Software\\TarvComponentTest", "Registered"), dll);
    EXPECT_FALSE(FileExists(decoy + ".ran")) << "the decoy ran";
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft\\TarvInstall\\Viewer\\2.0\\RegisteredComponents",
                                 dll.c_str()),
              Sha256Hex(component));
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarvComponentTest");
    CleanUpTempFiles(session_);
}

// The U line against the uninstaller stamp already in the registry: only a newer uninstaller
// (above 4.9) stays; the line is counted either way.
TEST_F(InstallWorkerTest, TheUninstallerLineFollowsTheStamp) {
    struct Case {
        const char* lastVersion;
        bool written;
        const char* stampAfter;
    };
    const Case cases[] = {
        {"", true, "4.9"},
        {"4.9", true, "4.9"},
        {"4.10", true, "4.9"},
        {"5.0", false, "5.0"},
    };
    ASSERT_NO_FATAL_FAILURE(Pack("File = app/readme.txt -> [InstallDir]\\readme.txt\n"));
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string uninstaller = std::string(windows) + "\\Tarv-UnInstall.exe";
    InstallSteps steps = DefaultInstallSteps();
    steps.registerUninstall = nullptr;  // the stamp alone is under test
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastVersion);
        tarv::test::WriteBytes(uninstaller, "older");
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft\\TarvInstall", 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "LastVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.lastVersion),
                       static_cast<DWORD>(std::string(c.lastVersion).size() + 1));
        RegCloseKey(key);
        TempDir target;
        SetupSession session(0x409);
        ScriptedUi ui(session);
        session.installFolder = target.Path().c_str();
        ASSERT_TRUE(LoadSetupData(session, w_.Path("out/Setup.exe").string().c_str()));
        const WorkerThread thread = StartInstallWorker(session, ui, steps);
        ASSERT_TRUE(static_cast<bool>(thread));
        thread.Wait();
        EXPECT_TRUE(ui.succeeded);
        EXPECT_EQ(ReadBytes(uninstaller), c.written ? "MZ uninstaller" : "older");
        EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft\\TarvInstall", "LastVersion"),
                  c.stampAfter);
        EXPECT_EQ(ui.percents, (std::vector<int>{50, 100}));
        CleanUpTempFiles(session);
    }
}

// The one check point of the uninstall registration: after the log, before the registry entries.
// What is there while the question is asked tells where it lies; the Yes undoes the log too.
TEST_F(InstallWorkerTest, CancelAfterTheUninstallLogUndoesTheLog) {
    ASSERT_NO_FATAL_FAILURE(
        Pack("File = app/readme.txt -> [InstallDir]\\readme.txt\n"
             "\n[Uninstall]\nListEntry = yes\nShortcut = no\n"));
    ASSERT_NO_FATAL_FAILURE(Load());
    const char* const entry = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Viewer 2.0";
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, entry);  // an earlier case of this run may have made it
    ui_.cancelOnStatus = Message(MessageId::kCreateFileLinkDesc);  // no shortcuts: no check there
    ui_.cancelAnswer = true;
    bool readmeAsked = false, logAsked = false, journalAsked = false;
    std::string entryAsked;
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    ui_.onCancelQuestion = [&] {
        journalAsked = FileExists(std::string(windows) + "\\TarvInstall\\Journal");
        readmeAsked = FileExists(Target("readme.txt"));
        logAsked = FileExists(Target("TarvInstall Viewer 2.0.xml"));
        entryAsked = ReadRegistryString(HKEY_LOCAL_MACHINE, entry, "DisplayName");
    };
    ASSERT_NO_FATAL_FAILURE(Install(DefaultInstallSteps()));
    EXPECT_FALSE(ui_.succeeded);
    EXPECT_EQ(ui_.cancelQuestions.size(), 1u);
    EXPECT_TRUE(journalAsked) << "the run keeps its journal below the Windows folder";
    EXPECT_TRUE(readmeAsked);
    EXPECT_TRUE(logAsked);
    EXPECT_EQ(entryAsked, "<no key>");
    // The installation is undone: nothing it wrote stays.
    EXPECT_TRUE(session_.undone);
    ASSERT_NO_FATAL_FAILURE(ExpectUndone(ui_));
    EXPECT_EQ(EntriesBelow(target_.Path()), std::vector<std::string>{});
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, entry, "DisplayName"), "<no key>");
    CleanUpTempFiles(session_);
}

// Needs a display: the program that cannot be started brings its own message box.
class InstallWorkerDisplayTest : public InstallWorkerTest {};

// No to the write error of an L line: the worker still tries to run the path (which fails with
// its message), deletes it and goes on.
TEST_F(InstallWorkerDisplayTest, ALaunchLineAnsweredNoIsStillRun) {
    tarv::test::WriteBytes(target_.File("blocked"), "not a folder");
    ASSERT_NO_FATAL_FAILURE(
        Pack("File = run/marker.exe -> [InstallDir]\\blocked\\marker.exe, launch\n"
             "File = other/kept.zip -> [InstallDir]\\after.zip\n"));
    ASSERT_NO_FATAL_FAILURE(Load());
    ui_.writeErrorAnswer = false;
    test::ErrorBoxAnswerer answerer;
    ASSERT_NO_FATAL_FAILURE(Install());
    answerer.Stop();
    EXPECT_TRUE(ui_.succeeded);
    EXPECT_EQ(ui_.writeErrors.size(), 1u);
    EXPECT_EQ(answerer.Boxes(), 1);
    EXPECT_TRUE(FileExists(Target("after.zip")));
    CleanUpTempFiles(session_);
}

TEST(InstallWorkerProgress, PercentIsTruncatedAfterTheQuotient) {
    EXPECT_EQ(InstallWorker::ProgressPercent(29, 100), 28);
    EXPECT_EQ(InstallWorker::ProgressPercent(1, 3), 33);
    EXPECT_EQ(InstallWorker::ProgressPercent(3, 3), 100);
    EXPECT_EQ(InstallWorker::ProgressPercent(5, 3), 100);
    EXPECT_EQ(InstallWorker::ProgressPercent(1, 0), 100);
}

}  // namespace
}  // namespace tarv
