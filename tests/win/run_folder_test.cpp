// The setup's own temp folder and its one-setup-at-a-time lock, on the real Win32 API: the
// folder's name and security descriptor, files held from their creation (others can neither write,
// rename nor delete them), the trade for a hold without write access that a program needs, the
// removal of whatever is in the folder; and the lock's mutex, which a name taken first by
// somebody else no longer blocks.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/run_folder.h"
#include "startup/setup_app.h"
#include "sys/program_lock.h"
#include "support/temp_dir.h"
#include "sys/private_folder.h"
#include "test_program_support.h"

namespace tarv {
namespace {

std::string TempFolder() {
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    std::string text(folder);
    if (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Parsed from SDDL, with each allowed ACE's trustee, mask and flags.
struct Ace {
    std::string sid;
    ACCESS_MASK mask;
    BYTE flags;
};

void ReadDescriptor(const std::string& sddl, bool* isProtected, std::vector<Ace>* aces) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor,
                                                                     nullptr))
        << sddl;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    *isProtected = (control & SE_DACL_PROTECTED) != 0;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr) << "a null DACL would let everyone in";
    ACL_SIZE_INFORMATION size = {};
    ASSERT_TRUE(GetAclInformation(dacl, &size, sizeof size, AclSizeInformation));
    for (DWORD i = 0; i < size.AceCount; ++i) {
        void* raw = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &raw));
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        char* sid = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidA(const_cast<DWORD*>(&ace->SidStart), &sid));
        aces->push_back({sid, ace->Mask, ace->Header.AceFlags});
        LocalFree(sid);
    }
    LocalFree(descriptor);
    std::sort(aces->begin(), aces->end(), [](const Ace& a, const Ace& b) { return a.sid < b.sid; });
}

// Wine keeps no DACL on files: the descriptor is checked as the folder is made with it. An elevated
// run grants SYSTEM and the Administrators only; a run without those rights adds its own user,
// and nobody else.
TEST(RunFolderDescriptor, ProtectedFullAccessForSystemAdministratorsAndARunWithoutRightsItsUser) {
    const struct {
        const char* what;
        std::string sddl;
        std::vector<std::string> trustees;
    } cases[] = {
        {"elevated", PrivateFolderSddlFor("").Bytes(), {"S-1-5-18", "S-1-5-32-544"}},
        {"a standard user", PrivateFolderSddlFor("S-1-5-21-1-2-3-1001").Bytes(),
         {"S-1-5-18", "S-1-5-21-1-2-3-1001", "S-1-5-32-544"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool isProtected = false;
        std::vector<Ace> aces;
        ASSERT_NO_FATAL_FAILURE(ReadDescriptor(c.sddl, &isProtected, &aces));
        EXPECT_TRUE(isProtected) << "inherits nothing from the temp folder";
        std::vector<std::string> trustees;
        for (const Ace& ace : aces) {
            trustees.push_back(ace.sid);
            EXPECT_EQ(ace.mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS)) << ace.sid;
            EXPECT_EQ(ace.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
                << ace.sid << ": the files inside inherit it";
            EXPECT_EQ(ace.flags & (INHERIT_ONLY_ACE | NO_PROPAGATE_INHERIT_ACE), 0) << ace.sid;
        }
        EXPECT_EQ(trustees, c.trustees);
    }
    // Wine's processes run with an administrator's token: the elevated form is the one used here.
    EXPECT_TRUE(RunsAsAdministrator());
    EXPECT_EQ(PrivateFolderSddlForThisProcess().Bytes(), PrivateFolderSddl());
    EXPECT_EQ(ThisProcessUserSid().Bytes().compare(0, 6, "S-1-5-"), 0) << ThisProcessUserSid().Bytes();
}

TEST(RunFolder, ANewUnguessableFolderNeverOneThatIsThere) {
    RunFolder first;
    RunFolder second;
    ASSERT_TRUE(first.Create(TempFolder().c_str()));
    ASSERT_TRUE(second.Create(TempFolder().c_str()));
    const std::string path = first.Path().Bytes();
    const std::string name = path.substr(path.find_last_of('\\') + 1);
    ASSERT_EQ(name.size(), 37u) << name;
    EXPECT_EQ(name.compare(0, 5, "Tarv-"), 0) << name;
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 5), std::string::npos) << name;
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_NE(RandomHex32(), RandomHex32());
    // The folder cannot be renamed away (and another put in its place) while the run holds it.
    EXPECT_FALSE(MoveFileA(path.c_str(), (path + "-moved").c_str()));
    EXPECT_TRUE(Exists(path));
    // A parent where nothing can be made: no folder, and false.
    RunFolder none;
    EXPECT_FALSE(none.Create((TempFolder() + "\\missing parent").c_str()));
    EXPECT_FALSE(none.IsOpen());
}

// Another program's tries, as a user polling the temp folder makes them.
struct Attempts {
    bool write, renameOver, remove;
};

Attempts Attack(const std::string& path, const std::string& scratch) {
    Attempts done{};
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        done.write = WriteFile(file, "evil", 4, &written, nullptr) && written == 4;
        CloseHandle(file);
    }
    test::WriteBytes(scratch, "evil");
    done.renameOver = MoveFileExA(scratch.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    DeleteFileA(scratch.c_str());
    done.remove = DeleteFileA(path.c_str()) != FALSE;
    return done;
}

std::string Contents(const std::string& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

TEST(RunFolder, FilesAreHeldFromTheirCreationAndAfterTheTradeForReading) {
    RunFolder folder;
    ASSERT_TRUE(folder.Create(TempFolder().c_str()));
    const std::string base = folder.Path().Bytes();
    const std::string scratch = TempFolder() + "\\tarv-run-folder-scratch.bin";
    // A picture (held for writing) and a program (held for reading, so that it can be started).
    const std::string picture = base + "\\1~TarvInstall-AdPicture.bmp";
    const std::string program = base + "\\1~TarvInstall-ProvideForInstall.exe";
    const std::string programBytes = test::ReadBytes(test::FolderOfThisProgram() + "\\exit_code_program.exe");
    ASSERT_FALSE(programBytes.empty());
    for (const auto& [path, bytes] : {std::pair{picture, std::string("BM picture")}, std::pair{program, programBytes}}) {
        UniqueFile stream = folder.OpenNew(path.c_str());
        ASSERT_TRUE(stream) << path;
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), stream.get()), bytes.size());
        ASSERT_TRUE(CloseFile(stream));
        EXPECT_TRUE(folder.Holds(path.c_str())) << "held after the writer's stream closed";
        EXPECT_FALSE(folder.OpenNew(path.c_str())) << "never one that is there";
    }
    ASSERT_TRUE(folder.HoldForReading(program.c_str()));
    EXPECT_FALSE(folder.OpenNew((TempFolder() + "\\outside.bin").c_str())) << "only files in the folder";

    for (const std::string& path : {picture, program}) {
        SCOPED_TRACE(path);
        const Attempts done = Attack(path, scratch);
        EXPECT_FALSE(done.write);
        EXPECT_FALSE(done.renameOver);
        EXPECT_FALSE(done.remove);
    }
    EXPECT_EQ(Contents(picture), "BM picture") << "readers still read it";
    EXPECT_EQ(Contents(program), programBytes);
    // The held program can be started (the system's loader wants no writer beside it).
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + program + "\" 5";
    ASSERT_TRUE(CreateProcessA(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, base.c_str(),
                               &startup, &process))
        << GetLastError();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 5u);
    EXPECT_TRUE(Exists(program + ".ran"));

    // Whatever else is in the folder goes with it (a planted DLL, a subfolder), and the folder.
    test::WriteBytes(base + "\\version.dll", "planted");
    ASSERT_TRUE(CreateDirectoryA((base + "\\sub").c_str(), nullptr));
    SetCurrentDirectoryA(base.c_str());  // as the program's start left it
    folder.Remove();
    EXPECT_FALSE(Exists(base));
    EXPECT_FALSE(folder.IsOpen());
    folder.Remove();  // a second time does no harm
}

// ---- The lock -------------------------------------------------------------------------------------

// Mutexes of the old global name as somebody else makes them first: the system's default (under
// Wine: no owner at all), a user's own with a DACL for him alone, one that refuses the
// Administrators. None is a setup's: none blocks. A setup's own does.
TEST(SetupLock, ANameTakenFirstBySomebodyElseNoLongerBlocksButTwoSetupsStillExcludeEachOther) {
    const BoundString name = SetupMutexName("Lock Test Product");
    const struct {
        const char* what;
        const char* sddl;  // null: the system's default
        bool opened;       // the setup could open it (and then holds it), or it refused the setup
    } squatters[] = {
        {"made with the default descriptor", nullptr, true},
        {"a user's, for him alone", "O:S-1-5-21-1-2-3-1001D:(A;;GA;;;S-1-5-21-1-2-3-1001)", false},
        {"refusing the Administrators", "O:S-1-5-21-1-2-3-1001D:(D;;GA;;;BA)(A;;GA;;;WD)", false},
    };
    for (const auto& squatter : squatters) {
        SCOPED_TRACE(squatter.what);
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (squatter.sddl != nullptr) {
            ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(squatter.sddl, SDDL_REVISION_1,
                                                                             &descriptor, nullptr));
        }
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
        HANDLE taken = CreateMutexA(descriptor != nullptr ? &attributes : nullptr, FALSE, ("Global\\" + name).CStr());
        if (descriptor != nullptr) LocalFree(descriptor);
        ASSERT_NE(taken, nullptr);
        {
            const ProgramLock first(name, nullptr);
            EXPECT_TRUE(first.Alone()) << "a mutex nobody's setup made blocks nothing";
            if (GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreatePrivateNamespaceA") == nullptr) {
                EXPECT_EQ(first.Place(), squatter.opened ? ProgramLockPlace::kGlobalName : ProgramLockPlace::kNone);
            }
        }
        CloseHandle(taken);
    }
    {
        const ProgramLock first(name, nullptr);
        EXPECT_TRUE(first.Alone());
        const ProgramLock second(name, nullptr);
        EXPECT_FALSE(second.Alone()) << "a second setup of the product";
    }
    const ProgramLock again(name, nullptr);
    EXPECT_TRUE(again.Alone()) << "free once the first setup ended";
    // Wine has no private namespaces (CreatePrivateNamespaceA is not exported): the global name
    // with its owner check is what runs here; Windows Vista and later use the namespace.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const bool namespaces = GetProcAddress(kernel, "CreatePrivateNamespaceA") != nullptr;
    EXPECT_EQ(again.Place(), namespaces ? ProgramLockPlace::kPrivateNamespace : ProgramLockPlace::kGlobalName);
}

}  // namespace
}  // namespace tarv
