// The uninstaller against real installations in a throw-away Wine prefix: a product packed with the
// packer library and installed by the real install worker and its real steps (shortcuts, fonts,
// registry, a COM component of ours registered with the system's Regsvr32, the uninstall
// registration), then removed by the uninstaller's own pass, run silently in this process. What
// the installation left must be gone, what the user added must stay, and a changed or hostile log
// must not reach anything outside the product.
#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/install_worker.h"
#include "engine/setup_session.h"
#include "host_links.h"
#include "paths/folder_variables.h"
#include "pending_moves.h"
#include "program/exit_codes.h"
#include "program/win_run_log.h"
#include "sys/program_lock.h"
#include "support/bound_string_print.h"
#include "support/temp_dir.h"
#include "tarvpack_test_support.h"
#include "test_program_support.h"
#include "uninstall/removal_plan.h"
#include "uninstall/removal_rules.h"
#include "uninstall/remover.h"
#include "uninstall/uninstall_app.h"
#include "uninstall/uninstall_context.h"
#include "uninstall/uninstall_log.h"

namespace tarv {
namespace {

using tarvpack::test::Workspace;
using test::FileExists;
using test::FolderOfThisProgram;
using test::MakeLink;
using test::ReadBytes;
using test::RemoveLink;
using test::TempDir;
using test::WriteBytes;

// Both prefixes end in a backslash so that a key name can be appended directly. The list entry
// carries the version and the product key does not: "Every Kind" gives "...\\Uninstall\\Every Kind
// 1.0" here, but "...\\TarvInstall\\Every Kind" for the other.
const char kUninstallList[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char kProducts[] = "SOFTWARE\\TarvSoft\\TarvInstall\\";

// Wine maps the Unix root to drive Z: by default, so an absolute source folder such as /src/tarv
// with "tools/a.lng" becomes "Z:\src\tarv\tools\a.lng". The slashes are turned last, over the
// whole path.
std::string SourceFile(const std::string& relative) {
    std::string path = std::string("Z:") + TARV_SOURCE_DIR + "/" + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The tail is joined to the variable's name before the expansion, so it has to bring its own
// leading backslash.
std::string Folder(FolderVariable variable, const std::string& tail = "") {
    return ExpandFolderVariable(FolderVariableName(variable) + BoundString(tail), "C:\\").Bytes();
}

// Any failure to open counts as absent, not only a missing key. The key is opened for reading and
// closed again at once, so the check leaves no handle that could disturb a later deletion.
bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The value as text (a number in decimal), or "<none>".
std::string Value(HKEY root, const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<none>";
    BYTE data[2048] = {};
    DWORD size = sizeof data - 2;
    DWORD type = 0;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return "<none>";
    // Only a DWORD is converted. Other types are taken as text up to the first zero byte, so this
    // helper suits strings and numbers but not binary data.
    if (type == REG_DWORD) return std::to_string(*reinterpret_cast<DWORD*>(data));
    return reinterpret_cast<char*>(data);
}

// An existing key is opened rather than replaced, so this serves both to create a key and to edit
// one value among others. The ASSERT leaves only this helper; a caller that wants to stop as well
// has to check for the failure itself.
void PutValue(HKEY root, const std::string& path, const char* name, const std::string& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size counts the terminating zero, as REG_SZ data should.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// The restart's moves as one text: each path followed by "|" (a removal: "source||").
std::string PendingRenames() {
    std::string text;
    for (const auto& move : test::PendingMoves()) text += move.first + "|" + move.second + "|";
    return text;
}

// Files of the names the product has, in another folder: what a link would lead the removal to.
void WriteVictims(const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        for (std::size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1))
            CreateDirectoryA((folder + "\\" + name.substr(0, at)).c_str(), nullptr);
        WriteBytes(folder + "\\" + name, "not the product's");
    }
}

void ExpectVictims(const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        EXPECT_EQ(ReadBytes(folder + "\\" + name), "not the product's") << name;
}

// The install worker's stand-in for the progress page: asks nothing, answers No.
class QuietUi : public WorkerUi {
public:
    void SetInstallStatus(const BoundString&) override {}
    void SetInstallProgress(int) override {}
    bool AskWriteError(const BoundString&, const BoundString&) override { return false; }
    bool AskCancel(const BoundString&, const BoundString&) override { return false; }
    BoundString AskForVolume(const BoundString&, int) override { return ""; }
    // The result starts as false, so an installation that never reports its end counts as failed.
    // It is read only after the worker has been waited for.
    void EndInstall(bool success) override { succeeded = success; }
    bool succeeded = false;
};

// A product with every kind of thing a setup installs.
struct Product {
    // The name goes into the install path, the registry keys, the log's file name and the
    // shortcuts. The version is fixed at 1.0 in Description(), and the helpers and tests spell out
    // the same " 1.0", so they have to change together.
    std::string name = "Every Kind";
    std::string group = "Every Kind";  // program group; empty: none
    // Our test component registers one key of its own: only one product at a time may have it.
    bool component = true;
    // Appended unchanged to the end of the description, so it has to start with its own section
    // header and end its last line.
    std::string extraSections;
};

// Shared ground for the tests: SetUp() writes the packer's inputs into w_, Install() packs and
// installs from them, Uninstall() runs the removal, and the Expect helpers look at files and
// registry afterwards. Install folders and run logs lie below temp_, but the registry, the Windows
// folder and the Start menu belong to the whole Wine prefix, so whatever a test leaves there is
// visible to the next one.
class UninstallerTest : public ::testing::Test {
protected:
    void SetUp() override {
        w_.Write("lang.lng", ReadBytes(SourceFile("tools/tarvpack/lang/default.lng")));
        w_.Write("app/readme.txt", "read me\r\n");
        w_.Write("app/bin/tool.dat", tarvpack::test::RandomBytes(5000, 3));
        w_.Write("app/bin/deep/er/notes.txt", tarvpack::test::TextBytes(3000, 4));
        w_.Write("app/archive.zip", tarvpack::test::TextBytes(2000, 5));
        // A file of zero length in a folder of its own, as opposed to the Logs folder of the
        // description, which is installed with nothing in it.
        w_.Write("app/empty-not/.keep", "");
        w_.Write("font/TarvTestMono.ttf", ReadBytes(SourceFile("examples/sample/fonts/DejaVuSansMono.ttf")));
        // The component has to lie beside the test program. Its real bytes are needed because the
        // installation registers it with Regsvr32.
        w_.Write("component/ctl.dll", ReadBytes(FolderOfThisProgram() + "\\tarv_test_component.dll"));
        // Only a placeholder to be copied and removed again: the tests call RunUninstaller() in
        // this process and never start this file.
        w_.Write("uninstaller/Tarv-UnInstall.exe", "MZ the shared uninstaller");
        // A registry script writes its values outside the description's own [Registry] entries.
        // The key has no product name in it, so all test products write the same one. Backslashes
        // are doubled once for C++ and once for the script, which makes the stored value C:\Data.
        w_.Write("settings.reg",
                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TarvUninstallTest\\Script]\r\n\"FromScript\"=\"yes\"\r\n"
                 "\"Path\"=\"C:\\\\Data\"\r\n");
    }

    // Only registry keys are cleared here. Each call takes the key with everything below it, and
    // the result is ignored because after a complete removal the keys are already gone.
    void TearDown() override {
        // A test that failed half-way must not leave the next one a registered product.
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft");
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvUninstallTest");
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarvUninstallTest");
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\TarvComponentTest");
    }

    std::string Description(const Product& p) const {
        // An empty group drops both the ProgramGroup line and the whole [Shortcut] section, and
        // component = false drops both the DLL and its [Components] entry, so neither section
        // refers to something the product lacks. The two HKLM entries and the HKCU one end in the
        // product's name, which keeps two products apart.
        return "[Product]\nName = " + p.name +
               "\nVersion = 1.0\nCompany = TarvSoft\nInstallPath = [Program Files]\\" + p.name + "\n" +
               (p.group.empty() ? "" : "ProgramGroup = " + p.group + "\n") +
               "\n[Setup]\nLanguageFile = lang.lng\nUninstaller = uninstaller/Tarv-UnInstall.exe\n"
               "\n[Files]\nFolder = app -> [InstallDir]\n"
               "EmptyFolder = [InstallDir]\\Logs\n"
               "File = font/TarvTestMono.ttf -> [Windows Directory]\\Fonts\\TarvTestMono.ttf\n" +
               (p.component ? "File = component/ctl.dll -> [InstallDir]\\bin\\ctl.dll\n" : "") +
               "File = settings.reg -> [InstallDir]\\settings.reg, registry\n" +
               (p.group.empty() ? ""
                                : "\n[Shortcut]\nName = " + p.name +
                                      " Tool\nTarget = [InstallDir]\\bin\\tool.dat\n"
                                      "Desktop = yes\nStartup = yes\n") +
               "\n[Registry]\nKey = \\SOFTWARE\\TarvUninstallTest\\" + p.name +
               "\nName = Text\nValue = hello\n"
               "\n[Registry]\nKey = \\SOFTWARE\\TarvUninstallTest\\" +
               p.name +
               "\nName = Count\nValue = 42\nType = number\n"
               "\n[Registry]\nRoot = HKCU\nKey = \\Software\\TarvUninstallTest\\" +
               p.name +
               "\\Empty\nKeyOnly = yes\n"
               "\n[Fonts]\nFont = [Windows Directory]\\Fonts\\TarvTestMono.ttf\n" +
               (p.component ? "\n[Components]\nComponent = [InstallDir]\\bin\\ctl.dll\n" : "") +
               p.extraSections;
    }

    // Packs and installs the product into `folder` (a new folder below the test's temp folder).
    void Install(const Product& p, const std::string& folder) {
        // A fatal assertion returns only from the function it stands in. This wrapper passes the
        // stop on, and the tests wrap Install() in the same way, or they would go on with a
        // half-installed product.
        ASSERT_NO_FATAL_FAILURE(InstallDescription(Description(p), p.group, folder));
        // The log is demanded here, so a product that gets none has to be installed through
        // InstallDescription() directly.
        ASSERT_TRUE(FileExists(LogOf(p, folder)));
    }

    // Packs `description` and installs it into `folder` with the program group `group`, as the
    // setup does once the wizard has reached its progress page.
    void InstallDescription(const std::string& description, const std::string& group,
                            const std::string& folder) {
        // The same file is overwritten for each product. That is enough for two products in one
        // test, since each is packed and installed before the next description is written.
        w_.Write("desc.ini", description);
        const auto packed = w_.Build();
        ASSERT_EQ(packed.code, 0) << packed.err;
        // 0x409 is the Windows language ID for US English; ExpectSharedFiles() looks for a
        // language file named 409.ini.
        SetupSession session(0x409);
        session.installFolder = folder.c_str();
        ASSERT_TRUE(LoadSetupData(session, w_.Path("out/Setup.exe").string().c_str()));
        session.programFolder = group.c_str();
        QuietUi ui;
        // Waiting is essential: the worker reports to `ui`, a local object, which has to outlive
        // it, and `succeeded` means nothing before the end.
        StartInstallWorker(session, ui, DefaultInstallSteps()).Wait();
        // Done ahead of the assertion, so that a failed installation has its temporary files
        // removed too.
        CleanUpTempFiles(session);
        ASSERT_TRUE(ui.succeeded);
    }

    // The log lies in the install folder itself, for example "...\First\TarvInstall Every Kind
    // 1.0.xml" for the default product in a folder "First". Its path is all the uninstaller is
    // given, so the product's folder follows from where the log lies.
    static std::string LogOf(const Product& p, const std::string& folder) {
        return folder + "\\TarvInstall " + p.name + " 1.0.xml";
    }

    // The uninstaller's pass, silent, with its log in the test's folder; returns the exit code.
    int Uninstall(const std::string& log, const std::string& more = "") {
        // Kept in a member so that RunLogText() can show the log of the latest run in failure
        // messages.
        runLog_ = temp_.File("uninstall.log");
        UninstallerParts parts;
        // Counts instead of restarting, so that no run can take the machine down and a test can
        // check that none was asked for.
        parts.restart = [this] { ++restarts_; };
        // The log's path comes last and without quotes although it contains spaces, so it has to
        // be taken as the rest of the line. `more` needs a trailing blank, or it would run into
        // /LOG.
        return RunUninstaller(("/S " + more + "/LOG=" + runLog_ + " " + log).c_str(), parts);
    }

    std::string RunLogText() const { return ReadBytes(runLog_); }

    // What the full product leaves in `folder`, besides the files below it.
    void ExpectInstalled(const Product& p, const std::string& folder) {
        // The deepest file stands for the whole copied tree: it can exist only if every folder
        // above it was made.
        EXPECT_TRUE(FileExists(folder + "\\bin\\deep\\er\\notes.txt"));
        // Written with Type = number, so this also shows that it arrived as a number, which
        // Value() turns into the text "42".
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvUninstallTest\\" + p.name, "Count"), "42");
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvUninstallTest\\Script", "FromScript"), "yes");
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\TarvUninstallTest\\" + p.name + "\\Empty"));
        // The key is written by the component's own registration code, not by an entry in the
        // description. A product without the component must not be checked for it, since another
        // one may have left the key there.
        if (p.component) {
            EXPECT_NE(Value(HKEY_CURRENT_USER, "Software\\TarvComponentTest", "Registered"), "<none>");
        }
        EXPECT_TRUE(FileExists(Folder(FolderVariable::kWindowsDirectory, "\\Fonts\\TarvTestMono.ttf")));
        EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kUninstallList + p.name + " 1.0", "DisplayName"),
                  p.name + " 1.0");
    }

    // Suits only the last product left. Under HKCU the common parent key has to be gone as well,
    // which also proves that emptied parents are removed, and the font and the component key are
    // shared between products. While another product is installed, the tests check single items
    // instead.
    void ExpectGone(const Product& p, const std::string& folder) {
        EXPECT_FALSE(FileExists(folder)) << folder;
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvUninstallTest\\" + p.name));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\TarvUninstallTest"));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\TarvComponentTest"));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + p.name + " 1.0"));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProducts + p.name));
        EXPECT_FALSE(FileExists(Folder(FolderVariable::kWindowsDirectory, "\\Fonts\\TarvTestMono.ttf")));
        // Without a group the description has no [Shortcut] section, and the Start menu path would
        // shrink to the Start menu itself, which has to exist.
        if (!p.group.empty()) {
            EXPECT_FALSE(FileExists(Folder(FolderVariable::kStartMenu, "\\" + p.group)));
            // The link is named after the shortcut's Name line, "<product> Tool".
            EXPECT_FALSE(FileExists(Folder(FolderVariable::kDesktopDirectory, "\\" + p.name + " Tool.Lnk")));
            EXPECT_FALSE(FileExists(Folder(FolderVariable::kStartup, "\\" + p.name + " Tool.Lnk")));
        }
    }

    // The uninstaller program, the language file and the company key live and die together:
    // present as long as one product remains, gone with the last. One flag therefore covers all
    // three.
    void ExpectSharedFiles(bool present) {
        EXPECT_EQ(FileExists(Folder(FolderVariable::kWindowsDirectory, "\\Tarv-UnInstall.exe")), present);
        EXPECT_EQ(FileExists(Folder(FolderVariable::kSystemDirectory, "\\TarvInstall\\409.ini")), present);
        EXPECT_EQ(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvSoft"), present);
    }

    // Gives only a path; the folder itself comes into being with the installation.
    std::string NewFolder(const std::string& name) { return temp_.File(name); }

    Workspace w_;
    TempDir temp_;
    std::string runLog_;
    int restarts_ = 0;
};

// The plain case with every kind of item. As it is the only product, the shared files have to go
// with it.
TEST_F(UninstallerTest, RemovesEverythingTheInstallationLeft) {
    const Product p;
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    ExpectInstalled(p, folder);
    // A file of the product made read-only since goes all the same.
    SetFileAttributesA((folder + "\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    EXPECT_EQ(Uninstall(LogOf(p, folder)), kExitSuccess) << RunLogText();
    ExpectGone(p, folder);
    // No other product is left to need them.
    ExpectSharedFiles(false);
    const std::string log = RunLogText();
    EXPECT_EQ(log.compare(0, 3, "\xEF\xBB\xBF"), 0) << "UTF-8 with a byte order mark";
    // The missing key alone would not show how it went; this line ties it to unregistering this
    // very file.
    EXPECT_NE(log.find("removed registration of " + folder + "\\bin\\ctl.dll"), std::string::npos) << log;
    EXPECT_EQ(restarts_, 0);
}

// User data is placed at three depths, so that keeping folders is tested at the top, in the middle
// and in a folder that was installed empty.
TEST_F(UninstallerTest, KeepsWhatTheUserAddedWithItsFolders) {
    const Product p;
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    // Lies directly in the install folder, so that folder has to survive.
    WriteBytes(folder + "\\my notes.txt", "mine");
    // Keeps bin and bin\deep alive, but not bin\deep\er below them.
    WriteBytes(folder + "\\bin\\deep\\mine.cfg", "mine too");
    // An empty folder of the user's counts as content too and has to hold Logs in place.
    CreateDirectoryA((folder + "\\Logs\\2026").c_str(), nullptr);

    EXPECT_EQ(Uninstall(LogOf(p, folder)), kExitSuccess) << RunLogText();
    EXPECT_EQ(ReadBytes(folder + "\\my notes.txt"), "mine");
    EXPECT_EQ(ReadBytes(folder + "\\bin\\deep\\mine.cfg"), "mine too");
    EXPECT_TRUE(FileExists(folder + "\\Logs\\2026"));
    // The product's own files went, and the folders that held only them.
    EXPECT_FALSE(FileExists(folder + "\\readme.txt"));
    EXPECT_FALSE(FileExists(folder + "\\bin\\tool.dat"));
    // Held only notes.txt, so it goes although its parent stays.
    EXPECT_FALSE(FileExists(folder + "\\bin\\deep\\er"));
    // The log and the list entry go even though the folder remains: keeping the user's files still
    // counts as a complete uninstallation.
    EXPECT_FALSE(FileExists(LogOf(p, folder)));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + p.name + " 1.0"));
    // The text is cut off after "it holds", so what the message goes on to say is left open.
    EXPECT_NE(RunLogText().find("kept folder " + folder + " (it holds"), std::string::npos) << RunLogText();
}

TEST_F(UninstallerTest, AFileInUseIsMovedAsideAndGoesAtTheRestart) {
    const Product p;
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    // Loaded as a running program loads it: it can be renamed, not deleted.
    const std::string busy = folder + "\\bin\\ctl.dll";
    struct Loaded {
        HMODULE module;
        ~Loaded() {
            if (module != nullptr) FreeLibrary(module);
        }
    } held{LoadLibraryA(busy.c_str())};
    ASSERT_NE(held.module, nullptr);
    const int code = Uninstall(LogOf(p, folder));

    EXPECT_EQ(code, kExitRestartNeeded) << RunLogText();
    EXPECT_FALSE(FileExists(busy));
    // Its folders went now; so did everything else.
    EXPECT_FALSE(FileExists(folder));
    EXPECT_FALSE(FileExists(LogOf(p, folder)));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + p.name + " 1.0"));
    const std::string text = RunLogText();
    const std::string said =
        "scheduled for the restart: file " + busy + " (in use now: Windows error 5; moved to ";
    const std::size_t at = text.find(said);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string aside = text.substr(at + said.size(), text.find(')', at) - at - said.size());
    EXPECT_EQ(aside.rfind(Folder(FolderVariable::kWindowsDirectory, "\\TarvInstall\\Removed at restart "), 0),
              0u)
        << aside;
    EXPECT_TRUE(FileExists(aside));
    // A link put where its folder was cannot lead the restart's removal there: only the folder of
    // this run's, which only administrators may change, is named.
    const std::string victims = temp_.File("victims");
    CreateDirectoryA(victims.c_str(), nullptr);
    WriteVictims(victims, {"bin\\ctl.dll"});
    ASSERT_NO_FATAL_FAILURE(MakeLink(folder, victims));
    std::string pending = PendingRenames();
    for (char& c : pending) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::string upperFolder = folder;
    for (char& c : upperFolder) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(pending.find(upperFolder), std::string::npos) << pending;
    EXPECT_NE(PendingRenames().find("\\??\\" + aside + "||"), std::string::npos) << PendingRenames();
    EXPECT_NE(PendingRenames().find("\\??\\" + aside.substr(0, aside.rfind('\\')) + "||"), std::string::npos)
        << PendingRenames();
    RemoveLink(folder);
    ExpectVictims(victims, {"bin\\ctl.dll"});
    EXPECT_EQ(restarts_, 0) << "a silent run never restarts";
}

TEST_F(UninstallerTest, AFileThatCannotBeMovedAsideStaysRatherThanGoByItsPath) {
    const Product p;
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    // Held open without delete sharing: neither deleted nor renamed while it is held, and its
    // own path is never scheduled, since a link planted before the restart could redirect it.
    const std::string busy = folder + "\\bin\\tool.dat";
    HANDLE held = CreateFileA(busy.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const int code = Uninstall(LogOf(p, folder));
    CloseHandle(held);

    EXPECT_EQ(code, kExitFailed) << RunLogText();
    EXPECT_TRUE(FileExists(busy));
    EXPECT_EQ(PendingRenames().find(busy), std::string::npos) << PendingRenames();
    EXPECT_FALSE(FileExists(folder + "\\readme.txt"));
    EXPECT_NE(RunLogText().find("could not remove file " + busy +
                                " (in use by a program that lets it be neither "
                                "removed nor moved now"),
              std::string::npos)
        << RunLogText();
}

// ---- Links on the way ---------------------------------------------------------------------------

TEST_F(UninstallerTest, AParentOfTheInstallFolderSwappedForALinkStopsTheRemoval) {
    Product p;
    p.name = "Lab Tool";
    p.group = "";
    p.component = false;
    const std::string folder = "C:\\Games\\Lab Tool";
    CreateDirectoryA("C:\\Games", nullptr);
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    // A user renames C:\Games and puts a link to another folder in its place, where files of the
    // same names wait (and the log, which anybody may read and copy).
    const std::string other = temp_.File("other");
    CreateDirectoryA(other.c_str(), nullptr);
    CreateDirectoryA((other + "\\Lab Tool").c_str(), nullptr);
    const std::vector<std::string> names = {"Lab Tool\\readme.txt", "Lab Tool\\bin\\tool.dat",
                                            "Lab Tool\\bin\\deep\\er\\notes.txt", "Lab Tool\\archive.zip"};
    WriteVictims(other, names);
    ASSERT_TRUE(CopyFileA(LogOf(p, folder).c_str(), LogOf(p, other + "\\Lab Tool").c_str(), FALSE));
    ASSERT_TRUE(MoveFileA("C:\\Games", "C:\\Games moved"));
    ASSERT_NO_FATAL_FAILURE(MakeLink("C:\\Games", other));

    const int code = Uninstall(LogOf(p, folder));
    RemoveLink("C:\\Games");
    EXPECT_EQ(code, kExitLinkFound) << RunLogText();
    ExpectVictims(other, names);
    EXPECT_TRUE(FileExists(LogOf(p, other + "\\Lab Tool")));
    EXPECT_NE(RunLogText().find("stopped: C:\\Games, on the way to C:\\Games\\Lab Tool\\"), std::string::npos)
        << RunLogText();
    // Nothing went after it: the registration stays, and once the folder is back a second run
    // removes the product.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + p.name + " 1.0"));
    ASSERT_TRUE(MoveFileA("C:\\Games moved", "C:\\Games"));
    EXPECT_EQ(Uninstall(LogOf(p, folder)), kExitSuccess) << RunLogText();
    ExpectGone(p, folder);
    RemoveDirectoryA("C:\\Games");
}

// Swaps the product's "bin" for a link to another folder as soon as the removal has passed
// through it once (a file below it is gone): a check made once and remembered would let the
// next file below it go through the link.
class SwappingUi : public SilentRemovalUi {
public:
    SwappingUi(std::string bin, std::string other) : bin_(std::move(bin)), other_(std::move(other)) {}
    bool StopRequested() override {
        if (!swapped && (!FileExists(bin_ + "\\tool.dat") || !FileExists(bin_ + "\\deep\\er\\notes.txt"))) {
            swapped = true;
            EXPECT_TRUE(MoveFileA(bin_.c_str(), (bin_ + " moved").c_str()));
            MakeLink(bin_, other_);
        }
        return false;
    }
    bool swapped = false;

private:
    std::string bin_, other_;
};

TEST_F(UninstallerTest, ASubfolderSwappedForALinkDuringTheRemovalStopsIt) {
    Product p;
    p.group = "";
    p.component = false;
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    const std::string other = temp_.File("other bin");
    CreateDirectoryA(other.c_str(), nullptr);
    const std::vector<std::string> names = {"tool.dat", "deep\\er\\notes.txt"};
    WriteVictims(other, names);
    // The uninstaller's own plan and remover, with a stand-in for the window between items.
    const UninstallLog log = ReadUninstallLog(CanonicalPath(LogOf(p, folder)));
    ASSERT_EQ(log.state, LogState::kReadable) << log.problem.Bytes();
    const BoundString installFolder = ParentFolder(log.path);
    const RemovalPlan plan = MakeRemovalPlan(log, ReadPlanContext(log, installFolder, ProtectedFolders()));
    SwappingUi ui(installFolder.Bytes() + "\\bin", other);
    const UninstallTexts texts;
    UninstallRemover remover(ui, texts, nullptr, installFolder);
    const RemovalOutcome outcome = remover.Run(plan);
    ASSERT_TRUE(ui.swapped);
    RemoveLink(installFolder.Bytes() + "\\bin");
    EXPECT_TRUE(outcome.linkFound);
    EXPECT_EQ(outcome.link, installFolder + "\\bin");
    ExpectVictims(other, names);
    // Nothing after it went: the log and the registration wait for a second run.
    EXPECT_TRUE(FileExists(LogOf(p, folder)));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + p.name + " 1.0"));
}

// Tries once to swap the folder "many" for a link between two of its files, as the swap above does.
class SwappingBetweenFilesUi : public SilentRemovalUi {
public:
    SwappingBetweenFilesUi(std::string many, std::string other)
        : many_(std::move(many)), other_(std::move(other)) {}
    bool StopRequested() override {
        int left = 0;
        for (const char* name : {"\\1.txt", "\\2.txt", "\\3.txt"}) left += FileExists(many_ + name) ? 1 : 0;
        if (!tried && left > 0 && left < 3) {
            tried = true;
            moved = MoveFileA(many_.c_str(), (many_ + " moved").c_str()) != FALSE;
            if (moved) MakeLink(many_, other_);
        }
        return false;
    }
    bool tried = false;
    bool moved = false;

private:
    std::string many_, other_;
};

// The files of one folder go through that folder's handle, held without delete sharing from the
// first of them to the last: between two of them the folder can be neither renamed nor replaced by
// a link, and the removal ends as planned.
TEST_F(UninstallerTest, AFolderIsHeldInPlaceWhileItsFilesGo) {
    Product p;
    p.group = "";
    p.component = false;
    for (const char* name : {"app/many/1.txt", "app/many/2.txt", "app/many/3.txt"}) w_.Write(name, name);
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    const std::string other = temp_.File("other many");
    CreateDirectoryA(other.c_str(), nullptr);
    WriteVictims(other, {"1.txt", "2.txt", "3.txt"});
    const UninstallLog log = ReadUninstallLog(CanonicalPath(LogOf(p, folder)));
    ASSERT_EQ(log.state, LogState::kReadable) << log.problem.Bytes();
    const BoundString installFolder = ParentFolder(log.path);
    const RemovalPlan plan = MakeRemovalPlan(log, ReadPlanContext(log, installFolder, ProtectedFolders()));
    SwappingBetweenFilesUi ui(installFolder.Bytes() + "\\many", other);
    const UninstallTexts texts;
    UninstallRemover remover(ui, texts, nullptr, installFolder);
    const RemovalOutcome outcome = remover.Run(plan);
    if (ui.moved) RemoveLink(installFolder.Bytes() + "\\many");
    ASSERT_TRUE(ui.tried);
    EXPECT_FALSE(ui.moved) << "the folder was renamed while its files were being removed";
    EXPECT_FALSE(outcome.linkFound);
    EXPECT_EQ(outcome.failed, 0);
    ExpectVictims(other, {"1.txt", "2.txt", "3.txt"});
    ExpectGone(p, folder);
}

// Two products whose name and version make the same title: "Foo Bar" 1.0, and "Foo" "Bar 1.0". A
// log changed to name the second reaches only the first one's keys, which its registration names.
TEST_F(UninstallerTest, TheProductsKeysComeFromItsRegistrationNeverFromTheLogsTexts) {
    Product p;
    p.name = "Foo Bar";
    p.group = "";
    p.component = false;
    const std::string folder = NewFolder("Foo Bar");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    const std::string foo = std::string(kProducts) + "Foo";
    PutValue(HKEY_LOCAL_MACHINE, foo, "Path", "C:\\Program Files\\Foo");
    PutValue(HKEY_LOCAL_MACHINE, foo, "Version", "Bar 1.0");
    PutValue(HKEY_LOCAL_MACHINE, foo + "\\Bar 1.0", "ProgramFolder", "");
    PutValue(HKEY_LOCAL_MACHINE, foo + "\\Bar 1.0", "UninstallLogSha256", std::string(64, '0'));
    const std::string logPath = LogOf(p, folder);
    std::string log = ReadBytes(logPath);
    for (const auto& change : {std::make_pair(std::string("<ProjectName>Foo Bar</ProjectName>"),
                                              std::string("<ProjectName>Foo</ProjectName>")),
                               std::make_pair(std::string("<ProductVersion>1.0</ProductVersion>"),
                                              std::string("<ProductVersion>Bar 1.0</ProductVersion>"))}) {
        const std::size_t at = log.find(change.first);
        ASSERT_NE(at, std::string::npos) << change.first;
        log.replace(at, change.first.size(), change.second);
    }
    WriteBytes(logPath, log);

    EXPECT_EQ(Uninstall(logPath), kExitSuccess) << RunLogText();
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, foo, "Path"), "C:\\Program Files\\Foo");
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, foo, "Version"), "Bar 1.0");
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, foo + "\\Bar 1.0", "UninstallLogSha256"), std::string(64, '0'));
    // Its own registration went: the one of its title whose Path is its folder.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kProducts + p.name));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + p.name + " 1.0"));
    EXPECT_FALSE(FileExists(folder));
}

// The lines a changed log adds: each reaches for something outside the product.
std::string WithHostileLines(std::string log, const std::string& victimBeside) {
    // A lambda without a result, because ASSERT_NE returns void and could not be used directly in
    // a function that returns a string. A mark that is not found therefore fails the test and
    // leaves the log as it was.
    const auto insertAfter = [&log](const std::string& mark, const std::string& lines) {
        // The first place in the log that holds the mark is used.
        const std::size_t at = log.find(mark);
        ASSERT_NE(at, std::string::npos) << mark;
        // Goes on to the end of the marked line and past its two characters CR and LF, so the new
        // lines start on a line of their own. That relies on the marked line ending in CRLF.
        log.insert(log.find("\r\n", at) + 2, lines);
    };
    // Four ways out of the product: climbing with "..", a file in the Windows folder, a full path
    // elsewhere on the drive, and a font that the product never installed.
    insertAfter("Type=\"FileList\">",
                "<File>[InstallDir]\\..\\" + victimBeside +
                    ",1,1,A,2004-5-1 3:49:42</File>\r\n"
                    "<File>[Windows Directory]\\tarv-victim.txt,1,1,A,2004-5-1 3:49:42</File>\r\n"
                    "<File>[Absolute Directory]C:\\tarv-victim\\x.txt,1,1,A,2004-5-1 3:49:42</File>\r\n"
                    "<File>[Windows Directory]\\Fonts\\tarv-victim.ttf,1,1,A,2004-5-1 3:49:42</File>\r\n");
    // A folder in the Windows folder that the product did not create.
    insertAfter("Type=\"FolderList\">", "<Folder>[Windows Directory]\\tarv-victim-folder</Folder>\r\n");
    // Two registry items at the head of the registry task: one value in a foreign key, and an item
    // for the key \SOFTWARE as a whole. Both are marked to be deleted, so that mark cannot be what
    // keeps them.
    insertAfter(
        "<Task ID=\"2406\"",
        "<SubTask ID=\"19001\" Type=\"Registry\">\r\n<RegRootKey>HKEY_LOCAL_MACHINE</RegRootKey>\r\n"
        "<RegSubKey>\\SOFTWARE\\TarvUninstallVictim</RegSubKey>\r\n<RegVarName>v</RegVarName>\r\n"
        "<RegVarValue>x</RegVarValue>\r\n<RegDataType>0</RegDataType>\r\n<RegOperType>0</RegOperType>\r\n"
        "<IsOnlyToKey>0</IsOnlyToKey>\r\n<IsToDelete>1</IsToDelete>\r\n</SubTask>\r\n"
        "<SubTask ID=\"19002\" Type=\"Registry\">\r\n<RegRootKey>HKEY_LOCAL_MACHINE</RegRootKey>\r\n"
        "<RegSubKey>\\SOFTWARE</RegSubKey>\r\n<RegVarName></RegVarName>\r\n<RegVarValue></RegVarValue>\r\n"
        "<RegDataType>0</RegDataType>\r\n<RegOperType>0</RegOperType>\r\n<IsOnlyToKey>1</IsOnlyToKey>\r\n"
        "<IsToDelete>1</IsToDelete>\r\n</SubTask>\r\n");
    return log;
}

// The log is altered after the installation. Nothing it names outside the product may be touched,
// while the product's own folder and registration still go.
TEST_F(UninstallerTest, AChangedLogReachesNothingOutsideTheProduct) {
    const Product p;
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    // What the changed log names outside the product, there before the uninstaller runs.
    const std::string beside = temp_.File("victim.txt");
    const std::string inWindows = Folder(FolderVariable::kWindowsDirectory, "\\tarv-victim.txt");
    const std::string fontVictim = Folder(FolderVariable::kWindowsDirectory, "\\Fonts\\tarv-victim.ttf");
    const std::string victimFolder = Folder(FolderVariable::kWindowsDirectory, "\\tarv-victim-folder");
    for (const std::string& file : {beside, inWindows, fontVictim}) WriteBytes(file, "victim");
    CreateDirectoryA("C:\\tarv-victim", nullptr);
    WriteBytes("C:\\tarv-victim\\x.txt", "victim");
    CreateDirectoryA(victimFolder.c_str(), nullptr);
    // Holds exactly the value the inserted item names. Otherwise the value could be kept merely
    // because it differs from the log, and the test would prove nothing.
    PutValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvUninstallVictim", "v", "x");
    const std::string log = LogOf(p, folder);
    // Has to follow the installation, since the point is a log that differs from the one the setup
    // wrote.
    WriteBytes(log, WithHostileLines(ReadBytes(log), "victim.txt"));

    // Items that are refused and kept do not turn the run into a failure.
    EXPECT_EQ(Uninstall(log), kExitSuccess) << RunLogText();
    for (const std::string& file : {beside, inWindows, fontVictim, std::string("C:\\tarv-victim\\x.txt")})
        EXPECT_EQ(ReadBytes(file), "victim") << file;
    EXPECT_TRUE(FileExists(victimFolder));
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvUninstallVictim", "v"), "x");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE"));
    // The product's own folder and registration went; its registry values, fonts and component
    // registration stay, since the log that names them can no longer be trusted.
    EXPECT_FALSE(FileExists(folder));
    // Compare with the unaltered log, where the same product loses its values and font as well.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + p.name + " 1.0"));
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvUninstallTest\\" + p.name, "Count"), "42");
    EXPECT_TRUE(FileExists(Folder(FolderVariable::kWindowsDirectory, "\\Fonts\\TarvTestMono.ttf")));
    const std::string text = RunLogText();
    EXPECT_NE(text.find("the uninstall log has changed since the installation"), std::string::npos) << text;
    // The reasons are checked too, because a victim could also survive by accident, for example if
    // its line was never read.
    EXPECT_NE(text.find("kept " + inWindows + " (outside the product's folder)"), std::string::npos) << text;
    EXPECT_NE(text.find("kept " + folder + "\\..\\victim.txt (not a plain full path)"), std::string::npos)
        << text;
    // Lies outside the keys that TearDown() clears.
    SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvUninstallVictim");
}

// A project whose own entries reach outside the product, installed as it is: its log is the one
// the setup wrote, and still nothing that the system owns goes.
TEST_F(UninstallerTest, SystemKeysAndFilesOutsideTheProductStayEvenForATrustedLog) {
    Product p;
    // Source for the extra [Files] line put in below; SetUp() does not provide it.
    w_.Write("victim.txt", "installed outside");
    // The first entry makes the system's SOFTWARE key look like the product's own. The second
    // writes one value into the system's Run key, where the value has to go and the key has to
    // stay.
    p.extraSections =
        "\n[Registry]\nKey = \\SOFTWARE\nKeyOnly = yes\n"
        "\n[Registry]\nKey = \\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\nName = TarvTest\nValue = "
        "x.exe\n";
    const std::string folder = NewFolder("Every Kind");
    std::string description = Description(p);
    // "[Files]" and its line end are the 8 characters replaced, so the new line becomes the first
    // entry of that section and the rest stays as it was.
    description.replace(description.find("[Files]\n"), 8,
                        "[Files]\nFile = victim.txt -> [Windows Directory]\\tarv-outside.txt\n");
    // Install() would build the description afresh and lose the inserted line, so the altered text
    // is installed directly.
    ASSERT_NO_FATAL_FAILURE(InstallDescription(description, p.group, folder));
    // Without this, the check after the removal would also pass if the value had never been
    // written.
    ASSERT_EQ(Value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "TarvTest"),
              "x.exe");

    EXPECT_EQ(Uninstall(LogOf(p, folder)), kExitSuccess) << RunLogText();
    const std::string outside = Folder(FolderVariable::kWindowsDirectory, "\\tarv-outside.txt");
    EXPECT_EQ(ReadBytes(outside), "installed outside");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"));
    // A value the product wrote into the system's key goes; the key stays.
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "TarvTest"),
              "<none>");
    // Keeping the system's items does not hold back anything that belongs to the product.
    ExpectGone(p, folder);
    const std::string text = RunLogText();
    EXPECT_NE(text.find("kept HKEY_LOCAL_MACHINE\\SOFTWARE (a key the system owns)"), std::string::npos)
        << text;
    EXPECT_NE(text.find("kept " + outside + " (outside the product's folder)"), std::string::npos) << text;
    // Not below the test's folder, so nothing else would remove it.
    DeleteFileA(outside.c_str());
}

// A readable log of a product "Refused 1.0" whose file list names `file` below its folder.
std::string RefusedLog(const std::string& file) {
    // Name and version match the file name "TarvInstall Refused 1.0.xml" used below. The log is
    // meant to be readable, so that a refusal comes from the folder it lies in and not from
    // damage.
    return "<?xml version=\"1.0\" "
           "encoding=\"GB2312\"?>\r\n<InstallProject>\r\n<Version>TarvInstall5.0</Version>\r\n"
           "<Task ID=\"2401\" Type=\"DataSetting\" IsExec=\"0\">\r\n<SubTask ID=\"10001\" "
           "Type=\"GetAllVar\">\r\n"
           "<ProjectName>Refused</ProjectName>\r\n<ProductVersion>1.0</ProductVersion>\r\n</SubTask>\r\n</"
           "Task>\r\n"
           "<Task ID=\"2412\" Type=\"ExtractFiles\" IsExec=\"0\">\r\n<SubTask ID=\"10001\" "
           "Type=\"FileList\">\r\n"
           "<File>[InstallDir]\\" +
           file +
           ",1,1,A,2004-5-1 3:49:42</File>\r\n</SubTask>\r\n</Task>\r\n"
           "</InstallProject>\r\n";
}

// A log placed in a system folder makes that folder look like the install folder. The run has to
// stop before it removes anything, even the log.
TEST_F(UninstallerTest, RefusesDriveRootsAndSystemFolders) {
    const std::string folders[] = {
        "C:\\",
        Folder(FolderVariable::kWindowsDirectory),
        Folder(FolderVariable::kSystemDirectory),
        Folder(FolderVariable::kProgramFiles),
        Folder(FolderVariable::kStartMenu),
        // Through "..": the same Windows folder.
        Folder(FolderVariable::kWindowsDirectory, "\\system32\\.."),
    };
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        // "C:\" already ends in a backslash and the other folders do not, so exactly one stands
        // before the file name in either case.
        const std::string base = folder.back() == '\\' ? folder : folder + "\\";
        // Named in the log as a file of the product, so it is what would go if the folder were
        // accepted.
        const std::string victim = base + "tarv-refused.txt";
        WriteBytes(victim, "stays");
        WriteBytes(base + "TarvInstall Refused 1.0.xml", RefusedLog("tarv-refused.txt"));
        // A code of its own, distinct from the one for an unusable log.
        EXPECT_EQ(Uninstall(base + "TarvInstall Refused 1.0.xml"), kExitRefused) << RunLogText();
        EXPECT_EQ(ReadBytes(victim), "stays");
        EXPECT_TRUE(FileExists(base + "TarvInstall Refused 1.0.xml"));
        EXPECT_NE(RunLogText().find("refused: the install folder"), std::string::npos) << RunLogText();
        // These folders are shared by all tests in the prefix, so both files are removed in each
        // round.
        DeleteFileA(victim.c_str());
        DeleteFileA((base + "TarvInstall Refused 1.0.xml").c_str());
    }
}

// All rounds use the same installation. That works only because each failed run has to leave it
// whole, which ExpectInstalled() checks every time.
TEST_F(UninstallerTest, AMissingOrDamagedLogRemovesNothing) {
    const Product p;
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    const std::string log = LogOf(p, folder);
    // Kept to make the cut version, here the first half of the bytes, and to restore the log at
    // the end.
    const std::string whole = ReadBytes(log);
    struct {
        const char* what;
        std::string bytes;  // empty: the log is moved away
    } cases[] = {{"missing", ""}, {"cut short", whole.substr(0, whole.size() / 2)}, {"emptied", "\r\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The missing log is renamed and put back within its own round. The other cases simply
        // overwrite the file, so the whole text is written back only after the loop.
        if (c.bytes.empty()) {
            ASSERT_TRUE(MoveFileA(log.c_str(), (log + ".away").c_str()));
        } else {
            WriteBytes(log, c.bytes);
        }
        EXPECT_EQ(Uninstall(log), kExitLogUnusable);
        ExpectInstalled(p, folder);
        EXPECT_NE(RunLogText().find("nothing was removed"), std::string::npos) << RunLogText();
        if (c.bytes.empty()) {
            ASSERT_TRUE(MoveFileA((log + ".away").c_str(), log.c_str()));
        }
    }
    // The log whole again: the product goes.
    WriteBytes(log, whole);
    // Failed runs must not leave anything behind that blocks a later good one.
    EXPECT_EQ(Uninstall(log), kExitSuccess) << RunLogText();
    ExpectGone(p, folder);
}

// Font, uninstaller and language file are used by both products, so the first removal has to leave
// them and the second has to take them.
TEST_F(UninstallerTest, TwoProductsShareTheUninstallerUntilTheLastGoes) {
    Product alpha, beta;
    alpha.name = alpha.group = "Alpha";
    beta.name = beta.group = "Beta";
    // Beta goes without the component, so Alpha's removal can drop the component's single key
    // without taking anything from Beta.
    beta.component = false;
    const std::string alphaFolder = NewFolder("Alpha"), betaFolder = NewFolder("Beta");
    ASSERT_NO_FATAL_FAILURE(Install(alpha, alphaFolder));
    ASSERT_NO_FATAL_FAILURE(Install(beta, betaFolder));

    EXPECT_EQ(Uninstall(LogOf(alpha, alphaFolder)), kExitSuccess) << RunLogText();
    EXPECT_FALSE(FileExists(alphaFolder));
    // The std::string is needed: two character arrays cannot be joined with +.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + std::string("Alpha 1.0")));
    // Beta, its font (Alpha had it too) and the shared files are all there, and Beta goes too.
    ExpectInstalled(beta, betaFolder);
    // Alpha is gone, but Beta still needs them.
    ExpectSharedFiles(true);
    EXPECT_NE(RunLogText().find("another installed product has it too"), std::string::npos) << RunLogText();

    EXPECT_EQ(Uninstall(LogOf(beta, betaFolder)), kExitSuccess) << RunLogText();
    ExpectGone(beta, betaFolder);
    ExpectSharedFiles(false);
}

// Both installations have the same name and version, so they share one product key and one list
// entry, and only the folder tells them apart. The older one is removed first, while those keys
// already belong to the newer.
TEST_F(UninstallerTest, TheSameProductInstalledTwiceGoesOneFolderAtATime) {
    const Product p;
    const std::string first = NewFolder("First"), second = NewFolder("Second");
    ASSERT_NO_FATAL_FAILURE(Install(p, first));
    ASSERT_NO_FATAL_FAILURE(Install(p, second));
    // The later installation has taken over the product key; the test rests on that.
    ASSERT_EQ(Value(HKEY_LOCAL_MACHINE, kProducts + p.name, "Path"), second);

    EXPECT_EQ(Uninstall(LogOf(p, first)), kExitSuccess) << RunLogText();
    EXPECT_FALSE(FileExists(first));
    // The second installation keeps its key, its entry, its registry values, font and component.
    ExpectInstalled(p, second);
    // Still the second folder: removing the first must neither delete nor redirect the shared key.
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, kProducts + p.name, "Path"), second);

    EXPECT_EQ(Uninstall(LogOf(p, second)), kExitSuccess) << RunLogText();
    ExpectGone(p, second);
    ExpectSharedFiles(false);
}

// What changed after the installation is treated by kind: an edited value is kept, and an altered
// component is not run to unregister itself.
TEST_F(UninstallerTest, ChangedValuesAndComponentFilesStay) {
    const Product p;
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    const std::string key = "SOFTWARE\\TarvUninstallTest\\" + p.name;
    // The installation wrote "hello"; the other value, Count, is left alone for comparison.
    PutValue(HKEY_LOCAL_MACHINE, key, "Text", "edited by the user");
    // Replaces the registered DLL with bytes that are no library at all.
    WriteBytes(folder + "\\bin\\ctl.dll", "not the component that was registered");

    EXPECT_EQ(Uninstall(LogOf(p, folder)), kExitSuccess) << RunLogText();
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, key, "Text"), "edited by the user");
    // Values are judged one by one: the untouched neighbour goes although the key has to stay for
    // Text.
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, key, "Count"), "<none>");
    // Its code never ran: the registration stays, the file itself goes with the product's files.
    EXPECT_NE(Value(HKEY_CURRENT_USER, "Software\\TarvComponentTest", "Registered"), "<none>");
    EXPECT_FALSE(FileExists(folder + "\\bin\\ctl.dll"));
    const std::string text = RunLogText();
    EXPECT_NE(text.find("it no longer holds what the installation wrote"), std::string::npos) << text;
    EXPECT_NE(text.find("the file has changed since the installation"), std::string::npos) << text;
}

// The value lies in a key of its own, Settings, so that keeping it cannot be confused with the
// product's key, which has to go.
TEST_F(UninstallerTest, ValuesTheProjectKeepsStay) {
    Product p;
    p.extraSections =
        "\n[Registry]\nKey = \\SOFTWARE\\TarvUninstallTest\\Settings\nName = Kept\nValue = 1\n"
        "DeleteOnUninstall = no\n";
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    EXPECT_EQ(Uninstall(LogOf(p, folder)), kExitSuccess) << RunLogText();
    EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvUninstallTest\\Settings", "Kept"), "1");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\TarvUninstallTest\\" + p.name));
    EXPECT_NE(RunLogText().find("the project keeps it on uninstall"), std::string::npos) << RunLogText();
}

// Turns the list entry off and the shortcut on. The log still has to be written, or Install()
// would already fail.
TEST_F(UninstallerTest, WithoutAnEntryTheUninstallShortcutServes) {
    Product p;
    p.extraSections = "\n[Uninstall]\nListEntry = no\nShortcut = yes\n";
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    // Named from product and version, inside the program group.
    const std::string link = Folder(FolderVariable::kStartMenu, "\\Every Kind\\Uninstall Every Kind 1.0.Lnk");
    ASSERT_TRUE(FileExists(link));
    // Makes sure the option took effect; otherwise ExpectGone() would be testing the usual case
    // again.
    ASSERT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + p.name + " 1.0"));
    EXPECT_EQ(Uninstall(LogOf(p, folder)), kExitSuccess) << RunLogText();
    EXPECT_FALSE(FileExists(link));
    ExpectGone(p, folder);
}

// A project without uninstall options gets no log and no entry: there is nothing the uninstaller
// could go by, so it removes nothing.
TEST_F(UninstallerTest, WithoutUninstallOptionsThereIsNoLogToGoBy) {
    Product p;
    p.name = "No Options";
    // Nothing of this product will be uninstalled, so it does without shortcuts, which would stay
    // behind in the Start menu and on the desktop.
    p.group = "";
    p.component = false;
    p.extraSections = "\n[Uninstall]\nListEntry = no\nShortcut = no\n";
    const std::string folder = NewFolder("No Options");
    // Install() insists on a log, and here none may appear.
    ASSERT_NO_FATAL_FAILURE(InstallDescription(Description(p), p.group, folder));
    ASSERT_FALSE(FileExists(LogOf(p, folder)));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + p.name + " 1.0"));

    // The path is the one the log would have had, so this is the same case as a log that was
    // deleted.
    EXPECT_EQ(Uninstall(LogOf(p, folder)), kExitLogUnusable);
    EXPECT_TRUE(FileExists(folder + "\\bin\\deep\\er\\notes.txt"));
    EXPECT_NE(RunLogText().find("the uninstall log is missing"), std::string::npos) << RunLogText();
    // Cleaned up by hand, as its author left it to be (the rest goes with the test's folder and
    // the fixture's registry cleanup).
    DeleteFileA(Folder(FolderVariable::kWindowsDirectory, "\\Fonts\\TarvTestMono.ttf").c_str());
    DeleteFileA(Folder(FolderVariable::kWindowsDirectory, "\\Tarv-UnInstall.exe").c_str());
}

// Answers "stop" when asked for the `stopAt`-th time.
class StoppingUi : public RemovalUi {
public:
    explicit StoppingUi(int stopAt) : stopAt_(stopAt) {}
    void SetStatus(const BoundString&) override {}
    void SetProgress(int) override {}
    // Counts first, then compares: with stopAt = 8 the first seven questions get no, the eighth
    // yes and later ones no again. The caller therefore has to act on the first yes.
    bool StopRequested() override { return ++asked_ == stopAt_; }
    bool AskRemoveSharedFile(const BoundString&) override { return false; }

private:
    int stopAt_;
    int asked_ = 0;
};

TEST_F(UninstallerTest, StoppedBetweenItemsASecondRunFinishes) {
    const Product p;
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    const std::string logPath = LogOf(p, folder);
    const UninstallLog log = ReadUninstallLog(CanonicalPath(logPath.c_str()));
    ASSERT_EQ(log.state, LogState::kReadable);
    const PlanContext context = ReadPlanContext(log, ParentFolder(log.path), ProtectedFolders());
    ASSERT_TRUE(context.trusted);
    UninstallTexts texts;
    RunLog runLog;
    StoppingUi ui(8);
    UninstallRemover remover(ui, texts, &runLog, ParentFolder(log.path));
    const RemovalOutcome outcome = remover.Run(MakeRemovalPlan(log, context));
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.removed + outcome.absent, 7);
    // What a second run needs is still there: the log and the entry.
    EXPECT_TRUE(FileExists(logPath));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallList + p.name + " 1.0"));

    EXPECT_EQ(Uninstall(logPath), kExitSuccess) << RunLogText();
    ExpectGone(p, folder);
}

TEST_F(UninstallerTest, TheRunLogIsUtf8WithTheSystemsMessages) {
    const std::string path = temp_.File("run.log");
    {
        // The inner block closes the log before it is read back, so that nothing is still held in
        // a buffer.
        RunLog log;
        ASSERT_TRUE(log.Open(path.c_str()));
        log.Line("removed file C:\\x.txt");
        log.Failure("could not remove file C:\\y.txt", ERROR_ACCESS_DENIED);
    }
    const std::string text = ReadBytes(path);
    EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
    // The leading blank and the line end show that the text is the last part of a line and is
    // followed by CRLF.
    EXPECT_NE(text.find(" removed file C:\\x.txt\r\n"), std::string::npos) << text;
    // The text searched for is 50 characters long, so a closing bracket more than 60 characters on
    // means a system message of more than 10 characters, not empty brackets.
    const std::size_t failure = text.find(" could not remove file C:\\y.txt: Windows error 5 (");
    ASSERT_NE(failure, std::string::npos) << text;
    // The system's message for the error, then the line's end.
    EXPECT_GT(text.find(")\r\n", failure), failure + 60) << text;
    // Opening fails because the folder does not exist and is not created. Writing afterwards has
    // to do nothing, so that a bad log path cannot stop a run.
    RunLog closed;
    EXPECT_FALSE(closed.Open(temp_.File("no-such-folder\\run.log").c_str()));
    closed.Line("nothing happens");
}

TEST_F(UninstallerTest, CommandLines) {
    UninstallerParts parts;
    struct {
        const char* line;
        int code;
    } cases[] = {
        {"/S /X C:\\App\\TarvInstall App 1.0.xml", kExitBadOption},
        {"/S", kExitBadOption},
        {"/S /?", kExitSuccess},
        {"/S C:\\Nowhere\\TarvInstall App 1.0.xml", kExitLogUnusable},
        {"/S \"C:\\Nowhere\\TarvInstall App 1.0.xml\" more", kExitBadOption},
        // Only a folder below the journal root: an elevated program acts on no folder a user names.
        {"/S /TRANSACTION=C:\\Nowhere", kExitBadOption},
        {"/S \"/TRANSACTION=C:\\windows\\TarvInstall\\Journal\\..\\..\\..\\Nowhere\"", kExitBadOption},
        {"/S /TRANSACTION=C:\\windows\\TarvInstall\\Journal\\0000000000000000", kExitLogUnusable},
    };
    for (const auto& c : cases) EXPECT_EQ(RunUninstaller(c.line, parts), c.code) << c.line;
}

TEST_F(UninstallerTest, OneUninstallerPerLog) {
    const Product p;
    const std::string folder = NewFolder("Every Kind");
    ASSERT_NO_FATAL_FAILURE(Install(p, folder));
    const std::string log = LogOf(p, folder);
    {
        // Held as another uninstaller of the log holds it.
        const ProgramLock other(UninstallerMutexName(CanonicalPath(log.c_str())), nullptr);
        ASSERT_TRUE(other.Alone());
        EXPECT_EQ(Uninstall(log), kExitAlreadyRunning);
    }
    ExpectInstalled(p, folder);
    EXPECT_EQ(Uninstall(log), kExitSuccess) << RunLogText();
}

}  // namespace
}  // namespace tarv
