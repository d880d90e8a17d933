// Uninstall registration against the real registry and file system of a throw-away Wine prefix:
// the uninstaller stamp, the language section file, the uninstall log, the Uninstall entry and the
// product's keys. Each test starts from a registry without the product's keys and the entry.
// The suite DriveRootInstall needs a drive D:, which its own ctest entry links into the prefix.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/install_worker.h"
#include "engine/setup_session.h"
#include "engine/uninstall_registration.h"
#include "paths/folder_variables.h"
#include "project/install_project.h"
#include "shell_link_test_support.h"
#include "support/temp_dir.h"
#include "sys/registry_key.h"
#include "text/language_table.h"
#include "text/message_id.h"
#include "text/sha256.h"

namespace tarv {

// Runs the uninstall registration calls and reads the results back with plain Win32 calls, so that
// an expectation does not rest on the registry class the product writes with. A project document
// and a language file go in as text; out come the log, the registry values, the section file and a
// shortcut, which a recording callback stands in for until the last suites. The tables give one
// expected outcome per row, and the later tests call the worker's own steps in sequence. The tests
// share one machine-wide registry branch, so every fixture or free test wipes its keys before it
// acts. PrintTo lets gtest show a BoundString as text when a comparison fails.
void PrintTo(const BoundString& text, std::ostream* os) { *os << '"' << text.Bytes() << '"'; }

namespace {

using test::FileExists;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The paths below are built from the test data: the entry key ends in the title "Viewer 2.0", the
// version key in the ProjectName and ProductVersion of ProjectDocument. Changing the name or
// version there means changing them here too.
const char kProductKey[] = "SOFTWARE\\TarvSoft\\TarvInstall";
const char kEntryKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Viewer 2.0";
const char kVersionKey[] = "SOFTWARE\\TarvSoft\\TarvInstall\\Viewer\\2.0";
const char kNameKey[] = "SOFTWARE\\TarvSoft\\TarvInstall\\Viewer";

// A default Value means "not there"; a value that exists but is empty differs from it only in
// exists, which is why several tests check that field and not just the text.
struct Value {
    bool exists = false;
    DWORD type = REG_NONE;
    std::string text;  // the data up to its terminating zero
};

// A missing key and a missing value give the same default result. Data of more than 2047 bytes
// does not fit the buffer, so the query fails and the value reads as absent.
Value ReadValue(const char* path, const char* name) {
    Value value;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
    char data[2048] = {};
    // One byte is held back and the buffer starts zeroed, so the text ends in a zero even if the
    // stored data has no terminator of its own.
    DWORD size = sizeof data - 1;
    if (RegQueryValueExA(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
        value.exists = true;
        value.text = data;
    }
    RegCloseKey(key);
    return value;
}

// Opening is the test, so any failure to open, not only a missing key, counts as absent.
bool KeyExists(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Creates the key with its missing parents if need be. The ASSERT leaves only this helper: a
// caller goes on after a failure, though the test is then marked as failed.
void PutString(const char* path, const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    // The size counts the terminating zero, as REG_SZ data requires: "5.0" is stored as 4 bytes.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// Expected paths go through the product's own folder variables, so the tests hold wherever the
// prefix keeps its Windows and system folders.
std::string Expanded(FolderVariable variable, const std::string& tail) {
    return ExpandFolderVariable(FolderVariableName(variable) + BoundString(tail), "C:\\").Bytes();
}

// A project as the designer writes it: settings, a shortcut task and the uninstall options.
std::string ProjectDocument(const std::string& createUninstall1, const std::string& createUninstall2,
                            const std::vector<std::string>& moreTasks = {},
                            const std::vector<std::string>& moreSettings = {}) {
    const std::string lines[] = {
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>",
        "<InstallProject>",
        "<Version>TarvInstall5.0</Version>",
        "<Task ID=\"2401\" Type=\"DataSetting\" IsExec=\"0\">",
        "<SubTask ID=\"10001\" Type=\"GetAllVar\">",
        "<ProjectName>Viewer</ProjectName>",
        "<InstallPath>[Program Files]\\Viewer</InstallPath>",
        "<ProductVersion>2.0</ProductVersion>",
        "<FileQty>3</FileQty>",
        "</SubTask>",
        "</Task>",
        "<Task ID=\"2404\" Type=\"DataSetting\" IsExec=\"0\">",
        "<SubTask ID=\"10001\" Type=\"CreateShortcutMenu\">",
        "<Description>Viewer</Description>",
        "<File>viewer.exe</File>",
        "<Folder>[InstallDir]</Folder>",
        "<Parameter></Parameter>",
        "</SubTask>",
        "</Task>",
        "<Task ID=\"2410\" Type=\"DataSetting\" IsExec=\"0\">",
        "<SubTask ID=\"10001\" Type=\"GetValue\">",
        "<CreateUnInstall1>" + createUninstall1 + "</CreateUnInstall1>",
        "<CreateUnInstall2>" + createUninstall2 + "</CreateUnInstall2>",
        "<UnInstallEx>1</UnInstallEx>",
        "</SubTask>",
        "</Task>",
    };
    std::string text;
    for (const std::string& line : lines) {
        // The settings' further fields go at the end of the settings sub-task.
        if (line == "<FileQty>3</FileQty>")
            for (const std::string& setting : moreSettings) text += setting + "\r\n";
        text += line + "\r\n";
    }
    for (const std::string& line : moreTasks) text += line + "\r\n";
    return text + "</InstallProject>\r\n";
}

// The Chinese section comes first so that a fallback to the first section can be told from a match
// on 409. The blank after "Uninstall" is needed, since the title is appended directly: "Uninstall
// " and "Viewer 2.0" give "Uninstall Viewer 2.0". The empty line and the second "=" in the last
// text check that a section is carried over unchanged.
const char kLanguageFile[] =
    "[Language=804]\r\nProjectName=Chinese\r\nUnInstallDesc=Chinese uninstall \r\n"
    "[Language=409]\r\nProjectName=Sample\r\nUnInstallDesc=Uninstall \r\nUnInstallButtonDesc=Remove\r\n\r\n"
    "RemoveFileDesc=Removing =files\r\n";

// A shortcut the registration asked for.
struct Shortcut {
    std::string description, target, arguments;
};

class UninstallRegistration : public ::testing::Test {
protected:
    // SHDeleteKeyA removes a key with all its subkeys, which the nested name and version keys
    // need. The result is ignored, as the keys are absent on a first run.
    void SetUp() override {
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft");
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, kEntryKey);
        WriteBytes(temp_.File("lang.ini"), kLanguageFile);
        language_.LoadLanguageFile(temp_.File("lang.ini").c_str());
        // Must follow the load, because loading a file replaces the texts: the file's "Sample"
        // would otherwise become the title, and the entry key would not match kEntryKey.
        language_.SetMessage(MessageId::kProjectName, "Viewer 2.0");
        installFolder_ = temp_.File("Viewer");
        // The log is written into this folder, so it has to exist;
        // MissingInstallFolderStillRegisters covers the case where it does not.
        CreateDirectoryA(installFolder_.c_str(), nullptr);
    }

    // Parses from memory, so the project has no file of its own until registration writes the log.
    void LoadDocument(const std::string& flag1, const std::string& flag2) {
        project_.ParseProject(ProjectDocument(flag1, flag2));
    }

    bool Register(const std::string& programFolder, bool abort = false, int64_t installedBytes = 0,
                  const char* installDate = "") {
        UninstallInputs inputs{project_, language_, installFolder_.c_str(), programFolder.c_str()};
        inputs.registeredComponents = &registered_;
        inputs.installedBytes = installedBytes;
        inputs.installDate = installDate;
        return RegisterUninstall(
            inputs, key_,
            [this](const BoundString& description, const BoundString& target, const BoundString& arguments) {
                shortcuts_.push_back({description.Bytes(), target.Bytes(), arguments.Bytes()});
            },
            [this, abort] {
                ++cancelChecks_;
                logAtCancelCheck_ = FileExists(LogPath());
                return abort;
            });
    }

    // Follows the current installFolder_, so a test that changes the folder gets the new log path
    // as well. The title in the name is fixed and has to agree with the one set in SetUp.
    std::string LogPath() const { return installFolder_ + "\\TarvInstall Viewer 2.0.xml"; }

    TempDir temp_;
    // What the component step registered: path and digest of the file as registered.
    std::vector<std::pair<BoundString, BoundString>> registered_;
    // The locale 0x409 picks the [Language=409] section of the language file.
    LanguageTable language_{0x409};
    InstallProject project_;
    RegistryKey key_{HKEY_LOCAL_MACHINE};
    std::string installFolder_;
    std::vector<Shortcut> shortcuts_;
    int cancelChecks_ = 0;
    bool logAtCancelCheck_ = false;
};

TEST_F(UninstallRegistration, NamesComeFromTheTitleAndTheFolders) {
    // Names are worked out without registering anything: the log path hangs on the install folder,
    // the uninstaller's on the Windows folder.
    LoadDocument("1", "1");
    const UninstallNames names = UninstallNamesOf(project_, language_, installFolder_.c_str());
    EXPECT_EQ(names.title, "Viewer 2.0");
    EXPECT_EQ(names.description, "Uninstall Viewer 2.0");
    EXPECT_EQ(names.logPath, LogPath().c_str());
    EXPECT_EQ(names.uninstallerPath,
              Expanded(FolderVariable::kWindowsDirectory, "\\Tarv-UnInstall.exe").c_str());
}

// Without a ProjectName text the title falls back to the project's name and version, so that the
// entry never lands on the Uninstall list's own key.
TEST_F(UninstallRegistration, TitleFallsBackToTheProjectFields) {
    LoadDocument("1", "0");
    WriteBytes(temp_.File("bare.ini"), "[Language=409]\r\nUnInstallDesc=Uninstall \r\n");
    language_.LoadLanguageFile(temp_.File("bare.ini").c_str());
    // Guards the premise: the second load has to drop the title set in SetUp, or the test would
    // pass without ever reaching the fallback.
    ASSERT_TRUE(language_.GetMessage(MessageId::kProjectName).IsEmpty());
    EXPECT_EQ(UninstallNamesOf(project_, language_, installFolder_.c_str()).title, "Viewer 2.0");
    ASSERT_TRUE(Register(""));
    EXPECT_EQ(ReadValue(kEntryKey, "DisplayName").text, "Viewer 2.0");
    EXPECT_FALSE(ReadValue("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "DisplayName").exists);
}

DWORD ReadNumber(const char* path, const char* name, DWORD* type) {
    DWORD number = 0xDEADBEEF, size = sizeof number;
    *type = REG_NONE;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return number;
    RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(&number), &size);
    RegCloseKey(key);
    return number;
}

// What "Apps & features", package managers and distribution systems read: each value with its
// type, from a project that gives a publisher, an icon and both web pages.
TEST_F(UninstallRegistration, TheEntryHoldsWhatAdministratorsToolsRead) {
    project_.ParseProject(ProjectDocument("1", "0", {},
                                          {"<CompanyDesc>Tarv Labs</CompanyDesc>",
                                           "<AppFileIcon>[InstallDir]\\viewer.exe,1</AppFileIcon>",
                                           "<URLInfoAbout>https://example.com/viewer</URLInfoAbout>",
                                           "<HelpLink>https://example.com/help</HelpLink>"}));
    // 2,049 bytes are 3 KB, rounded up.
    ASSERT_TRUE(Register("", false, 2049, "20270102"));
    const std::string uninstaller = Expanded(FolderVariable::kWindowsDirectory, "\\Tarv-UnInstall.exe");
    const struct {
        const char* name;
        std::string text;
    } strings[] = {
        {"DisplayName", "Viewer 2.0"},
        {"UninstallString", uninstaller + " " + LogPath()},
        {"QuietUninstallString", "\"" + uninstaller + "\" /S " + LogPath()},
        {"DisplayVersion", "2.0"},
        {"Publisher", "Tarv Labs"},
        {"InstallLocation", installFolder_},
        {"InstallDate", "20270102"},
        {"DisplayIcon", installFolder_ + "\\viewer.exe,1"},
        {"URLInfoAbout", "https://example.com/viewer"},
        {"HelpLink", "https://example.com/help"},
    };
    for (const auto& expected : strings) {
        const Value value = ReadValue(kEntryKey, expected.name);
        EXPECT_TRUE(value.exists) << expected.name;
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ)) << expected.name;
        EXPECT_EQ(value.text, expected.text) << expected.name;
    }
    const struct {
        const char* name;
        DWORD number;
    } numbers[] = {{"EstimatedSize", 3}, {"NoModify", 1}, {"NoRepair", 1}};
    for (const auto& expected : numbers) {
        DWORD type = REG_NONE;
        EXPECT_EQ(ReadNumber(kEntryKey, expected.name, &type), expected.number) << expected.name;
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << expected.name;
    }
}

// Without a publisher, an icon or web pages the entry has none of those values (an empty one
// would show as an empty column or a broken icon); the rest is there, and the date is today's.
TEST_F(UninstallRegistration, TheEntryLeavesOutWhatTheProjectDoesNotGive) {
    LoadDocument("1", "0");
    ASSERT_TRUE(Register(""));
    for (const char* name : {"Publisher", "DisplayIcon", "URLInfoAbout", "HelpLink"})
        EXPECT_FALSE(ReadValue(kEntryKey, name).exists) << name;
    EXPECT_EQ(ReadValue(kEntryKey, "DisplayVersion").text, "2.0");
    SYSTEMTIME now;
    GetLocalTime(&now);
    char today[16];
    wsprintfA(today, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    EXPECT_EQ(ReadValue(kEntryKey, "InstallDate").text, today);
    DWORD type = REG_NONE;
    EXPECT_EQ(ReadNumber(kEntryKey, "EstimatedSize", &type), 0u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
}

// The uninstall log is the project document, byte for byte, and reads back into the same tree.
TEST_F(UninstallRegistration, LogIsTheProjectDocument) {
    LoadDocument("1", "1");
    ASSERT_TRUE(Register(installFolder_ + "\\Group\\"));
    ASSERT_TRUE(FileExists(LogPath()));
    // Two comparisons on purpose: the first ties the log to the text the project holds, the second
    // to the text that was parsed, so a change made while parsing shows up too.
    EXPECT_EQ(ReadBytes(LogPath()), project_.ProjectText().Bytes());
    EXPECT_EQ(ReadBytes(LogPath()), ProjectDocument("1", "1"));
    // Registering also makes the log the project's path, where before it had only been parsed from
    // memory.
    EXPECT_EQ(project_.ProjectPath(), LogPath().c_str());

    // A fresh object reads the file from disk, so nothing left in project_ can hide a loss. The
    // count is asserted first because the loop indexes both projects with it.
    InstallProject reread;
    ASSERT_TRUE(reread.LoadProject(LogPath().c_str()));
    ASSERT_EQ(reread.TaskCount(), project_.TaskCount());
    for (int i = 0; i < project_.TaskCount(); ++i) EXPECT_EQ(reread.TaskAt(i), project_.TaskAt(i)) << i;
}

// A solid setup's log names its files in a FileList, which every uninstaller reads, with the same
// lines; its stream table stays out. The digest is the log's as written.
TEST_F(UninstallRegistration, ASolidSetupsLogHasAFileListAndNoStreamTable) {
    const std::string files[] = {"[TempFileDir]\\~TarvInstall-Language.ini,0,60,K,2004-5-1 3:49:42",
                                 "[InstallDir]\\viewer.exe,60,5000000000,A,2004-5-1 3:49:42"};
    project_.ParseProject(ProjectDocument(
        "1", "0",
        {"<Task ID=\"2412\" Type=\"ExtractFiles\" IsExec=\"0\">",
         "<SubTask ID=\"10001\" Type=\"FolderList\">", "<Folder>[InstallDir]</Folder>", "</SubTask>",
         "<SubTask ID=\"10002\" Type=\"SolidFileList\">", "<File>" + files[0] + "</File>",
         "<File>" + files[1] + "</File>", "</SubTask>", "<SubTask ID=\"10003\" Type=\"StreamList\">",
         "<Stream>zstd,3000,900,0,5000000060</Stream>", "</SubTask>", "</Task>"}));
    const std::string before = project_.ProjectText().Bytes();
    ASSERT_TRUE(Register(""));
    const std::string log = ReadBytes(LogPath());
    EXPECT_EQ(log.find("SolidFileList"), std::string::npos);
    EXPECT_EQ(log.find("StreamList"), std::string::npos);
    EXPECT_EQ(log.find("<Stream>"), std::string::npos);
    EXPECT_EQ(ReadValue(kVersionKey, "UninstallLogSha256").text, Sha256Hex(log));
    InstallProject reread;
    ASSERT_TRUE(reread.LoadProject(LogPath().c_str()));
    BoundStringList lines;
    reread.GetFieldValues("2412", SubTaskType::kFileList, FieldCode::kFile, lines);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.At(0).Bytes(), files[0]);
    EXPECT_EQ(lines.At(1).Bytes(), files[1]);
    reread.GetFieldValues("2412", SubTaskType::kFolderList, FieldCode::kFolder, lines);
    EXPECT_EQ(lines.Count(), 1);
    // The running setup's project is left as it was.
    EXPECT_EQ(project_.ProjectText().Bytes(), before);
}

struct FlagCase {
    const char* name;
    const char* createUninstall1;
    const char* createUninstall2;
    bool group;
    bool log;
    bool entry;
    bool shortcut;
    bool fileLinkValue;  // UnInstallFileLink present (its text depends on the group)
};

// The expected columns follow from the two flags and the group: log is either flag, entry is the
// first flag, shortcut is the second flag with a group, and fileLinkValue is the second flag
// alone. For "both without a group" (1, 1, no group) that gives a log, an entry and the value, but
// no shortcut.
const FlagCase kFlagCases[] = {
    {"both", "1", "1", true, true, true, true, true},
    {"entry only", "1", "0", true, true, true, false, false},
    {"shortcut only", "0", "1", true, true, false, true, true},
    {"neither", "0", "0", true, false, false, false, false},
    {"both without a group", "1", "1", false, true, true, false, true},
    {"shortcut without a group", "0", "1", false, true, false, false, true},
    {"neither without a group", "0", "0", false, false, false, false, false},
    // Flags are decimal numbers: 2 sets one, "yes" and an empty text do not.
    {"two and yes", "2", "yes", true, true, true, false, false},
    {"empty texts", "", "", true, false, false, false, false},
};

// The fixture already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class UninstallFlags : public UninstallRegistration, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(UninstallFlags, WritesWhatTheFlagsAskFor) {
    const FlagCase& c = GetParam();
    LoadDocument(c.createUninstall1, c.createUninstall2);
    // The group ends in a backslash, as the link path is made by plain joining: group + "Uninstall
    // Viewer 2.0.lnk".
    const std::string group = c.group ? installFolder_ + "\\Start Menu\\Viewer\\" : std::string();
    const std::string uninstaller = Expanded(FolderVariable::kWindowsDirectory, "\\Tarv-UnInstall.exe");

    ASSERT_TRUE(Register(group));

    EXPECT_EQ(FileExists(LogPath()), c.log);
    // The cancel check runs once, after the log, whether or not a log was asked for.
    EXPECT_EQ(cancelChecks_, 1);
    EXPECT_EQ(logAtCancelCheck_, c.log);

    EXPECT_EQ(KeyExists(kEntryKey), c.entry);
    if (c.entry) {
        EXPECT_EQ(ReadValue(kEntryKey, "DisplayName").text, "Viewer 2.0");
        // Unquoted although both paths hold blanks: the uninstaller splits it at its own name.
        const Value command = ReadValue(kEntryKey, "UninstallString");
        EXPECT_EQ(command.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(command.text, uninstaller + " " + LogPath());
    }

    // Written whatever the flags say. The closing backslash is dropped, so "...\Start
    // Menu\Viewer\" is stored as "...\Start Menu\Viewer"; without a group the value is there but
    // empty.
    const Value programFolder = ReadValue(kVersionKey, "ProgramFolder");
    EXPECT_TRUE(programFolder.exists);
    EXPECT_EQ(programFolder.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(programFolder.text, c.group ? installFolder_ + "\\Start Menu\\Viewer" : "");

    const Value fileLink = ReadValue(kVersionKey, "UnInstallFileLink");
    EXPECT_EQ(fileLink.exists, c.fileLinkValue);
    // With the second flag set but no group the value still exists, with an empty text: there is
    // no link to name.
    if (c.fileLinkValue) {
        EXPECT_EQ(fileLink.text, c.group ? group + "Uninstall Viewer 2.0.lnk" : "");
    }

    // Asserted and not merely expected, because the lines below index the first element.
    ASSERT_EQ(shortcuts_.size(), c.shortcut ? 1u : 0u);
    if (c.shortcut) {
        EXPECT_EQ(shortcuts_[0].description, "Uninstall Viewer 2.0");
        EXPECT_EQ(shortcuts_[0].target, uninstaller);
        EXPECT_EQ(shortcuts_[0].arguments, LogPath());
    }

    // Path and Version do not depend on the flags either; even the "neither" rows get them.
    EXPECT_EQ(ReadValue(kNameKey, "Path").text, installFolder_);
    EXPECT_EQ(ReadValue(kNameKey, "Version").text, "2.0");
    // Registration has to leave the shared key object closed, ready for the next step that uses
    // it.
    EXPECT_FALSE(key_.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallFlags, ::testing::ValuesIn(kFlagCases),
                         [](const ::testing::TestParamInfo<FlagCase>& info) {
                             // gtest allows no blanks in a test name, so they become underscores:
                             // "entry only" turns into "entry_only". Names have to stay distinct
                             // after that.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) name += (*p == ' ') ? '_' : *p;
                             return name;
                         });

// Stopping at the cancel check keeps the log and writes no registry value.
TEST_F(UninstallRegistration, CancelAfterTheLogWritesNoValues) {
    LoadDocument("1", "1");
    // The group and both flags would ask for everything, so each absence below is due to the
    // cancel alone.
    EXPECT_FALSE(Register(installFolder_ + "\\Group\\", true));
    EXPECT_EQ(cancelChecks_, 1);
    EXPECT_TRUE(FileExists(LogPath()));
    EXPECT_FALSE(KeyExists(kEntryKey));
    EXPECT_FALSE(KeyExists(kNameKey));
    EXPECT_TRUE(shortcuts_.empty());
}

// Where only administrators write, the digests that let the uninstaller trust the log and the
// components' files: the log's as written, and one per component that Regsvr32 registered, as
// the component step took it while the file was held. The file is not read again here: one
// changed since its registration keeps the digest of what was registered.
TEST_F(UninstallRegistration, RecordsTheDigestsOfTheLogAndTheRegisteredComponents) {
    project_.ParseProject(
        ProjectDocument("1", "0",
                        {"<Task ID=\"2405\" Type=\"DataSetting\" IsExec=\"0\">",
                         "<SubTask ID=\"10001\" Type=\"GetValue\">", "<File>[InstallDir]\\ctl.ocx</File>",
                         "<File>[InstallDir]\\tool.exe</File>", "<File>[InstallDir]\\Lib.Dll</File>", "</SubTask>",
                         "</Task>"}));
    WriteBytes(installFolder_ + "\\ctl.ocx", "an ocx changed since");
    WriteBytes(installFolder_ + "\\tool.exe", "a program");
    WriteBytes(installFolder_ + "\\Lib.Dll", std::string(70000, 'L'));
    registered_ = {{(installFolder_ + "\\ctl.ocx").c_str(), Sha256Hex("an ocx as registered").c_str()},
                   {(installFolder_ + "\\Lib.Dll").c_str(), Sha256Hex(std::string(70000, 'L')).c_str()}};
    ASSERT_TRUE(Register(""));
    EXPECT_EQ(ReadValue(kVersionKey, "UninstallLogSha256").text, Sha256Hex(ReadBytes(LogPath())));
    const std::string components = std::string(kVersionKey) + "\\RegisteredComponents";
    EXPECT_EQ(ReadValue(components.c_str(), (installFolder_ + "\\ctl.ocx").c_str()).text,
              Sha256Hex("an ocx as registered"));
    EXPECT_EQ(ReadValue(components.c_str(), (installFolder_ + "\\Lib.Dll").c_str()).text,
              Sha256Hex(std::string(70000, 'L')));
    EXPECT_FALSE(ReadValue(components.c_str(), (installFolder_ + "\\tool.exe").c_str()).exists);
}

// No log, nothing to trust: no digests.
TEST_F(UninstallRegistration, NoLogNoDigests) {
    project_.ParseProject(ProjectDocument(
        "0", "0",
        {"<Task ID=\"2405\" Type=\"DataSetting\" IsExec=\"0\">", "<SubTask ID=\"10001\" Type=\"GetValue\">",
         "<File>[InstallDir]\\ctl.ocx</File>", "</SubTask>", "</Task>"}));
    WriteBytes(installFolder_ + "\\ctl.ocx", "an ocx");
    registered_ = {{(installFolder_ + "\\ctl.ocx").c_str(), Sha256Hex("an ocx").c_str()}};
    ASSERT_TRUE(Register(""));
    EXPECT_FALSE(ReadValue(kVersionKey, "UninstallLogSha256").exists);
    EXPECT_FALSE(KeyExists((std::string(kVersionKey) + "\\RegisteredComponents").c_str()));
}

// A second installation into another folder overwrites Path.
TEST_F(UninstallRegistration, AnotherFolderReplacesPath) {
    LoadDocument("0", "0");
    ASSERT_TRUE(Register(""));
    // The new folder is never created. That does not matter here, as both flags are 0 and no log
    // is written.
    installFolder_ = temp_.File("Elsewhere");
    ASSERT_TRUE(Register(""));
    EXPECT_EQ(ReadValue(kNameKey, "Path").text, installFolder_);
}

// A log that cannot be written (the install folder is missing) leaves the rest as it is.
TEST_F(UninstallRegistration, MissingInstallFolderStillRegisters) {
    LoadDocument("1", "0");
    installFolder_ = temp_.File("Missing");
    ASSERT_TRUE(Register(""));
    EXPECT_FALSE(FileExists(LogPath()));
    // The command names the log's intended path although the file was not written, so the entry is
    // the same as after a successful write.
    EXPECT_EQ(ReadValue(kEntryKey, "UninstallString").text,
              Expanded(FolderVariable::kWindowsDirectory, "\\Tarv-UnInstall.exe") + " " + LogPath());
    EXPECT_EQ(ReadValue(kNameKey, "Path").text, installFolder_);
}

// The skip field is what CheckUninstallerStamp should return: true only if the stored text, read
// as a number, is greater than 4.9.
struct StampCase {
    const char* name;
    bool present;
    const char* lastVersion;
    bool skip;
};

// Compared as numbers, not as text or version parts: "10" is above 4.9 although it sorts before
// it, "4.10" is 4.1 and so below, "0.5e1" is 5. Leading blanks and a tail after the number are
// passed over, so "  5.5 beta" counts as 5.5. An equal stamp does not skip.
const StampCase kStampCases[] = {
    {"absent", false, "", false},
    {"empty", true, "", false},
    {"same", true, "4.9", false},
    {"four_ten_reads_as_4_1", true, "4.10", false},
    {"newer", true, "5.0", true},
    {"ten", true, "10", true},
    {"blanks_and_tail", true, "  5.5 beta", true},
    {"exponent", true, "0.5e1", true},
    {"older", true, "4.8", false},
    {"negative", true, "-7", false},
    {"text", true, "abc", false},
    // Only decimal literals count: a hexadecimal or infinite value reads as 0.
    {"hexadecimal", true, "0x50", false},
    {"infinity", true, "inf", false},
};

class UninstallerStamp : public ::testing::TestWithParam<StampCase> {
protected:
    void SetUp() override { SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft"); }
};

TEST_P(UninstallerStamp, SkipsOnlyForANewerUninstaller) {
    const StampCase& c = GetParam();
    // In the absent case not even the key is made here, so its existence after the call shows that
    // the check itself creates it.
    if (c.present) PutString(kProductKey, "LastVersion", c.lastVersion);
    RegistryKey key(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(CheckUninstallerStamp(key), c.skip);
    EXPECT_FALSE(key.IsOpen());
    EXPECT_TRUE(KeyExists(kProductKey));
    // The check itself never writes the stamp.
    EXPECT_EQ(ReadValue(kProductKey, "LastVersion").exists, c.present);
    if (c.present) {
        EXPECT_EQ(ReadValue(kProductKey, "LastVersion").text, c.lastVersion);
    }
}

// These names hold only letters, digits and underscores, so they serve as test names as they are;
// a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, UninstallerStamp, ::testing::ValuesIn(kStampCases),
                         [](const ::testing::TestParamInfo<StampCase>& info) { return info.param.name; });

// The locale chooses the section, code is the base name of the file expected for it, and content
// is the whole file, without the section's header line.
struct SectionCase {
    const char* name;
    unsigned lcid;
    const char* code;
    const char* content;
};

// ProjectName reads "Viewer 2.0" and not the file's "Sample" or "Chinese", because the file is
// written from the table as it stands, with the title set after loading.
const SectionCase kSectionCases[] = {
    {"english", 0x409, "409",
     "ProjectName=Viewer 2.0\r\nUnInstallDesc=Uninstall \r\nUnInstallButtonDesc=Remove\r\n\r\n"
     "RemoveFileDesc=Removing =files\r\n"},
    {"chinese", 0x804, "804", "ProjectName=Viewer 2.0\r\nUnInstallDesc=Chinese uninstall \r\n"},
    // No section for the locale: the first one, under the code 409.
    {"no_section", 0x411, "409", "ProjectName=Viewer 2.0\r\nUnInstallDesc=Chinese uninstall \r\n"},
};

class LanguageSectionFile : public ::testing::TestWithParam<SectionCase> {
protected:
    void SetUp() override {
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft");
        const std::string folder = Expanded(FolderVariable::kSystemDirectory, "\\TarvInstall");
        const std::string file = folder + "\\" + GetParam().code + ".ini";
        // The file goes first, as RemoveDirectoryA removes only an empty folder. If another row's
        // file is still in it the folder stays, which does no harm; otherwise the product has to
        // create it again.
        DeleteFileA(file.c_str());
        RemoveDirectoryA(folder.c_str());
    }
    TempDir temp_;
};

TEST_P(LanguageSectionFile, HoldsTheSectionInUseAndStampsTheVersion) {
    const SectionCase& c = GetParam();
    WriteBytes(temp_.File("lang.ini"), kLanguageFile);
    LanguageTable language(c.lcid);
    language.LoadLanguageFile(temp_.File("lang.ini").c_str());
    language.SetMessage(MessageId::kProjectName, "Viewer 2.0");
    // Starts from a newer stamp to show that registering the files overwrites it without
    // comparing: 5.0 becomes 4.9.
    PutString(kProductKey, "LastVersion", "5.0");

    RegistryKey key(HKEY_LOCAL_MACHINE);
    RegisterUninstallerFiles(language, "C:\\", key);

    const std::string file = Expanded(FolderVariable::kSystemDirectory, "\\TarvInstall\\") + c.code + ".ini";
    ASSERT_TRUE(FileExists(file)) << file;
    // Compared as bytes, so the trailing blank of the description, the empty line and the line
    // ends all count.
    EXPECT_EQ(ReadBytes(file), c.content);
    EXPECT_EQ(ReadValue(kProductKey, "LastVersion").text, "4.9");
    EXPECT_FALSE(key.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Cases, LanguageSectionFile, ::testing::ValuesIn(kSectionCases),
                         [](const ::testing::TestParamInfo<SectionCase>& info) { return info.param.name; });

// The worker's real hooks take everything from the session and make a real uninstall shortcut in the
// program group.
TEST(UninstallWorkerHooks, RegisterTheSessionsProduct) {
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft");
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, kEntryKey);
    TempDir temp;
    SetupSession session(0x409);
    session.project.ParseProject(ProjectDocument("1", "1"));
    WriteBytes(temp.File("lang.ini"), kLanguageFile);
    session.language.LoadLanguageFile(temp.File("lang.ini").c_str());
    session.language.SetMessage(MessageId::kProjectName, "Viewer 2.0");
    session.installFolder = temp.File("Viewer").c_str();
    ASSERT_TRUE(CreateDirectoryA(session.installFolder.CStr(), nullptr));
    // This time the group is made on disk, because the real hook saves a link file in it.
    const std::string group = temp.File("Group") + "\\";
    ASSERT_TRUE(CreateDirectoryA(group.c_str(), nullptr));
    session.programFolder = group.c_str();
    const InstallSteps steps = DefaultInstallSteps();
    RegistryKey key(HKEY_LOCAL_MACHINE);

    // The steps run as a sequence on one key object: no stamp does not skip, registering writes
    // 4.9, which is equal and does not skip, and 5.0 put in by hand does.
    EXPECT_FALSE(steps.checkUninstallerStamp(session, key));
    steps.registerUninstallerFiles(session, key);
    EXPECT_EQ(ReadValue(kProductKey, "LastVersion").text, "4.9");
    EXPECT_FALSE(steps.checkUninstallerStamp(session, key));
    PutString(kProductKey, "LastVersion", "5.0");
    EXPECT_TRUE(steps.checkUninstallerStamp(session, key));

    // The only callback left to pass is the cancel check; answering false lets the registration
    // run to its end.
    ASSERT_TRUE(steps.registerUninstall(session, key, [] { return false; }));
    const std::string log = temp.File("Viewer") + "\\TarvInstall Viewer 2.0.xml";
    const std::string uninstaller = Expanded(FolderVariable::kWindowsDirectory, "\\Tarv-UnInstall.exe");
    EXPECT_EQ(ReadBytes(log), session.project.ProjectText().Bytes());
    EXPECT_EQ(ReadValue(kEntryKey, "UninstallString").text, uninstaller + " " + log);
    const Value fileLink = ReadValue(kVersionKey, "UnInstallFileLink");
    EXPECT_EQ(fileLink.text, group + "Uninstall Viewer 2.0.lnk");
    ASSERT_TRUE(FileExists(fileLink.text)) << "the .Lnk and the .lnk name are the same file";
    // Opens the link under another spelling of its extension than the registry value holds; file
    // names here ignore case.
    const test::ShellLink link = test::ReadShellLink(group + "Uninstall Viewer 2.0.Lnk");
    EXPECT_EQ(link.path, uninstaller);
    EXPECT_EQ(link.arguments, log);
    EXPECT_EQ(link.description, "Uninstall Viewer 2.0");
    EXPECT_EQ(ReadValue(kNameKey, "Path").text, session.installFolder.Bytes());

    // An abort at the cancel check stops before the registry values.
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft");
    // The log and the Uninstall entry of the first call are still there, so only the wiped product
    // key can show that nothing was written.
    EXPECT_FALSE(steps.registerUninstall(session, key, [] { return true; }));
    EXPECT_FALSE(KeyExists(kNameKey));
}

// An install folder that is a drive root keeps its backslash in Path and joins the log name with
// one backslash.
TEST(DriveRootInstall, PathKeepsTheRootBackslash) {
    // Asserted first so that a missing drive is reported as such and not as a series of failed
    // registry and file checks.
    ASSERT_NE(GetDriveTypeA("D:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR)) << "this suite needs a drive D:";
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft");
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, kEntryKey);
    TempDir temp;
    WriteBytes(temp.File("lang.ini"), kLanguageFile);
    LanguageTable language(0x409);
    language.LoadLanguageFile(temp.File("lang.ini").c_str());
    language.SetMessage(MessageId::kProjectName, "Viewer 2.0");
    InstallProject project;
    project.ParseProject(ProjectDocument("1", "0"));
    RegistryKey key(HKEY_LOCAL_MACHINE);
    const std::string log = "D:\\TarvInstall Viewer 2.0.xml";
    // The log lies in the drive's root, outside the temporary folder, so a leftover of an earlier
    // run could pass for a fresh one.
    DeleteFileA(log.c_str());

    // Both callbacks are empty: the second flag is 0 and there is no group, so no shortcut is due,
    // and without a cancel check the registration simply goes on.
    ASSERT_TRUE(RegisterUninstall(UninstallInputs{project, language, "D:\\", ""}, key, nullptr, nullptr));

    // "D:" alone would mean the current directory on that drive, not its root, so the backslash
    // has to survive.
    EXPECT_EQ(ReadValue(kNameKey, "Path").text, "D:\\");
    ASSERT_TRUE(FileExists(log));
    EXPECT_EQ(ReadBytes(log), project.ProjectText().Bytes());
    EXPECT_EQ(ReadValue(kEntryKey, "UninstallString").text,
              Expanded(FolderVariable::kWindowsDirectory, "\\Tarv-UnInstall.exe") + " " + log);
}

}  // namespace
}  // namespace tarv
