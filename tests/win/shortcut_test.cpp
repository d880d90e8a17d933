// Shortcuts written through the shell link object under Wine and read back through it: the three
// locations, every property of a link, and the shortcut step's walk of the shortcut task with its
// carried values. Each test works in the throw-away prefix of its run.
#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shortcuts.h"
#include "paths/folder_variables.h"
#include "project/install_project.h"
#include "project/project_ids.h"
#include "shell_link_test_support.h"

namespace tarv {

// GoogleTest finds this through the argument's namespace, so it has to stand in tarv and outside
// the unnamed namespace. The quotes make an empty text visible in a failure message.
void PrintTo(const BoundString& text, std::ostream* os) { *os << '"' << text.Bytes() << '"'; }

namespace {

// The blanks in the name make every target below it a path with blanks, which the links have to
// give back whole.
const char kInstall[] = "C:\\Tarv Shortcut App";

// True for a folder as well as for a file.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Starts at 3 to pass over the drive root, so the path must begin like "C:\". Each further
// backslash and the end of the text mark a folder to create: "C:\Tarv Shortcut App\Bin" is cut at
// 20 and at 24 characters. A folder that already exists makes CreateDirectoryA fail, which does no
// harm, so its result is not looked at.
void MakeFolder(const std::string& path) {
    for (std::size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    }
}

// An empty file is enough, since the tests only point links at it and do not start it. A failed
// assertion leaves Touch alone and not the test that called it.
void Touch(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

// Uses kInstall as the install folder whatever a test puts into its own FolderContext.
std::string Expand(const std::string& path) { return ExpandFolderVariable(path.c_str(), kInstall).Bytes(); }

using test::ReadShellLink;
using Link = test::ShellLink;

// All tests share the same real folders of the prefix. SetUp makes them and TearDown removes the
// links, because a link left by one test could satisfy or spoil an Exists check in another.
class ShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders_.install_folder = kInstall;
        group_ = Expand("[Start Menu]\\Tarv Group");
        desktop_ = Expand("[Desktop Directory]");
        startup_ = Expand("[Startup]");
        for (const std::string& folder : {std::string(kInstall), group_, desktop_, startup_}) {
            // An empty text means that the variable could not be expanded; going on would place
            // links and look for them at meaningless paths.
            ASSERT_FALSE(folder.empty());
            MakeFolder(folder);
        }
        // The program folder value carries its closing backslash, whereas group_ has none, so
        // InGroup adds its own. An empty value stands for having no group at all.
        folders_.program_folder = (group_ + "\\").c_str();
        target_ = std::string(kInstall) + "\\run.exe";
        Touch(target_);
    }
    void TearDown() override {
        for (const std::string& folder : {group_, desktop_, startup_}) {
            WIN32_FIND_DATAA data;
            const std::string pattern = folder + "\\*.Lnk";
            HANDLE find = FindFirstFileA(pattern.c_str(), &data);
            // An invalid handle here means that the folder holds no links. It must not reach
            // FindClose, so the next folder is taken.
            if (find == INVALID_HANDLE_VALUE) continue;
            do {
                // cFileName is the bare name, so the folder has to be put in front again.
                DeleteFileA((folder + "\\" + data.cFileName).c_str());
            } while (FindNextFileA(find, &data));
            FindClose(find);
        }
    }
    // The ending is added here because ShortcutLinkPath returns the path without it.
    std::string InGroup(const std::string& name) const { return group_ + "\\" + name + ".Lnk"; }
    std::string OnDesktop(const std::string& name) const { return desktop_ + "\\" + name + ".Lnk"; }
    std::string InStartup(const std::string& name) const { return startup_ + "\\" + name + ".Lnk"; }

    FolderContext folders_;
    std::string group_, desktop_, startup_, target_;
};

// The folder is the text before the last backslash, and a name without one gives an empty folder.
// "D:\run.exe" is the exception: cutting there would leave "D:", which Windows takes as the
// current folder on that drive and not as its root.
TEST(ShortcutWorkingFolderTest, FolderOfTheTarget) {
    const struct {
        const char* target;
        const char* folder;
    } cases[] = {
        {"D:\\App\\run.exe", "D:\\App"},
        {"D:\\run.exe", "D:\\"},  // a drive root keeps its backslash
        {"D:\\App\\Bin\\run.exe", "D:\\App\\Bin"},
        {"run.exe", ""},
        {"\\\\srv\\share\\run.exe", "\\\\srv\\share"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortcutWorkingFolder(c.target), BoundString(c.folder)) << c.target;
}

TEST_F(ShortcutTest, EachLocationHoldsEveryProperty) {
    // No app.ico is created: the link only stores the path and the index.
    const std::string icon = std::string(kInstall) + "\\app.ico";
    const struct {
        FolderVariable location;
        std::string file;
    } cases[] = {
        {FolderVariable::kStartMenu, InGroup("Tarv App")},
        {FolderVariable::kDesktopDirectory, OnDesktop("Tarv App")},
        {FolderVariable::kStartup, InStartup("Tarv App")},
    };
    for (const auto& c : cases) {
        CreateShortcut("Tarv App", target_.c_str(), "/quiet -x", icon.c_str(), c.location, folders_);
        const Link link = ReadShellLink(c.file);
        ASSERT_TRUE(link.loaded) << c.file;
        EXPECT_EQ(link.path, target_);
        EXPECT_EQ(link.arguments, "/quiet -x");
        // The working folder is not passed to CreateShortcut. It is derived from the target,
        // "C:\Tarv Shortcut App\run.exe" giving "C:\Tarv Shortcut App".
        EXPECT_EQ(link.workingFolder, kInstall);
        EXPECT_EQ(link.description, "Tarv App");
        EXPECT_EQ(link.icon, icon);
        // ShellLink starts this at -1, so 0 proves that the index was read from the link.
        EXPECT_EQ(link.iconIndex, 0);
        // The link format keeps only normal, maximised and minimised; SW_SHOW reads back as normal.
        EXPECT_EQ(link.show, SW_SHOWNORMAL);
    }
}

TEST_F(ShortcutTest, EmptyArgumentsAndIconAreNotSet) {
    CreateShortcut("Plain", target_.c_str(), "", "", FolderVariable::kStartMenu, folders_);
    const Link link = ReadShellLink(InGroup("Plain"));
    // A link that could not be read also has empty strings, so the two checks below mean something
    // only after this one.
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(link.arguments, "");
    EXPECT_EQ(link.icon, "");
}

// Both calls use the same name and location and differ only in the arguments, which therefore tell
// which of the two links is on disk.
TEST_F(ShortcutTest, AnExistingLinkIsReplaced) {
    CreateShortcut("Again", target_.c_str(), "first", "", FolderVariable::kDesktopDirectory, folders_);
    CreateShortcut("Again", target_.c_str(), "second", "", FolderVariable::kDesktopDirectory, folders_);
    EXPECT_EQ(ReadShellLink(OnDesktop("Again")).arguments, "second");
}

TEST_F(ShortcutTest, NothingIsWrittenWhereThereIsNoPlace) {
    // The group without a program folder value, a location that is not one of the three, and a
    // description that cannot be a file name: no file, no report.
    FolderContext no_group = folders_;
    no_group.program_folder = "";
    CreateShortcut("No Group", target_.c_str(), "", "", FolderVariable::kStartMenu, no_group);
    EXPECT_FALSE(Exists(InGroup("No Group")));
    CreateShortcut("Elsewhere", target_.c_str(), "", "", FolderVariable::kWindowsDirectory, folders_);
    // Looks both in the folder the location names and in the group, so neither the literal place
    // nor a fallback to the start menu goes unnoticed.
    EXPECT_FALSE(Exists(Expand("[Windows Directory]\\Elsewhere.Lnk")));
    EXPECT_FALSE(Exists(InGroup("Elsewhere")));
    // Windows does not allow | and ? in a file name, and the description is what the link file is
    // named after.
    CreateShortcut("Bad|Name?", target_.c_str(), "", "", FolderVariable::kStartMenu, folders_);
    EXPECT_FALSE(Exists(InGroup("Bad|Name?")));
}

TEST_F(ShortcutTest, LinkPathsByLocation) {
    EXPECT_EQ(ShortcutLinkPath("X", FolderVariable::kStartMenu, folders_),
              BoundString((group_ + "\\X").c_str()));
    EXPECT_EQ(ShortcutLinkPath("X", FolderVariable::kDesktopDirectory, folders_),
              BoundString((desktop_ + "\\X").c_str()));
    EXPECT_EQ(ShortcutLinkPath("X", FolderVariable::kStartup, folders_),
              BoundString((startup_ + "\\X").c_str()));
    // A location other than the three gives an empty path, which is how a caller can tell that
    // there is no place for the link.
    EXPECT_EQ(ShortcutLinkPath("X", FolderVariable::kInstallDir, folders_), BoundString());
}

// A CreateShortcutMenu sub-task from (code, value) pairs, in the order given.
SubTask ShortcutSubTask(const std::vector<std::pair<FieldCode, const char*>>& fields,
                        SubTaskType type = SubTaskType::kCreateShortcutMenu) {
    SubTask sub_task("1", type);
    // Leaving a code out differs from giving it "": a missing flag keeps the value of an earlier
    // sub-task, while an empty one reads as 0.
    for (const auto& field : fields) sub_task.AddField(Field(field.first, field.second));
    return sub_task;
}

std::vector<std::pair<FieldCode, const char*>> AllEight(const char* description, const char* file,
                                                        const char* folder, const char* parameter,
                                                        const char* icon, const char* group,
                                                        const char* desktop, const char* startup) {
    // Sets every field, so that nothing is carried over from the sub-task before. The last three
    // arguments are the flags for group, desktop and startup, in that order.
    return {{FieldCode::kDescription, description}, {FieldCode::kFile, file},
            {FieldCode::kFolder, folder},           {FieldCode::kParameter, parameter},
            {FieldCode::kIconFile, icon},           {FieldCode::kIsToFileLinkGroup, group},
            {FieldCode::kIsToDesktop, desktop},     {FieldCode::kIsToStartup, startup}};
}

InstallProject ProjectWith(std::vector<SubTask> sub_tasks) {
    Task task(TaskIdOfIndex(TaskIndex::kShortcuts), TaskType::kDataSetting, false);
    // The order of the sub-tasks is kept, which matters because the step carries values from one
    // to the next.
    for (SubTask& sub_task : sub_tasks) task.AddSubTask(std::move(sub_task));
    InstallProject project;
    project.AddTask(std::move(task));
    return project;
}

TEST_F(ShortcutTest, StepMakesEachSubTasksShortcutsWhereItsFlagsSay) {
    MakeFolder(std::string(kInstall) + "\\Bin");
    Touch(std::string(kInstall) + "\\Bin\\tool.exe");
    // The flags decide the places. "1", "1", "0" gives group and desktop; "0", "0", "2" gives
    // startup only, since any number but 0 counts as set; "yes", " +1", "" reads as 0, 1, 0 and
    // gives the desktop only.
    InstallProject project = ProjectWith({
        ShortcutSubTask(
            AllEight("Both", "run.exe", "[InstallDir]", "-a", "[InstallDir]\\app.ico", "1", "1", "0")),
        ShortcutSubTask(AllEight("Start Me", "tool.exe", "[InstallDir]\\Bin", "", "", "0", "0", "2")),
        // Flags are numbers: blanks and a sign are read, a word is 0.
        ShortcutSubTask(AllEight("Words", "run.exe", "[InstallDir]", "", "", "yes", " +1", "")),
        // Passed over: another type, even with the fields of a shortcut.
        ShortcutSubTask(AllEight("Other Type", "run.exe", "[InstallDir]", "", "", "1", "1", "1"),
                        SubTaskType::kGetValue),
    });
    int checks = 0;
    // The callback is the cancel check: false lets the walk go on, and the step returns true when
    // it was not aborted.
    EXPECT_TRUE(RunShortcutStep(project, folders_, [&] {
        ++checks;
        return false;
    }));
    EXPECT_EQ(checks, 3);  // after each CreateShortcutMenu sub-task only

    const Link group = ReadShellLink(InGroup("Both"));
    ASSERT_TRUE(group.loaded);
    // Folder and File are joined after expansion: "[InstallDir]" and "run.exe" give "C:\Tarv
    // Shortcut App\run.exe".
    EXPECT_EQ(group.path, target_);
    EXPECT_EQ(group.arguments, "-a");
    EXPECT_EQ(group.icon, std::string(kInstall) + "\\app.ico");
    EXPECT_TRUE(ReadShellLink(OnDesktop("Both")).loaded);
    EXPECT_FALSE(Exists(InStartup("Both")));

    const Link startup = ReadShellLink(InStartup("Start Me"));
    ASSERT_TRUE(startup.loaded);
    EXPECT_EQ(startup.path, std::string(kInstall) + "\\Bin\\tool.exe");
    EXPECT_EQ(startup.workingFolder, std::string(kInstall) + "\\Bin");
    // This sub-task has an icon field with an empty value, which replaces the app.ico of the one
    // before it.
    EXPECT_EQ(startup.icon, "");
    EXPECT_FALSE(Exists(InGroup("Start Me")));
    EXPECT_FALSE(Exists(OnDesktop("Start Me")));

    EXPECT_FALSE(Exists(InGroup("Words")));
    EXPECT_TRUE(Exists(OnDesktop("Words")));
    EXPECT_FALSE(Exists(InStartup("Words")));

    for (const std::string& file : {InGroup("Other Type"), OnDesktop("Other Type"), InStartup("Other Type")})
        EXPECT_FALSE(Exists(file)) << file;
}

TEST_F(ShortcutTest, StepCarriesValuesAndActsOnlyWithOwnDescriptionAndFile) {
    MakeFolder(std::string(kInstall) + "\\Sub");
    Touch(std::string(kInstall) + "\\Sub\\two.exe");
    // The group flag and "-p" come from the first sub-task and the desktop flag from the third,
    // which makes no link itself but still passes its values on. The last one therefore gets both
    // links.
    InstallProject project = ProjectWith({
        ShortcutSubTask(AllEight("First", "run.exe", "[InstallDir]", "-p", "", "1", "0", "0")),
        // No Folder: the previous full target path, "\" and this File. Parameter and flags carried.
        ShortcutSubTask({{FieldCode::kDescription, "Carried"}, {FieldCode::kFile, "x.exe"}}),
        // No Description of its own: nothing is made, although File and the flags are there.
        ShortcutSubTask({{FieldCode::kFile, "run.exe"},
                         {FieldCode::kFolder, "[InstallDir]"},
                         {FieldCode::kIsToDesktop, "1"}}),
        // An empty File counts as none.
        ShortcutSubTask({{FieldCode::kDescription, "Empty File"},
                         {FieldCode::kFile, ""},
                         {FieldCode::kFolder, "[InstallDir]"}}),
        // Complete again: the desktop flag set two sub-tasks earlier still holds.
        ShortcutSubTask({{FieldCode::kDescription, "Last"},
                         {FieldCode::kFile, "two.exe"},
                         {FieldCode::kFolder, "[InstallDir]\\Sub"}}),
    });
    EXPECT_TRUE(RunShortcutStep(project, folders_, [] { return false; }));

    EXPECT_TRUE(ReadShellLink(InGroup("First")).loaded);
    const Link carried = ReadShellLink(InGroup("Carried"));
    ASSERT_TRUE(carried.loaded);
    // The previous full target serves as the folder here, so the result is "C:\Tarv Shortcut
    // App\run.exe\x.exe". No such file can exist below run.exe, yet the link is written with that
    // path.
    EXPECT_EQ(carried.path, target_ + "\\x.exe");
    EXPECT_EQ(carried.arguments, "-p");
    EXPECT_FALSE(Exists(OnDesktop("Carried")));  // the desktop flag came later
    EXPECT_FALSE(Exists(InGroup("Empty File")));
    EXPECT_FALSE(Exists(OnDesktop("Empty File")));
    const Link last = ReadShellLink(OnDesktop("Last"));
    ASSERT_TRUE(last.loaded);
    EXPECT_EQ(last.path, std::string(kInstall) + "\\Sub\\two.exe");
    // Carried from the first sub-task across three others, two of which made no link.
    EXPECT_EQ(last.arguments, "-p");
    EXPECT_TRUE(Exists(InGroup("Last")));
}

// Without a program folder the whole step is left out, even for a sub-task that asks only for
// desktop and startup. The count of 0 shows that it ends before the first sub-task, and the result
// is still true because nobody cancelled.
TEST_F(ShortcutTest, StepDoesNothingWithoutProgramFolder) {
    InstallProject project = ProjectWith({
        ShortcutSubTask(AllEight("Desk Only", "run.exe", "[InstallDir]", "", "", "0", "1", "1")),
    });
    FolderContext no_group = folders_;
    no_group.program_folder = "";
    int checks = 0;
    EXPECT_TRUE(RunShortcutStep(project, no_group, [&] {
        ++checks;
        return false;
    }));
    EXPECT_EQ(checks, 0);
    EXPECT_FALSE(Exists(OnDesktop("Desk Only")));
    EXPECT_FALSE(Exists(InStartup("Desk Only")));
}

// The check comes after a sub-task's links are written, so the first link stays on disk and the
// second sub-task is not begun. Only an abort like this makes the step return false.
TEST_F(ShortcutTest, StepStopsWhenCancelAsksToAbort) {
    InstallProject project = ProjectWith({
        ShortcutSubTask(AllEight("One", "run.exe", "[InstallDir]", "", "", "1", "0", "0")),
        ShortcutSubTask(AllEight("Two", "run.exe", "[InstallDir]", "", "", "1", "0", "0")),
    });
    EXPECT_FALSE(RunShortcutStep(project, folders_, [] { return true; }));
    EXPECT_TRUE(Exists(InGroup("One")));
    EXPECT_FALSE(Exists(InGroup("Two")));
}

// A project without the shortcut task is not an error: the step reports success and does not ask
// about cancelling.
TEST_F(ShortcutTest, StepWithoutShortcutTaskDoesNothing) {
    InstallProject project;
    int checks = 0;
    EXPECT_TRUE(RunShortcutStep(project, folders_, [&] {
        ++checks;
        return false;
    }));
    EXPECT_EQ(checks, 0);
}

TEST_F(ShortcutTest, TargetInDriveRootWorksInTheRoot) {
    Touch("C:\\rootrun.exe");
    FolderContext root = folders_;
    // This install folder already ends in a backslash. Joining it with "rootrun.exe" must not
    // double it, and the working folder must keep it, as "C:" alone would not name the root.
    root.install_folder = "C:\\";
    InstallProject project = ProjectWith({
        ShortcutSubTask(AllEight("Root", "rootrun.exe", "[InstallDir]", "", "", "1", "0", "0")),
    });
    EXPECT_TRUE(RunShortcutStep(project, root, [] { return false; }));
    const Link link = ReadShellLink(InGroup("Root"));
    ASSERT_TRUE(link.loaded);
    EXPECT_EQ(link.path, "C:\\rootrun.exe");
    EXPECT_EQ(link.workingFolder, "C:\\");
}

}  // namespace
}  // namespace tarv
