// Processes, folders, drives and the screen resolution on the real Win32 API under Wine. Suites
// whose names say so need the settings of their own ctest entry: a display for message boxes,
// configured drives, 120 dpi.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/install_folder.h"
#include "error_box_answerer.h"
#include "program/win_run_log.h"
#include "support/temp_dir.h"
#include "sys/desktop_shell.h"
#include "sys/process_launch.h"
#include "sys/system_probes.h"

namespace tarv {
namespace {

const char kProgramFolder[] = "C:\\Program Files\\App x";
const char kProgram[] = "C:\\Program Files\\App x\\prog.exe";
// What CreateProcessA tries first for an unquoted "C:\Program Files\...": the decoy.
const char kDecoy[] = "C:\\Program.exe";
const char kToolsProgram[] = "C:\\Tools\\prog.exe";

std::string FolderOfThisProgram() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string text(path, n);
    return text.substr(0, text.rfind('\\'));
}

std::string CurrentDirectory() {
    char path[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(sizeof path, path);
    return std::string(path, n);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The lines that the helper program appended when it ran as `program`; empty if it did not run.
std::string Marker(const std::string& program) {
    const std::string path = program + ".ran";
    return Exists(path) ? test::ReadBytes(path) : std::string();
}

// The number of valid handles in this process (handle values are multiples of 4).
int OpenHandleCount() {
    int count = 0;
    for (uintptr_t value = 4; value < 65536; value += 4) {
        DWORD flags;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

// Copies of the helper program: the real program in a folder with blanks, the decoy that an
// unquoted command line would start instead, and one in a folder without blanks. The current
// directory is restored afterwards, as RunAndWait changes it for the whole process.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedDirectory_ = CurrentDirectory();
        const std::string helper = FolderOfThisProgram() + "\\exit_code_program.exe";
        CreateDirectoryA(kProgramFolder, nullptr);
        CreateDirectoryA("C:\\Tools", nullptr);
        for (const char* copy : {kProgram, kDecoy, kToolsProgram}) {
            ASSERT_TRUE(CopyFileA(helper.c_str(), copy, FALSE)) << copy;
            DeleteFileA((std::string(copy) + ".ran").c_str());
        }
    }
    void TearDown() override {
        SetCurrentDirectoryA(savedDirectory_.c_str());
        for (const char* copy : {kProgram, kDecoy, kToolsProgram}) {
            DeleteFileA(copy);
            DeleteFileA((std::string(copy) + ".ran").c_str());
        }
    }

    std::string savedDirectory_;
};

// The line a program is started with: its path always in quotes, the arguments after one blank.
TEST(ProgramCommandLineTest, QuotesThePathAndAppendsTheArguments) {
    const struct {
        const char* program;
        const char* arguments;
        const char* line;
    } cases[] = {
        {"C:\\Tools\\prog.exe", "", "\"C:\\Tools\\prog.exe\""},
        {"C:\\Games\\Lab Tool\\tool.exe", "", "\"C:\\Games\\Lab Tool\\tool.exe\""},
        {"C:\\Games\\Lab Tool\\tool.exe", "/s \"D:\\x y\\z.dll\"", "\"C:\\Games\\Lab Tool\\tool.exe\" /s \"D:\\x y\\z.dll\""},
        {"C:\\Windows\\system32\\Regsvr32.exe", "\"C:\\Lab Tool\\ctl.ocx\" /s",
         "\"C:\\Windows\\system32\\Regsvr32.exe\" \"C:\\Lab Tool\\ctl.ocx\" /s"},
        {"prog.exe", "5", "\"prog.exe\" 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgramCommandLine(c.program, c.arguments).Bytes(), c.line) << c.program;
}

TEST_F(ProcessTest, ReturnsTheProgramsExitCode) {
    for (uint32_t code : {0u, 1u, 42u, 781204u, 4294967295u})
        EXPECT_EQ(RunAndWait(kProgram, std::to_string(code).c_str(), SW_SHOW, true), code) << code;
    // A program may itself end with the sentinel's value; the caller cannot tell the two apart.
    EXPECT_EQ(RunAndWait(kToolsProgram, "781205", SW_SHOW, true), kRunFailedExitCode);
}

TEST_F(ProcessTest, RunsInTheProgramsFolder) {
    const struct {
        const char* program;  // the copy that must have run
        const char* arguments;
        const char* folder;  // its current directory, and ours afterwards
        uint32_t code;
    } cases[] = {
        {kProgram, "3", kProgramFolder, 3},
        // Arguments with backslashes and quotes stay as built; the folder is the program's.
        {kToolsProgram, "\"C:\\Program Files\\App x\\lib.dll\" /s", "C:\\Tools", 0},
        {kToolsProgram, "4 \"D:\\data\\x y\\\"", "C:\\Tools", 4},
    };
    for (const auto& c : cases) {
        SetCurrentDirectoryA("C:\\");
        DeleteFileA((std::string(c.program) + ".ran").c_str());
        EXPECT_EQ(RunAndWait(c.program, c.arguments, SW_SHOW, true), c.code) << c.arguments;
        const std::string marker = Marker(c.program);
        EXPECT_NE(marker.find("cwd=" + std::string(c.folder) + "\r\n"), std::string::npos) << marker;
        const std::string line = "\"" + std::string(c.program) + "\" " + c.arguments;
        EXPECT_NE(marker.find("cmd=" + line + "\r\n"), std::string::npos) << marker;
        EXPECT_EQ(CurrentDirectory(), c.folder) << c.arguments;
    }
}

TEST_F(ProcessTest, AProgramWithoutAFolderLeavesTheDirectoryAlone) {
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Tools"));
    EXPECT_EQ(RunAndWait("prog.exe", "5", SW_SHOW, true), 5u);
    EXPECT_NE(Marker(kToolsProgram).find("cwd=C:\\Tools\r\n"), std::string::npos);
    EXPECT_EQ(CurrentDirectory(), "C:\\Tools");
}

// C:\Program Files\App x\prog.exe, with or without arguments, waited for or not: the program
// itself runs, never C:\Program.exe.
TEST_F(ProcessTest, APathWithBlanksNeverStartsTheDecoy) {
    EXPECT_EQ(RunProgramAndWait(kProgram, SW_SHOW), 0u);
    EXPECT_EQ(RunAndWait(kProgram, "6 x", SW_SHOW, true), 6u);
    // Not waited for: the test waits for its marker.
    ASSERT_TRUE(StartProgram(kProgram, "7", kProgramFolder, SW_SHOW));
    for (int i = 0; i < 600 && Marker(kProgram).find("\" 7\r\n") == std::string::npos; ++i) Sleep(50);
    const std::string marker = Marker(kProgram);
    EXPECT_NE(marker.find("cmd=\"" + std::string(kProgram) + "\"\r\n"), std::string::npos) << marker;
    EXPECT_NE(marker.find("cmd=\"" + std::string(kProgram) + "\" 6 x\r\n"), std::string::npos) << marker;
    EXPECT_NE(marker.find("cmd=\"" + std::string(kProgram) + "\" 7\r\n"), std::string::npos) << marker;
    EXPECT_EQ(Marker(kDecoy), "") << "the decoy ran";

    // The same path as an unquoted command line without an application name, as this program's
    // launches once were: the system starts the decoy, which shows that the decoy is in place.
    std::string line = kProgram;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_NE(Marker(kDecoy), "");
}

// A handle of the setup that could be inherited stays the setup's: the program started cannot
// use it (the helper tries to set the event through the handle value it is given).
TEST_F(ProcessTest, TheProgramInheritsNoHandle) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE event = CreateEventA(&inherit, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const std::string value = std::to_string(reinterpret_cast<uintptr_t>(event));
    EXPECT_EQ(RunAndWait(kProgram, ("0 " + value).c_str(), SW_SHOW, true), 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << Marker(kProgram);
    CloseHandle(event);
    EXPECT_NE(Marker(kProgram).find("event " + value + " set="), std::string::npos) << "the program did not run";
}

TEST_F(ProcessTest, ClosesTheProcessAndThreadHandles) {
    RunAndWait(kProgram, "0", SW_SHOW, true);  // the first start may open handles that stay, once
    const int before = OpenHandleCount();
    for (int i = 0; i < 3; ++i) RunAndWait(kProgram, "0", SW_SHOW, true);
    EXPECT_EQ(OpenHandleCount(), before);
}

// The desktop's shell starting a program for the elevated setup, with the shell's rights. Wine
// reports every process as elevated (a full token) and has the whole chain: a desktop shell
// window, its view's automation object and IShellDispatch2::ShellExecute; the program gets the
// path as given, its arguments after it, and the folder.
TEST_F(ProcessTest, TheDesktopShellStartsAProgramByItsPath) {
    EXPECT_TRUE(ProcessIsElevated());
    ASSERT_TRUE(OpenThroughDesktopShell(kProgram, "8 \"a b\"", kProgramFolder, SW_SHOW));
    for (int i = 0; i < 600 && Marker(kProgram).find("\" 8 \"a b\"\r\n") == std::string::npos; ++i) Sleep(50);
    const std::string marker = Marker(kProgram);
    EXPECT_NE(marker.find("cmd=\"" + std::string(kProgram) + "\" 8 \"a b\"\r\n"), std::string::npos) << marker;
    EXPECT_NE(marker.find("cwd=" + std::string(kProgramFolder) + "\r\n"), std::string::npos) << marker;
    EXPECT_EQ(Marker(kDecoy), "") << "the decoy ran";
}

// Needs a display (each run of this suite gets its own X server).
class MissingProgramTest : public ProcessTest {};

TEST_F(MissingProgramTest, ShowsOneMessageBoxAndReturnsTheSentinel) {
    const struct {
        const char* what;
        const char* program;
        const char* arguments;
    } cases[] = {
        {"without arguments", "C:\\nowhere\\missing.exe", ""},
        {"with arguments", "C:\\nowhere\\missing.exe", "/s"},
        {"path with blanks", "C:\\Program Files\\Nowhere x\\missing.exe", ""},
    };
    for (const auto& c : cases) {
        test::ErrorBoxAnswerer answerer;
        const uint32_t code = RunAndWait(c.program, c.arguments, SW_SHOW, true);
        answerer.Stop();
        EXPECT_EQ(code, kRunFailedExitCode) << c.what;
        EXPECT_EQ(answerer.Boxes(), 1) << c.what;
        std::vector<std::string> texts = answerer.Texts();
        std::sort(texts.begin(), texts.end());
        EXPECT_EQ(texts, (std::vector<std::string>{"Create process failed", "OK"})) << c.what;
    }
    // The path as the application name keeps the decoy from standing in for a missing program.
    EXPECT_EQ(Marker(kDecoy), "") << "the decoy ran";
}

// A silent run: the same sentinel, no box, and the reason for the run log.
TEST_F(MissingProgramTest, ASilentRunShowsNoBoxAndKeepsTheReason) {
    test::ErrorBoxAnswerer answerer;
    const uint32_t code = RunProgramAndWait("C:\\nowhere\\missing.exe", SW_SHOW, false);
    const DWORD error = GetLastError();
    answerer.Stop();
    EXPECT_EQ(code, kRunFailedExitCode);
    EXPECT_EQ(answerer.Boxes(), 0);
    EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) << error;
}

TEST(InstallFolderTest, TheInstallPathPagesRulesAndFullPaths) {
    const std::string longest = "C:\\" + std::string(296, 'x');
    const struct {
        std::string given, stored;
    } trims[] = {
        // Too short; a drive root keeps its backslash, a longer folder drops it (five bytes
        // already do); 299 bytes is the longest, and 300 are refused even though the trailing
        // backslash would go.
        {"D:", ""},
        {"D:\\", "D:\\"},
        {"D:\\Games\\", "D:\\Games"},
        {"D:\\a\\", "D:\\a"},
        {"D:\\a", "D:\\a"},
        {longest, longest},
        {longest + "\\", ""},
    };
    for (const auto& t : trims) EXPECT_EQ(TrimInstallFolder(t.given.c_str()).Bytes(), t.stored) << t.given;

    const struct {
        const char* path;
        bool full;
    } paths[] = {
        {"C:\\Program Files\\App", true},
        {"c:\\", true},
        {"C:", false},
        {"C:App", false},
        {"\\\\server\\share", true},
        {"\\\\server\\share\\App", true},
        {"\\\\server", false},
        {"\\\\\\share", false},
        {"\\\\server\\\\x", false},
        {"Apps\\App", false},
        {"\\Apps", false},
        {"1:\\x", false},
    };
    for (const auto& p : paths) EXPECT_EQ(IsFullFolderPath(p.path), p.full) << p.path;
}

TEST(RunLogTest, CollectsUntilOpenedAndWritesFailuresWithTheSystemsMessage) {
    test::TempDir dir;
    const std::string path = dir.File("run.log");
    {
        RunLog log;
        log.Line("dropped: nobody asked to keep it");
        log.Collect();
        log.Line("before the file was known \xD6\xD0");  // GB2312 on a GB2312 system, else Latin-1
        ASSERT_TRUE(log.Open(path.c_str()));
        log.Failure("file C:\\x could not be written", ERROR_ACCESS_DENIED);
        // A failure is on disk at once, before the log closes.
        const std::string early = test::ReadBytes(path);
        EXPECT_NE(early.find("could not be written: Windows error 5 ("), std::string::npos) << early;
        log.Line("after");
    }
    const std::string text = test::ReadBytes(path);
    EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    const std::size_t before = text.find("before the file was known ");
    const std::size_t failure = text.find("could not be written");
    const std::size_t after = text.find(" after\r\n");
    EXPECT_TRUE(before != std::string::npos && before < failure && failure < after) << text;
    // Every line starts with the time of day: "hh:mm:ss.mmm ".
    EXPECT_EQ(text[3 + 2], ':');
    EXPECT_EQ(text[3 + 8], '.');
    EXPECT_EQ(text[3 + 12], ' ');
    // The lines are valid UTF-8 whatever the code page gave.
    EXPECT_GT(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                  nullptr, 0),
              0);
}

TEST(RunLogTest, TheDefaultFileIsInTheTempFolderWithTheNameMadeSafe) {
    const std::string path = RunLog::DefaultPath("TarvInstall Setup A/B:C*D?\"E<F>G|H 1.0").Bytes();
    char temp[MAX_PATH + 1] = {};
    GetTempPathA(sizeof temp, temp);
    ASSERT_EQ(path.rfind(temp, 0), 0u) << path;
    const std::string name = path.substr(std::string(temp).size());
    EXPECT_EQ(name.rfind("TarvInstall Setup A_B_C_D__E_F_G_H 1.0 ", 0), 0u) << name;
    // " yyyymmdd-hhmmss.log"
    EXPECT_EQ(name.size(), std::string("TarvInstall Setup A_B_C_D__E_F_G_H 1.0 ").size() + 19) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".log");
}

TEST(CreateFolderChainTest, CreatesTheMissingLevels) {
    test::TempDir dir;
    const std::string base = dir.Path();
    ASSERT_TRUE(CreateDirectoryA((base + "\\A").c_str(), nullptr));
    const struct {
        std::string path;
        std::vector<std::string> folders;  // that exist afterwards
    } cases[] = {
        {base + "\\A\\B\\C", {base + "\\A\\B", base + "\\A\\B\\C"}},
        {base + "\\with blank\\x y\\", {base + "\\with blank", base + "\\with blank\\x y"}},
        {base + "\\A\\B\\C", {base + "\\A\\B\\C"}},  // everything there already
    };
    for (const auto& c : cases) {
        CreateFolderChain(c.path.c_str());
        for (const std::string& folder : c.folders) EXPECT_TRUE(IsFolder(folder)) << folder;
    }
}

TEST(CreateFolderChainTest, PassesOverWhatCannotBeCreated) {
    test::TempDir dir;
    const std::string file = dir.File("file");
    test::WriteBytes(file, "x");
    // A file where a folder should be: that level and those below it fail, silently.
    CreateFolderChain((file + "\\sub\\deeper").c_str());
    EXPECT_FALSE(Exists(file + "\\sub"));
    EXPECT_EQ(test::ReadBytes(file), "x");
    // Roots and shorter texts do nothing at all.
    for (const char* path : {"C:\\", "C:", "", "\\\\"}) CreateFolderChain(path);
}

TEST(DefaultDrives, ListsTheFixedDrives) {
    const std::vector<FixedDrive> drives = ListFixedDrives();
    std::string letters;
    for (const FixedDrive& drive : drives) letters += drive.letter;
    // A fresh prefix has C: and Z: (the host's root), both fixed.
    EXPECT_EQ(letters, "CZ");
}

TEST(DefaultDisplay, HasNinetySixDotsPerInch) { EXPECT_EQ(GetScreenDpi(), 96); }

TEST(LargeDisplay, Has120DotsPerInch) { EXPECT_EQ(GetScreenDpi(), 120); }

// Needs the drives of drive_setup.sh.
TEST(ConfiguredDrives, ListsFixedAndRemovableDrivesExceptA) {
    const std::vector<FixedDrive> drives = ListFixedDrives();
    std::string letters;
    for (const FixedDrive& drive : drives) letters += drive.letter;
    // A (removable) is never listed, F (CD-ROM) and G (network) are not fixed; E (removable) and
    // H (fixed, on a file system of its own) are.
    EXPECT_EQ(letters, "CEHZ");
    for (const FixedDrive& drive : drives) {
        const std::string root = std::string(1, drive.letter) + ":\\";
        ULARGE_INTEGER available, total, free;
        ASSERT_TRUE(GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free)) << root;
        // Other programs write meanwhile: allow for 1 GiB of change.
        const int64_t expected = static_cast<int64_t>(free.QuadPart >> 20);
        EXPECT_NEAR(static_cast<double>(drive.freeMiB), static_cast<double>(expected), 1024.0) << root;
    }
}

TEST(ConfiguredDrives, CreatesFoldersOnANetworkShare) {
    const std::string share = "\\\\tarvserver\\share";
    ASSERT_TRUE(IsFolder(share + "\\")) << "the share of drive_setup.sh is missing";
    CreateFolderChain((share + "\\a\\b c\\d").c_str());
    EXPECT_TRUE(IsFolder(share + "\\a\\b c\\d"));
}

}  // namespace
}  // namespace tarv
