// The steps after the file copy on the real Win32 API under Wine: fonts added to the running
// system, registry operations through one key, components registered with the system's Regsvr32
// (a COM server DLL of ours), run or opened through the shell, and junk files deleted.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/post_copy.h"
#include "paths/folder_variables.h"
#include "project/install_project.h"
#include "project/project_ids.h"
#include "sys/registry_key.h"
#include "text/sha256.h"

namespace tarv {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in namespace tarv itself,
// outside the unnamed one below. The quotes make blanks at either end visible when a comparison
// fails.
void PrintTo(const BoundString& text, std::ostream* os) { *os << '"' << text.Bytes() << '"'; }

namespace {

// The blanks put every path below this folder to the test of quoting. The folder is shared and is
// not removed between tests, so each test uses file names of its own.
const char kInstall[] = "C:\\Tarv Post Copy";

// True for a folder as well as for a file.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Returns the path without a trailing backslash: "C:\t\a.exe" gives "C:\t", so callers add the
// separator themselves.
std::string FolderOfThisProgram() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string text(path, n);
    return text.substr(0, text.rfind('\\'));
}

// A file of the source tree, as the prefix's Z: drive (the host's root) shows it.
std::string SourceFile(const std::string& relative) {
    // TARV_SOURCE_DIR has to begin with a slash; without it the path would be taken relative to
    // the current folder of drive Z:. With "/src", "a/b.ttf" becomes "Z:\src\a\b.ttf".
    std::string path = std::string("Z:") + TARV_SOURCE_DIR + "/" + relative;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// CREATE_ALWAYS also empties a file left by an earlier run. A failed ASSERT leaves only this
// helper; the calling test goes on.
void Touch(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

// Returns the raw bytes, so it serves for the font as well as for text. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string ReadText(const std::string& path) {
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    // The loop ends on a read of zero bytes, the end of the file, or on a failed read; what was
    // read until then is returned.
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

std::string In(const std::string& name) { return std::string(kInstall) + "\\" + name; }

// A project whose task `index` holds one GetValue sub-task per File value.
InstallProject ProjectListing(TaskIndex index, const std::vector<std::string>& files) {
    Task task(TaskIdOfIndex(index), TaskType::kDataSetting, false);
    // Order and duplicates are kept as given. The tests rely on this when they put a missing file
    // first or list one twice.
    for (const std::string& file : files) {
        SubTask sub_task("1", SubTaskType::kGetValue);
        sub_task.AddField(Field(FieldCode::kFile, file.c_str()));
        task.AddSubTask(std::move(sub_task));
    }
    InstallProject project;
    project.AddTask(std::move(task));
    return project;
}

// Supplies what every step takes besides the project: the folder that [InstallDir] stands for, and
// a cancel check that counts its calls and lets the step go on. Tests of an abort pass a lambda
// that returns true instead.
class PostCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The result is ignored because the folder usually exists already from the test before.
        CreateDirectoryA(kInstall, nullptr);
        folders_.install_folder = kInstall;
    }
    FolderContext folders_;
    int checks_ = 0;
    CancelCheck count_ = [this] {
        ++checks_;
        return false;
    };
};

// --- Fonts ---

int CALLBACK NoteFamily(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Zero ends the enumeration: one match is enough.
    return 0;
}

bool FamilyEnumerates(const char* family) {
    HDC dc = GetDC(nullptr);
    LOGFONTA query = {};
    // With this character set and a face name, the enumeration covers that family in every
    // character set, so the answer does not hang on the one the font declares.
    query.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(query.lfFaceName, family, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExA(dc, &query, NoteFamily, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

// The sample font under a family name of its own (`name` + " Sans Mono", `name` six letters): the
// host's fonts, which Wine lists too, may hold the original. The name table is patched in place (same length,
// in its one-byte and UTF-16 forms); the font renderer does not check table sums.
void WriteRenamedFont(const std::string& path, const std::string& name) {
    std::string bytes = ReadText(SourceFile("examples/sample/fonts/DejaVuSansMono.ttf"));
    // ReadText reports a missing sample only as an empty string, so that is caught here.
    ASSERT_FALSE(bytes.empty());
    // The length 12, six letters of two bytes each, has to be given: without it the string would
    // end at its first zero byte and be empty.
    const std::string from[] = {"DejaVu", std::string("\0D\0e\0j\0a\0V\0u", 12)};
    std::string wide_name;
    // Puts a zero byte before each letter, the big-endian UTF-16 form: "TarvXu" becomes 00 54 00
    // 61 and so on, 12 bytes like the name it replaces.
    for (char c : name) wide_name += std::string(1, '\0') + c;
    const std::string to[] = {name, wide_name};
    for (int i = 0; i < 2; ++i) {
        // Each search resumes at the place just patched, so the loop ends only because the new
        // name does not contain the old one.
        for (std::size_t at = bytes.find(from[i]); at != std::string::npos; at = bytes.find(from[i], at))
            bytes.replace(at, from[i].size(), to[i]);
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // `written` stays 0 when the write fails, so this one check covers a failed and a short write.
    ASSERT_EQ(written, bytes.size());
}

TEST_F(PostCopyTest, FontsAreAddedAndMissingOnesPassedOver) {
    WriteRenamedFont(In("TarvMono.ttf"), "TarvXu");
    // The family must be unknown beforehand, or finding it after the step would prove nothing.
    ASSERT_FALSE(FamilyEnumerates("TarvXu Sans Mono"));
    const InstallProject project =
        ProjectListing(TaskIndex::kFonts, {"[InstallDir]\\missing.ttf", "[InstallDir]\\TarvMono.ttf"});
    EXPECT_TRUE(RunFontStep(project, folders_, count_));
    // One check for each listed font, the missing one included.
    EXPECT_EQ(checks_, 2);
    EXPECT_TRUE(FamilyEnumerates("TarvXu Sans Mono"));
}

TEST_F(PostCopyTest, FontStepStopsWhenCancelAsksToAbort) {
    // A second family name, because the font added by the test above may still be in the running
    // system.
    WriteRenamedFont(In("Second.ttf"), "TarvYz");
    const InstallProject project =
        ProjectListing(TaskIndex::kFonts, {"[InstallDir]\\missing.ttf", "[InstallDir]\\Second.ttf"});
    // The abort is asked for at the first check, while the second font still waits, so that font
    // is never added.
    EXPECT_FALSE(RunFontStep(project, folders_, [] { return true; }));
    EXPECT_FALSE(FamilyEnumerates("TarvYz Sans Mono"));
}

TEST_F(PostCopyTest, NoFontTaskDoesNothing) {
    // A project without the task counts as success, and the cancel check is not called at all.
    EXPECT_TRUE(RunFontStep(InstallProject(), folders_, count_));
    EXPECT_EQ(checks_, 0);
}

// --- Registry operations ---

const char kRegKey[] = "Software\\TarvPostCopyTest";

// `oper` "0" stores the value and "1" deletes it, as the tests below show. The sub-key starts with
// a backslash and kRegKey does not; both have to lead to the same key, or ValueExists would look
// in the wrong place.
SubTask RegistryOp(const char* root, const char* value_name, const char* value, const char* oper) {
    SubTask sub_task("1", SubTaskType::kRegistry);
    sub_task.AddField(Field(FieldCode::kRegRootKey, root));
    sub_task.AddField(Field(FieldCode::kRegSubKey, "\\Software\\TarvPostCopyTest"));
    sub_task.AddField(Field(FieldCode::kRegVarName, value_name));
    sub_task.AddField(Field(FieldCode::kRegVarValue, value));
    sub_task.AddField(Field(FieldCode::kRegDataType, "0"));
    sub_task.AddField(Field(FieldCode::kRegOperType, oper));
    sub_task.AddField(Field(FieldCode::kIsOnlyToKey, "0"));
    return sub_task;
}

// False when either the key or the value is missing; `data` is then left as it was. Data of more
// than 255 bytes does not fit the buffer and also counts as missing.
bool ValueExists(HKEY root, const char* name, std::string* data = nullptr) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, kRegKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char buffer[256] = {};
    // The last byte is held back and stays zero, so the buffer is terminated even if the stored
    // data is not.
    DWORD size = sizeof buffer - 1;
    const bool found = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer),
                                        &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (found && data) *data = buffer;
    return found;
}

TEST_F(PostCopyTest, RegistryOperationsRunInOrderThroughOneKey) {
    // Both roots are cleared first, so that a value left by an earlier run cannot decide the
    // checks.
    RegDeleteKeyA(HKEY_CURRENT_USER, kRegKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kRegKey);
    Task task(TaskIdOfIndex(TaskIndex::kRegistryOperations), TaskType::kDataSetting, false);
    task.AddSubTask(RegistryOp("HKEY_CURRENT_USER", "First", "one", "0"));
    // Not a registry operation: passed over, but the cancel check still runs.
    SubTask other("2", SubTaskType::kGetValue);
    other.AddField(Field(FieldCode::kFile, "ignored"));
    task.AddSubTask(std::move(other));
    // A root it does not know: the previous operation's root holds.
    task.AddSubTask(RegistryOp("", "Second", "two", "0"));
    // Deletes the value written by the first operation. First is gone at the end only if the
    // operations run in the listed order.
    task.AddSubTask(RegistryOp("HKEY_CURRENT_USER", "First", "", "1"));
    InstallProject project;
    project.AddTask(std::move(task));

    RegistryKey key;
    EXPECT_TRUE(RunRegistryStep(project, key, count_));
    // One check for each of the four sub-tasks, the skipped one included.
    EXPECT_EQ(checks_, 4);
    // The operations worked under HKEY_CURRENT_USER, so the step itself has put the root back.
    EXPECT_EQ(key.Root(), HKEY_LOCAL_MACHINE);
    std::string data;
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, "First"));
    ASSERT_TRUE(ValueExists(HKEY_CURRENT_USER, "Second", &data));
    EXPECT_EQ(data, "two");
    // Together with the check above, this shows that the operation with the empty root kept
    // HKEY_CURRENT_USER and did not fall back to HKEY_LOCAL_MACHINE.
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, "Second"));
    RegDeleteKeyA(HKEY_CURRENT_USER, kRegKey);
}

TEST_F(PostCopyTest, RegistryStepAbortsAndStillRestoresTheRoot) {
    RegDeleteKeyA(HKEY_CURRENT_USER, kRegKey);
    Task task(TaskIdOfIndex(TaskIndex::kRegistryOperations), TaskType::kDataSetting, false);
    task.AddSubTask(RegistryOp("HKEY_CURRENT_USER", "First", "one", "0"));
    task.AddSubTask(RegistryOp("HKEY_CURRENT_USER", "Second", "two", "0"));
    InstallProject project;
    project.AddTask(std::move(task));
    RegistryKey key;
    // The cancel check comes after an operation: the first value is written before the abort, the
    // second is not.
    EXPECT_FALSE(RunRegistryStep(project, key, [] { return true; }));
    EXPECT_EQ(key.Root(), HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, "First"));
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, "Second"));
    RegDeleteKeyA(HKEY_CURRENT_USER, kRegKey);
}

TEST_F(PostCopyTest, NoRegistryTaskLeavesRootAtLocalMachine) {
    // Starts from the other root, so that HKEY_LOCAL_MACHINE at the end can only come from the
    // step.
    RegistryKey key(HKEY_CURRENT_USER);
    EXPECT_TRUE(RunRegistryStep(InstallProject(), key, count_));
    EXPECT_EQ(checks_, 0);
    EXPECT_EQ(key.Root(), HKEY_LOCAL_MACHINE);
}

// --- Components ---

TEST(ComponentActionTest, ByExtensionInAnyCase) {
    // Without a dot the first character is dropped and the rest is compared: "xexe" leaves "exe"
    // and is run, while "exe" leaves "xe" and is opened.
    const struct {
        const char* item;
        ComponentAction action;
    } cases[] = {
        {"[InstallDir]\\a.ocx", ComponentAction::kRegister},
        {"[InstallDir]\\b.dll", ComponentAction::kRegister},
        {"x.Dll", ComponentAction::kRegister},
        {"C:\\A.OCX", ComponentAction::kRegister},
        {"[InstallDir]\\c.exe", ComponentAction::kRun},
        {"c.ExE", ComponentAction::kRun},
        {"[InstallDir]\\d.txt", ComponentAction::kOpen},
        {"e.dll.txt", ComponentAction::kOpen},
        {"C:\\dir.dll\\file", ComponentAction::kOpen},  // the last dot decides
        {"xexe", ComponentAction::kRun},                // no dot: all but the first character
        {"xdll", ComponentAction::kRegister},
        {"exe", ComponentAction::kOpen},
        {"", ComponentAction::kOpen},
        {"name.", ComponentAction::kOpen},
    };
    for (const auto& c : cases) EXPECT_EQ(ComponentActionOf(c.item), c.action) << c.item;
}

TEST(ComponentActionTest, RegistrationCommandLineQuotesBothPaths) {
    char system[MAX_PATH];
    const UINT n = GetSystemDirectoryA(system, sizeof system);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(Regsvr32Path(), BoundString(std::string(system, n) + "\\Regsvr32.exe"));
    EXPECT_EQ(RegistrationArguments("D:\\App x\\ctl.ocx"), BoundString("\"D:\\App x\\ctl.ocx\" /s"));
    EXPECT_EQ(RegistrationCommandLine("D:\\App\\ctl.ocx"),
              BoundString("\"" + std::string(system, n) + "\\Regsvr32.exe\" \"D:\\App\\ctl.ocx\" /s"));
}

// What the test component stored when it was registered, or an empty string if the key or the
// value is missing.
std::string RegisteredValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TarvComponentTest", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    char buffer[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    RegQueryValueExA(key, "Registered", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return buffer;
}

TEST_F(PostCopyTest, ComponentsAreRegisteredRunAndOpened) {
    // Blanks in every path: the registration and the program run must quote them.
    const std::string folder = In("Comp Dir");
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string dll = folder + "\\Tarv Ctl.Dll";
    const std::string program = folder + "\\marker prog.exe";
    const std::string script = folder + "\\open me.bat";
    const std::string opened = folder + "\\opened.txt";
    // Both helper binaries have to lie beside this test program. The mixed-case "Dll" of the copy
    // also checks that the extension is matched in any case.
    ASSERT_TRUE(CopyFileA((FolderOfThisProgram() + "\\tarv_test_component.dll").c_str(), dll.c_str(), FALSE));
    ASSERT_TRUE(
        CopyFileA((FolderOfThisProgram() + "\\exit_code_program.exe").c_str(), program.c_str(), FALSE));
    {
        HANDLE file = CreateFileA(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        const std::string text = "@echo opened> \"" + opened + "\"\r\n";
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        // The handle was opened without sharing, so it must be closed before the shell can read
        // the script.
        CloseHandle(file);
    }
    // Removes an earlier registration; otherwise the value checked below could be an old one.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarvComponentTest");

    const InstallProject project =
        ProjectListing(TaskIndex::kComponentRegistration,
                       {"[InstallDir]\\Comp Dir\\Tarv Ctl.Dll", "[InstallDir]\\Comp Dir\\marker prog.exe",
                        "[InstallDir]\\Comp Dir\\open me.bat", "[InstallDir]\\Comp Dir\\missing.ocx"});
    // The missing component comes last in the list and does not make the step fail.
    EXPECT_TRUE(RunComponentStep(project, folders_, count_));
    EXPECT_EQ(checks_, 1);  // only after the item opened through the shell

    EXPECT_EQ(RegisteredValue(), dll);
    // The program was run and waited for: its marker is there already, with its quoted path.
    const std::string marker = ReadText(program + ".ran");
    EXPECT_NE(marker.find("cmd=\"" + program + "\""), std::string::npos) << marker;
    // The opened script is not waited for: wait for its marker here.
    for (int i = 0; i < 600 && !Exists(opened); ++i) Sleep(100);
    // The loop above allows up to 600 waits of 100 ms, one minute, before this fails.
    EXPECT_TRUE(Exists(opened));
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarvComponentTest");
}

// An install folder where a blank splits the path at a name any user may create a program for:
// C:\Games\Lab Tool\... must never run C:\Games\Lab.exe, neither as Regsvr32's component nor as a
// program; Regsvr32 itself is started by its path, the component's path is its quoted argument.
TEST_F(PostCopyTest, ComponentsBehindABlankNeverStartTheDecoy) {
    const std::string decoy = "C:\\Games\\Lab.exe";
    const std::string folder = "C:\\Games\\Lab Tool";
    CreateDirectoryA("C:\\Games", nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string helper = FolderOfThisProgram() + "\\exit_code_program.exe";
    ASSERT_TRUE(CopyFileA(helper.c_str(), decoy.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(helper.c_str(), (folder + "\\tool.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((FolderOfThisProgram() + "\\tarv_test_component.dll").c_str(),
                          (folder + "\\ctl.dll").c_str(), FALSE));
    for (const std::string& marker : {decoy + ".ran", folder + "\\tool.exe.ran"}) DeleteFileA(marker.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarvComponentTest");
    folders_.install_folder = "C:\\Games";
    const InstallProject project = ProjectListing(TaskIndex::kComponentRegistration,
                                                  {"[InstallDir]\\Lab Tool\\ctl.dll", "[InstallDir]\\Lab Tool\\tool.exe"});
    EXPECT_TRUE(RunComponentStep(project, folders_, count_));
    EXPECT_EQ(RegisteredValue(), folder + "\\ctl.dll");
    EXPECT_NE(ReadText(folder + "\\tool.exe.ran").find("cmd=\"" + folder + "\\tool.exe\"\r\n"), std::string::npos);
    EXPECT_FALSE(Exists(decoy + ".ran")) << "the decoy ran";
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarvComponentTest");
}

DWORD TamperResult(HKEY tamper, const char* name) {
    DWORD error = 0;
    DWORD size = sizeof error;
    if (RegQueryValueExA(tamper, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&error), &size) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    return error;
}

// The component is held, shared for reading only, from its digest until Regsvr32 has ended: a
// writer racing the registration (the component itself, from inside Regsvr32) can neither
// change the file (the loaded image refuses that anyway) nor rename it away and put another in
// its place, and the digest listed for the uninstall registration is that of the bytes registered.
TEST_F(PostCopyTest, AWriterRacingTheRegistrationIsRefused) {
    const std::string dll = In("Held Ctl.dll");
    DeleteFileA((dll + ".moved").c_str());
    ASSERT_TRUE(CopyFileA((FolderOfThisProgram() + "\\tarv_test_component.dll").c_str(), dll.c_str(), FALSE));
    const std::string bytes = ReadText(dll);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarvComponentTest");
    HKEY tamper = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TarvComponentTamper", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &tamper, nullptr),
              ERROR_SUCCESS);
    std::vector<std::pair<BoundString, BoundString>> registered;
    folders_.registered_components = &registered;
    const InstallProject project =
        ProjectListing(TaskIndex::kComponentRegistration, {"[InstallDir]\\Held Ctl.dll", "[InstallDir]\\gone.ocx"});
    EXPECT_TRUE(RunComponentStep(project, folders_, count_));
    const DWORD writeError = TamperResult(tamper, "WriteError");
    const DWORD renameError = TamperResult(tamper, "RenameError");
    RegCloseKey(tamper);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarvComponentTamper");
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarvComponentTest");
    ASSERT_NE(writeError, 0xFFFFFFFF) << "the component was not registered";
    EXPECT_NE(writeError, 0u);
    EXPECT_NE(renameError, 0u) << "the file was renamed away while it was registered";
    EXPECT_EQ(Sha256Hex(ReadText(dll)), Sha256Hex(bytes)) << "the file was changed";
    EXPECT_FALSE(Exists(dll + ".moved"));
    // Only the component that could be held and digested is listed.
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].first, BoundString(dll));
    EXPECT_EQ(registered[0].second.Bytes(), Sha256Hex(bytes));
}

TEST_F(PostCopyTest, ComponentStepAbortsOnlyAtAShellOpenedItem) {
    const std::string program = In("second.exe");
    ASSERT_TRUE(
        CopyFileA((FolderOfThisProgram() + "\\exit_code_program.exe").c_str(), program.c_str(), FALSE));
    // The program leaves this marker when it runs, so an old one has to go before its absence can
    // mean anything.
    DeleteFileA((program + ".ran").c_str());
    const InstallProject project = ProjectListing(TaskIndex::kComponentRegistration,
                                                  {"[InstallDir]\\missing.txt", "[InstallDir]\\second.exe"});
    // missing.txt is of the kind opened through the shell. The cancel check follows it even though
    // the file does not exist, and the abort comes before second.exe is run.
    EXPECT_FALSE(RunComponentStep(project, folders_, [] { return true; }));
    EXPECT_FALSE(Exists(program + ".ran"));
}

// --- Junk files ---

TEST_F(PostCopyTest, JunkFilesAreDeletedAndMissingOnesPassedOver) {
    Touch(In("junk1.tmp"));
    Touch(In("junk2.log"));
    Touch(In("keep.txt"));
    // junk1.tmp is listed twice; by its second turn it is gone and is passed over like
    // never.there.
    const InstallProject project =
        ProjectListing(TaskIndex::kJunkFiles, {"[InstallDir]\\junk1.tmp", "[InstallDir]\\never.there",
                                               "[InstallDir]\\junk2.log", "[InstallDir]\\junk1.tmp"});
    EXPECT_TRUE(RunJunkFileStep(project, folders_, count_));
    // Four entries, four checks, whether or not there was a file to delete.
    EXPECT_EQ(checks_, 4);
    EXPECT_FALSE(Exists(In("junk1.tmp")));
    EXPECT_FALSE(Exists(In("junk2.log")));
    EXPECT_TRUE(Exists(In("keep.txt")));
}

TEST_F(PostCopyTest, JunkFileStepStopsWhenCancelAsksToAbort) {
    Touch(In("first.tmp"));
    Touch(In("second.tmp"));
    const InstallProject project =
        ProjectListing(TaskIndex::kJunkFiles, {"[InstallDir]\\first.tmp", "[InstallDir]\\second.tmp"});
    // The first file is deleted before the check is asked, so an abort does not bring it back; the
    // second is not reached.
    EXPECT_FALSE(RunJunkFileStep(project, folders_, [] { return true; }));
    EXPECT_FALSE(Exists(In("first.tmp")));
    EXPECT_TRUE(Exists(In("second.tmp")));
}

}  // namespace
}  // namespace tarv
