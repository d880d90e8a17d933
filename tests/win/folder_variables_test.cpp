// Folder variables, the run stamp and the version probe on the real Win32 API. The suite
// EmulatedWindows runs once per emulated Windows version: ctest gives each run its own prefix and
// TARV_WINE_VERSION, which the tests read to know what to expect (none: Wine's default, a version
// after XP).
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "paths/folder_variables.h"
#include "paths/os_version.h"
#include "paths/run_stamp.h"
#include "text/decimal.h"

namespace tarv {

void PrintTo(const BoundString& text, std::ostream* os) { *os << '"' << text.Bytes() << '"'; }

namespace {

const char kShellFolders[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string Environment(const char* name) {
    char value[256] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value) : std::string();
}

// What the shell reports, by the newer call than the one the expansion uses.
std::string ShellFolderPath(int csidl) {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, 0, path))) return std::string();
    return path;
}

std::string WindowsFolder() {
    char path[MAX_PATH] = {};
    GetWindowsDirectoryA(path, MAX_PATH);
    return path;
}

std::string SystemFolder() {
    char path[MAX_PATH] = {};
    GetSystemDirectoryA(path, MAX_PATH);
    return path;
}

std::string TempFolderWithBackslash() {
    char path[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, path);
    return path;
}

// The shell folder values, read and written past the code under test.
std::string ReadShellFolder(const char* name) {
    char data[1024] = {};
    DWORD size = sizeof data - 1;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kShellFolders, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
    const LONG status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(data) : std::string();
}

void WriteShellFolder(const char* name, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kShellFolders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void DeleteShellFolder(const char* name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kShellFolders, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

// Replaces each "{name}" of a pattern by the folder that the test found independently.
std::string Fill(std::string pattern) {
    std::string temp = TempFolderWithBackslash();
    temp.pop_back();
    const std::string windows = WindowsFolder();
    const std::vector<std::pair<std::string, std::string>> folders = {
        {"{windows}", windows},
        {"{system}", SystemFolder()},
        {"{temp}", temp},
        {"{desktop}", ShellFolderPath(CSIDL_DESKTOPDIRECTORY)},
        {"{program files}", std::string(1, windows[0]) + ":\\Program Files"},
    };
    for (const auto& folder : folders) {
        for (std::size_t at; (at = pattern.find(folder.first)) != std::string::npos;) {
            pattern.replace(at, folder.first.size(), folder.second);
        }
    }
    return pattern;
}

// --- Names, version codes and stamps: the decisions alone ---

TEST(FolderVariableNames, NamesAndIndexes) {
    const struct {
        FolderVariable variable;
        const char* name;
    } kTable[] = {
        {FolderVariable::kProgramFiles, "[Program Files]"},
        {FolderVariable::kInstallDir, "[InstallDir]"},
        {FolderVariable::kWindowsDirectory, "[Windows Directory]"},
        {FolderVariable::kSystemDirectory, "[System Directory]"},
        {FolderVariable::kDesktopDirectory, "[Desktop Directory]"},
        {FolderVariable::kAbsoluteDirectory, "[Absolute Directory]"},
        {FolderVariable::kTempFileDir, "[TempFileDir]"},
        {FolderVariable::kStartMenu, "[Start Menu]"},
        {FolderVariable::kStartup, "[Startup]"},
    };
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FolderVariableName(row.variable), BoundString(row.name));
        EXPECT_EQ(FolderVariableIndex(row.name), row.variable);
        EXPECT_EQ(FolderVariableIndex(BoundString(row.name).Upper()), row.variable);
    }
    EXPECT_EQ(FolderVariableName(FolderVariable::kNone), BoundString("[]"));
    EXPECT_EQ(FolderVariableName(static_cast<FolderVariable>(-1)), BoundString("[]"));

    const char* const kNoVariable[] = {"",
                                       "[]",
                                       "InstallDir",
                                       "[InstallDir] ",
                                       " [InstallDir]",
                                       "[Install Dir]",
                                       "[InstallDir]\\x",
                                       "[Startup Menu]"};
    for (const char* text : kNoVariable) {
        EXPECT_EQ(FolderVariableIndex(text), FolderVariable::kNone) << '"' << text << '"';
    }
    EXPECT_EQ(FolderVariableIndex("[installdir]"), FolderVariable::kInstallDir);
    EXPECT_EQ(FolderVariableIndex("[sTaRtUp]"), FolderVariable::kStartup);
}

TEST(OsVersionCodes, FromVersionNumbers) {
    const struct {
        uint32_t version;  // GetVersion
        unsigned major, minor;
        OsVersionCode code;
    } kTable[] = {
        // What Wine reports for its emulated versions.
        {0xC0000004, 4, 0, OsVersionCode::kWindows95},
        {0xC0000A04, 4, 10, OsVersionCode::kWindows98},
        {0xC0005A04, 4, 90, OsVersionCode::kWindowsMe},
        {0x05650004, 4, 0, OsVersionCode::kWindowsNt4},
        {0x08930005, 5, 0, OsVersionCode::kWindows2000},
        {0x0A280105, 5, 1, OsVersionCode::kWindowsXp},
        {0x1DB10106, 6, 1, OsVersionCode::kWindowsNt},
        // Win32s: the 9x bit with a major version below 4.
        {0x80000003, 3, 10, OsVersionCode::kWin32s},
        {0x80000A03, 3, 95, OsVersionCode::kWin32s},
        // Other versions of each family.
        {0xC0000005, 5, 0, OsVersionCode::kWindows95},
        {0xC0000304, 4, 3, OsVersionCode::kWindows95},
        {0x04210003, 3, 51, OsVersionCode::kWindowsNt},
        {0x0CE40205, 5, 2, OsVersionCode::kWindowsNt},
        {0x17700006, 6, 0, OsVersionCode::kWindowsNt},
        {0x0000000A, 10, 0, OsVersionCode::kWindowsNt},
    };
    for (const auto& row : kTable) {
        SCOPED_TRACE(testing::Message() << std::hex << row.version);
        const OsVersionNumbers numbers{row.major, row.minor};
        EXPECT_EQ(OsVersionCodeOf(row.version, &numbers), row.code);
    }
    // Without a version record only the family is known.
    EXPECT_EQ(OsVersionCodeOf(0xC0000A04, nullptr), OsVersionCode::kWindows95);
    EXPECT_EQ(OsVersionCodeOf(0x0A280105, nullptr), OsVersionCode::kWindowsNt);
    EXPECT_EQ(OsVersionCodeOf(0x80000003, nullptr), OsVersionCode::kWin32s);
}

TEST(RunStamps, Format) {
    const struct {
        RunStampTime time;
        const char* stamp;
    } kTable[] = {
        {{2004, 5, 1, 3, 49, 42, 7}, "200405010349427"},
        {{2004, 5, 1, 3, 49, 42, 0}, "200405010349420"},
        {{2004, 12, 31, 23, 59, 59, 999}, "20041231235959999"},
        {{2026, 10, 10, 10, 10, 10, 10}, "2026101010101010"},
        {{1999, 1, 2, 0, 0, 0, 50}, "1999010200000050"},
        {{987, 1, 1, 1, 1, 1, 1}, "98701010101011"},
    };
    for (const auto& row : kTable) {
        EXPECT_EQ(FormatRunStamp(row.time), BoundString(row.stamp));
    }
}

// The stamp is the local time of the call: the date part matches a reading taken just before or
// just after it (the two differ only across midnight).
TEST(RunStamps, MakeRunStampIsTheLocalTime) {
    const auto date_of = [](const SYSTEMTIME& t) {
        return FormatRunStamp(RunStampTime{t.wYear, t.wMonth, t.wDay, 0, 0, 0, 0}).Bytes().substr(0, 8);
    };
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    const std::string stamp = MakeRunStamp().Bytes();
    GetLocalTime(&after);
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
    EXPECT_GE(stamp.size(), 15u);
    EXPECT_LE(stamp.size(), 17u);
    const std::string date = stamp.substr(0, 8);
    EXPECT_TRUE(date == date_of(before) || date == date_of(after)) << stamp;
}

// --- Expansion on the real system ---

TEST(FolderVariables, ExpandsEachVariable) {
    const struct {
        const char* path;
        const char* install_folder;
        const char* expected;  // with {folder}s filled in by the test
    } kTable[] = {
        // The install folder, a drive root or a folder, names in any case.
        {"[InstallDir]", "D:\\", "D:\\"},
        {"[InstallDir]\\Data", "D:\\", "D:\\Data"},
        {"[installdir]\\bin", "D:\\", "D:\\bin"},
        {"[INSTALLDIR]\\bin", "D:\\Games", "D:\\Games\\bin"},
        {"[InstallDir]", "D:\\Games", "D:\\Games"},
        {"[InstallDir]\\x", "D:\\Games", "D:\\Games\\x"},
        {"[InstallDir]", "D:", "D:\\"},
        {"[InstallDir]", "", "\\"},
        // A result shorter than three characters gets a backslash at its end.
        {"[InstallDir]\\x", "", "\\x\\"},
        // Only the leading variable is replaced.
        {"[InstallDir]\\[Windows Directory]\\x", "D:\\Games", "D:\\Games\\[Windows Directory]\\x"},
        // The system's folders.
        {"[Windows Directory]\\Fonts", "D:\\", "{windows}\\Fonts"},
        {"[Windows Directory]", "D:\\", "{windows}"},
        {"[System Directory]\\Regsvr32.exe", "D:\\", "{system}\\Regsvr32.exe"},
        {"[Program Files]\\App", "D:\\", "{program files}\\App"},
        {"[TempFileDir]", "D:\\", "{temp}"},
        {"[TempFileDir]\\a.txt", "D:\\", "{temp}\\a.txt"},
        {"[Desktop Directory]\\App.lnk", "D:\\", "{desktop}\\App.lnk"},
        {"[Absolute Directory]D:\\Data", "C:\\", "D:\\Data"},
        {"[absolute directory]", "C:\\", ""},
        // Texts that are not variable paths come back as they are.
        {"C:\\Tools\\x.exe", "D:\\", "C:\\Tools\\x.exe"},
        {"", "D:\\", ""},
        {"[Unknown]\\x", "D:\\", "[Unknown]\\x"},
        {"[InstallDir", "D:\\", "[InstallDir"},
        {"[InstallDir\\x", "D:\\", "[InstallDir\\x"},
        {" [InstallDir]\\x", "D:\\", " [InstallDir]\\x"},
        {"x[InstallDir]", "D:\\", "x[InstallDir]"},
    };
    for (const auto& row : kTable) {
        SCOPED_TRACE(testing::Message() << row.path << " with " << row.install_folder);
        EXPECT_EQ(ExpandFolderVariable(row.path, row.install_folder), BoundString(Fill(row.expected)));
    }
    // The temp folder has no backslash at its end.
    const BoundString temp = ExpandFolderVariable("[TempFileDir]", "");
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_NE(temp.Bytes().back(), '\\');
}

TEST(FolderVariables, ExpandTempPathPutsTheStampBeforeTheName) {
    const BoundString stamp = "200405010349427";
    const struct {
        const char* path;
        const char* expected;
    } kTable[] = {
        {"[TempFileDir]\\~TarvInstall-Language.ini", "{temp}\\200405010349427~TarvInstall-Language.ini"},
        {"[InstallDir]\\sub\\f.txt", "D:\\sub\\200405010349427f.txt"},
        {"[TempFileDir]\\", "{temp}\\200405010349427"},
        {"C:\\x\\f.txt", "C:\\x\\200405010349427f.txt"},
        // Without a backslash the stamp goes in front of the whole text, variable included.
        {"f.txt", "200405010349427f.txt"},
        {"[TempFileDir]", "200405010349427[TempFileDir]"},
    };
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(ExpandTempPath(row.path, stamp, "D:\\"), BoundString(Fill(row.expected)));
    }
}

// --- The emulated Windows versions ---

struct EmulatedVersion {
    const char* wine_name;  // TARV_WINE_VERSION; empty for Wine's default
    OsVersionCode code;
    bool start_menu_in_windows_folder;
};

const EmulatedVersion kVersions[] = {
    {"win95", OsVersionCode::kWindows95, false},   {"win98", OsVersionCode::kWindows98, true},
    {"winme", OsVersionCode::kWindowsMe, true},    {"nt40", OsVersionCode::kWindowsNt4, false},
    {"win2k", OsVersionCode::kWindows2000, false}, {"winxp", OsVersionCode::kWindowsXp, false},
    {"", OsVersionCode::kWindowsNt, false},
};

class EmulatedWindows : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = Environment("TARV_WINE_VERSION");
        for (const EmulatedVersion& version : kVersions) {
            if (name == version.wine_name) version_ = &version;
        }
        ASSERT_NE(version_, nullptr) << "no expectations for TARV_WINE_VERSION=" << name;
        RecordProperty("emulated", name.empty() ? "default" : name);
        common_programs_ = ReadShellFolder("Common Programs");
        ASSERT_FALSE(common_programs_.empty());
    }

    // The Programs folder that "[Start Menu]" stands for on this version.
    std::string ProgramsFolder() const {
        return version_->start_menu_in_windows_folder ? WindowsFolder() + "\\Start Menu\\Programs"
                                                      : common_programs_;
    }

    const EmulatedVersion* version_ = nullptr;
    std::string common_programs_;
};

TEST_F(EmulatedWindows, VersionCode) {
    EXPECT_EQ(GetOsVersionCode(), version_->code);
    const bool nine_x = (GetVersion() & 0x80000000u) != 0;
    EXPECT_EQ(nine_x, version_->code == OsVersionCode::kWindows95 ||
                          version_->code == OsVersionCode::kWindows98 ||
                          version_->code == OsVersionCode::kWindowsMe);
}

TEST_F(EmulatedWindows, StartMenuIsTheProgramsFolderOfThisVersion) {
    EXPECT_EQ(ExpandFolderVariable("[Start Menu]\\Tools", "D:\\"), BoundString(ProgramsFolder() + "\\Tools"));
    EXPECT_EQ(ExpandFolderVariable("[start menu]", "D:\\"), BoundString(ProgramsFolder()));
}

// The Startup folder keeps its local name but lies in the folder of "[Start Menu]", also where
// that is the Windows folder's own (98, Me) and the shell's value points elsewhere.
TEST_F(EmulatedWindows, StartupHasItsLocalNameInsideTheProgramsFolder) {
    WriteShellFolder("Common Startup", "C:\\Elsewhere\\Startmen\xFC\\Programme\\Autostart");
    EXPECT_EQ(ExpandFolderVariable("[Startup]\\x.lnk", "D:\\"),
              BoundString(ProgramsFolder() + "\\Autostart\\x.lnk"));
    EXPECT_EQ(ExpandFolderVariable("[STARTUP]", "D:\\"), BoundString(ProgramsFolder() + "\\Autostart"));

    WriteShellFolder("Common Startup", "C:\\Elsewhere\\D\xE9marrage");
    EXPECT_EQ(ExpandFolderVariable("[Startup]\\x.lnk", "D:\\"),
              BoundString(ProgramsFolder() + "\\D\xE9marrage\\x.lnk"));
}

// Without a usable "Common Startup" value the shell's all-users Startup folder is taken whole.
TEST_F(EmulatedWindows, StartupWithoutAUsableValueIsTheShellsFolder) {
    const struct {
        const char* value;  // nullptr: no value at all
    } kTable[] = {{nullptr}, {""}, {"Autostart"}, {"C:\\Programs\\Autostart\\"}};
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.value == nullptr ? "(missing)" : row.value);
        if (row.value == nullptr) {
            DeleteShellFolder("Common Startup");
        } else {
            WriteShellFolder("Common Startup", row.value);
        }
        const BoundString expanded = ExpandFolderVariable("[Startup]\\x.lnk", "D:\\");
        // Asked afterwards: the shell may write its value back into the registry when asked.
        const std::string shell_startup = ShellFolderPath(CSIDL_COMMON_STARTUP);
        ASSERT_FALSE(shell_startup.empty());
        EXPECT_EQ(expanded, BoundString(shell_startup + "\\x.lnk"));
    }
}

// Windows 95 asks the registry like the NT family; only 98 and Me do without it.
TEST_F(EmulatedWindows, StartMenuWithoutCommonProgramsValue) {
    DeleteShellFolder("Common Programs");
    const std::string programs = version_->start_menu_in_windows_folder ? ProgramsFolder() : "";
    EXPECT_EQ(ExpandFolderVariable("[Start Menu]\\Tools", "D:\\"), BoundString(programs + "\\Tools"));
    WriteShellFolder("Common Startup", "C:\\x\\Autostart");
    EXPECT_EQ(ExpandFolderVariable("[Startup]\\x.lnk", "D:\\"), BoundString(programs + "\\Autostart\\x.lnk"));
    WriteShellFolder("Common Programs", common_programs_);
}

}  // namespace
}  // namespace tarv
