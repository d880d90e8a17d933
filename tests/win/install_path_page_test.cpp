// The install path page inside the real wizard frame of this process, on a setup made by the
// packer, with a drive D: linked into the prefix by the test's ctest entry. A driver thread works
// the page as a user would: chooses drives, picks folders in the tree, expands and collapses them,
// types paths; the test checks what the page shows and where the product is installed.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "text/message_id.h"
#include "wizard_test_support.h"

namespace tarv {
namespace {

namespace robot = tarv::robot;

using tarv::test::FileExists;
using tarv::test::Message;
using tarv::test::WaitFor;

// These ids must match the controls of the wizard's dialogs, since GetDlgItem returns null for an
// id the window lacks. kNext is used with the frame, the others with the page.
constexpr int kNext = 1001;
constexpr int kDescription = 1011;
constexpr int kPathEdit = 1008;
constexpr int kTree = 1003;
constexpr int kDrives = 1006;
constexpr int kRequiredSpace = 1007;

// The install path page once it is shown; nullptr (and a failure) when it does not come.
HWND WaitForPathPage(HWND frame) {
    HWND page = nullptr;
    WaitFor(
        [&] {
            // Fetched again at each poll, because the current page can change or be absent while
            // the wizard starts. The path edit is what tells this page from another.
            page = robot::CurrentPage(frame);
            return page != nullptr && GetDlgItem(page, kPathEdit) != nullptr;
        },
        "the install path page");
    return page;
}

std::string PathText(HWND page) { return robot::Text(GetDlgItem(page, kPathEdit)); }

// Gives only the start of a drop-down entry, up to the space before the free megabytes. The size
// differs between machines and moments, so callers compare this part as a prefix.
std::string DriveEntry(char letter) {
    return Message(MessageId::kChangePathFreeSpaceDesc1) + letter +
           Message(MessageId::kChangePathFreeSpaceDesc2) + " ";
}

std::vector<std::string> ComboEntries(HWND combo) {
    std::vector<std::string> entries;
    const auto count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // CB_GETLBTEXTLEN does not count the terminating zero that CB_GETLBTEXT writes, hence the
        // extra character.
        std::string text(static_cast<std::size_t>(SendMessageA(combo, CB_GETLBTEXTLEN, i, 0)) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        // Cuts the string at the terminator, so that entries compare equal to ordinary strings.
        text.resize(text.find('\0'));
        entries.push_back(text);
    }
    return entries;
}

// Finds the entry by its text, so the tests do not depend on which other drives the machine has.
// Returns -1 when no entry starts with the drive's text; rfind with position 0 tests the start
// only.
int DriveIndex(HWND page, char letter) {
    const std::vector<std::string> entries = ComboEntries(GetDlgItem(page, kDrives));
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].rfind(DriveEntry(letter), 0) == 0) return static_cast<int>(i);
    return -1;
}

// Chooses a drive as the drop-down list does when the user picks an entry.
void ChooseDrive(HWND page, char letter) {
    HWND combo = GetDlgItem(page, kDrives);
    const int index = DriveIndex(page, letter);
    ASSERT_GE(index, 0) << "no entry for drive " << letter;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL changes the selection without notifying the parent, so the page would not learn
    // of the choice. The notification is therefore sent by hand, and SendMessage returns only once
    // the page has handled it.
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(kDrives, CBN_SELENDOK), reinterpret_cast<LPARAM>(combo));
}

// Works from the driver thread because the tree lives in the same process, so the pointers in the
// message are valid there. An item without text yields an empty string, which is how the
// placeholder child shows up.
std::string ItemText(HWND tree, HTREEITEM item) {
    char text[MAX_PATH + 1] = {};
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

// Lists direct children only, in tree order and whether or not the parent is expanded. The tests
// compare the whole list, so order and extra items count.
std::vector<std::string> ChildTexts(HWND tree, HTREEITEM parent) {
    std::vector<std::string> texts;
    for (HTREEITEM c = TreeView_GetChild(tree, parent); c != nullptr; c = TreeView_GetNextSibling(tree, c))
        texts.push_back(ItemText(tree, c));
    return texts;
}

// The child of the tree's (single) top-level item with this text.
HTREEITEM TopFolder(HWND tree, const std::string& name) {
    // The top-level item is the drive, so this searches only the folders directly below the
    // drive's root. The wanted drive must already be in the tree.
    for (HTREEITEM c = TreeView_GetChild(tree, TreeView_GetRoot(tree)); c != nullptr;
         c = TreeView_GetNextSibling(tree, c))
        if (ItemText(tree, c) == name) return c;
    return nullptr;
}

void PickFolder(HWND page, const std::string& name) {
    HWND tree = GetDlgItem(page, kTree);
    HTREEITEM item = TopFolder(tree, name);
    ASSERT_NE(item, nullptr) << name << " is not in the tree";
    // Changing the selection makes the tree notify its parent as a click on the item would, and
    // that is what lets the page write the path.
    TreeView_SelectItem(tree, item);
}

// Types the text into the edit key by key, after emptying it.
void Type(HWND edit, const std::string& text) {
    robot::SetText(edit, "");
    // Posted characters pass through the edit's own key handling, including its length limit,
    // which setting the text would bypass. The cast keeps bytes above 127 from being
    // sign-extended.
    for (char c : text) PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
    // Posted characters are handled later by the window's thread. Without this wait, a following
    // sent message could overtake them and act on half a path.
    WaitFor([&] { return robot::Text(edit) == text; }, "the typed path");
}

class InstallPathPageTest : public test::WizardFrameTest {
protected:
    void SetUp() override {
        WizardFrameTest::SetUp();
        w_.Write("app/readme.txt", "read me\r\n");
        // The result is ignored because the folder may remain from an earlier test, which serves
        // just as well.
        CreateDirectoryA("D:\\Apps", nullptr);
    }

    // Packs a one-file setup with the other listed pages switched off, then sets the folder the
    // page starts with. A null softwareSize keeps the packed size, while an empty string empties
    // the element.
    void PackAndLoad(const std::string& installFolder, const char* softwareSize = nullptr) {
        ASSERT_NO_FATAL_FAILURE(
            PackAndLoadDescription(tarvpack::test::DescriptionHead() +
                                   "\n[Pages]\nProgramFolder = no\nWelcome = no\nFinish = no\n"
                                   "\n[Files]\nFile = app/readme.txt -> [InstallDir]\\readme.txt\n"));
        // Set after loading and before the frame runs, so that the page opens with this folder.
        session_.installFolder = installFolder.c_str();
        if (softwareSize != nullptr) {
            const std::string text = std::regex_replace(
                session_.project.ProjectText().Bytes(), std::regex("<SoftwareSize>[^<]*</SoftwareSize>"),
                std::string("<SoftwareSize>") + softwareSize + "</SoftwareSize>");
            // The edited text is already a separate string, so the old project can be dropped.
            // Parsing into a new one leaves nothing over from the first parse.
            session_.project = InstallProject();
            session_.project.ParseProject(text.c_str());
        }
    }

    // Runs the frame here while `drive` works the install path page from another thread.
    void RunFrame(const std::function<void(HWND frame, HWND page)>& drive) {
        // An ASSERT that fails inside the driver leaves only that lambda or helper; the rest of
        // the test body still runs.
        WizardFrameTest::RunFrame([&](HWND frame) {
            if (HWND page = WaitForPathPage(frame)) drive(frame, page);
        });
    }

    // Next, then the completion message, which closes the wizard.
    static void InstallAndClose(HWND frame) {
        test::Click(frame, kNext);
        EXPECT_EQ(test::AnswerCompletionMessage().caption, Message(MessageId::kMessageDesc));
    }
};

// The product's sub-folder follows the user: a drive choice and a picked folder keep the tail.
struct TailCase {
    // Shown when the page opens, and again after the return to drive C:.
    const char* initial;
    const char* driveD;   // written when drive D: is chosen
    const char* appsOnD;  // written when D:\Apps is then picked
};

class FolderTailTest : public InstallPathPageTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(FolderTailTest, DriveChoiceAndPickedFolderKeepTheProductsFolder) {
    const TailCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(PackAndLoad(c.initial));
    RunFrame([&](HWND, HWND page) {
        EXPECT_EQ(PathText(page), c.initial);
        EXPECT_EQ(SendDlgItemMessageA(page, kDrives, CB_GETCURSEL, 0, 0), DriveIndex(page, 'C'));
        ChooseDrive(page, 'D');
        EXPECT_TRUE(WaitFor([&] { return PathText(page) == c.driveD; }, std::string("the path ") + c.driveD))
            << PathText(page);
        HWND tree = GetDlgItem(page, kTree);
        EXPECT_EQ(ItemText(tree, TreeView_GetRoot(tree)), "D:");
        // The picked folder replaces what stands before the tail. From C:\Tools\Product the tail
        // is Tools\Product, giving D:\Apps\Tools\Product; a leading Program Files is not part of
        // the tail, so there only TarvSoft\Viewer follows D:\Apps.
        PickFolder(page, "Apps");
        EXPECT_TRUE(
            WaitFor([&] { return PathText(page) == c.appsOnD; }, std::string("the path ") + c.appsOnD))
            << PathText(page);
        // Going back must give the initial path and not one below C:\Apps: a folder picked on one
        // drive is not carried to another.
        ChooseDrive(page, 'C');
        EXPECT_TRUE(WaitFor([&] { return PathText(page) == c.initial; }, "the initial path again"))
            << PathText(page);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FolderTailTest,
    ::testing::Values(TailCase{"C:\\Program Files\\TarvSoft\\Viewer", "D:\\Program Files\\TarvSoft\\Viewer",
                               "D:\\Apps\\TarvSoft\\Viewer"},
                      TailCase{"C:\\Tools\\Product", "D:\\Tools\\Product", "D:\\Apps\\Tools\\Product"},
                      // The Program Files folder itself: the picked folder stands alone.
                      TailCase{"C:\\Program Files", "D:\\Program Files", "D:\\Apps"}));

struct SizeCase {
    // The size in bytes, as text for the project's SoftwareSize element.
    const char* softwareSize;
    // The number alone, without the unit. The decimal point stays even when no decimals follow it.
    const char* shown;
};

class RequiredSpaceTest : public InstallPathPageTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(RequiredSpaceTest, ShowsTheProductsSizeInMegabytesAndTheDrivesFreeSpace) {
    const SizeCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("C:\\Program Files\\TarvSoft\\Viewer", c.softwareSize));
    RunFrame([&](HWND, HWND page) {
        EXPECT_EQ(robot::Text(GetDlgItem(page, kRequiredSpace)),
                  Message(MessageId::kChangePathSoftSizeDesc1) + " " + c.shown + " MB " +
                      Message(MessageId::kChangePathSoftSizeDesc2));
        EXPECT_EQ(robot::Text(GetDlgItem(page, kDescription)), Message(MessageId::kChangePathDesc2));
        const std::vector<std::string> entries = ComboEntries(GetDlgItem(page, kDrives));
        ASSERT_GE(entries.size(), 2u);
        // The free space varies, so any whole number of megabytes is accepted, but regex_match
        // requires the entire entry to fit the pattern. Letters A and B are not accepted.
        const std::regex entry(Message(MessageId::kChangePathFreeSpaceDesc1) + "[C-Z]" +
                               Message(MessageId::kChangePathFreeSpaceDesc2) + " [0-9]+ MB " +
                               Message(MessageId::kChangePathFreeSpaceDesc3));
        for (const std::string& text : entries) EXPECT_TRUE(std::regex_match(text, entry)) << text;
        EXPECT_GE(DriveIndex(page, 'C'), 0);
        EXPECT_GE(DriveIndex(page, 'D'), 0);
    });
}

// A megabyte is 1048576 bytes here: 671088640 divides to exactly 640, shown as "640.", and
// 34132064 gives about 32.5509, shown as "32.55". An empty size counts as zero.
INSTANTIATE_TEST_SUITE_P(Sizes, RequiredSpaceTest,
                         ::testing::Values(SizeCase{"671088640", "640."}, SizeCase{"34132064", "32.55"},
                                           SizeCase{"", "0."}));

TEST_F(InstallPathPageTest, AFolderIsReadAgainWhenExpandedAfterACollapse) {
    CreateDirectoryA("D:\\Reread", nullptr);
    CreateDirectoryA("D:\\Reread\\One", nullptr);
    // Removes what an earlier run may have left, since the first expansion must find One alone. A
    // failure because the folder is absent does no harm.
    RemoveDirectoryA("D:\\Reread\\Two");
    // Starting on D: puts that drive in the tree at once, without a drive choice.
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("D:\\Tools\\Product"));
    RunFrame([&](HWND, HWND page) {
        HWND tree = GetDlgItem(page, kTree);
        HTREEITEM folder = TopFolder(tree, "Reread");
        ASSERT_NE(folder, nullptr);
        // Not read yet: only the placeholder that gives it an expand button.
        EXPECT_EQ(ChildTexts(tree, folder), std::vector<std::string>{""});
        // The arrow keys below act on the selected item, so the folder must be selected first.
        TreeView_SelectItem(tree, folder);
        EXPECT_EQ(PathText(page), "D:\\Reread\\Tools\\Product");
        robot::PressKey(tree, VK_RIGHT);
        EXPECT_TRUE(
            WaitFor([&] { return ChildTexts(tree, folder) == std::vector<std::string>{"One"}; }, "One"));
        // Created while the folder is expanded and already read, so Two can appear only if the
        // next expansion reads the disk again.
        ASSERT_TRUE(CreateDirectoryA("D:\\Reread\\Two", nullptr));
        robot::PressKey(tree, VK_LEFT);
        // The collapse must have put the placeholder back before the next key, or the second
        // expansion would not be shown to start from an unread folder.
        EXPECT_TRUE(WaitFor([&] { return ChildTexts(tree, folder) == std::vector<std::string>{""}; },
                            "the children discarded"));
        robot::PressKey(tree, VK_RIGHT);
        EXPECT_TRUE(WaitFor(
            [&] {
                return ChildTexts(tree, folder) == std::vector<std::string>{"One", "Two"};
            },
            "One and Two"));
    });
}

TEST_F(InstallPathPageTest, ATypedPathIsWhereTheProductIsInstalled) {
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("C:\\Program Files\\TarvSoft\\Viewer"));
    const std::string typed = target_.Path() + "\\Typed Here\\Viewer";
    RunFrame([&](HWND frame, HWND page) {
        // A folder is picked first so that the typed path has to win over a choice made in the
        // tree.
        PickFolder(page, "Program Files");
        WaitFor([&] { return PathText(page) == "C:\\Program Files\\TarvSoft\\Viewer"; }, "the picked folder");
        Type(GetDlgItem(page, kPathEdit), typed);
        InstallAndClose(frame);
    });
    // Checked after the frame has closed: the session must hold the typed path unchanged, and the
    // file must really be there.
    EXPECT_EQ(session_.installFolder.Bytes(), typed);
    EXPECT_TRUE(FileExists(typed + "\\readme.txt"));
}

TEST_F(InstallPathPageTest, TypingStopsAtTheLongestPathTheFrameTakes) {
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("C:\\Program Files\\TarvSoft\\Viewer"));
    RunFrame([&](HWND, HWND page) {
        HWND edit = GetDlgItem(page, kPathEdit);
        robot::SetText(edit, "");
        // 320 characters are 21 more than the 299 the edit accepts.
        for (int i = 0; i < 320; ++i) PostMessageA(edit, WM_CHAR, 'x', 1);
        WaitFor([&] { return robot::Text(edit).size() == 299; }, "299 characters");
        // Gives the surplus characters time to arrive. Checking right at 299 would also pass if
        // the edit were still growing.
        Sleep(300);
        EXPECT_EQ(robot::Text(edit).size(), 299u);
    });
}

// On drive D: the root alone is refused, the root with its backslash accepted, and a folder's
// trailing backslash dropped.
struct DriveDCase {
    const char* typed;
    const char* stored;  // nullptr: refused, the page stays
};

class DriveDPathTest : public InstallPathPageTest, public ::testing::WithParamInterface<DriveDCase> {};

TEST_P(DriveDPathTest, TheFrameTakesTheTypedPath) {
    const DriveDCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("C:\\Program Files\\TarvSoft\\Viewer"));
    RunFrame([&](HWND frame, HWND page) {
        HWND edit = GetDlgItem(page, kPathEdit);
        Type(edit, c.typed);
        if (c.stored == nullptr) {
            std::string error;
            EXPECT_TRUE(robot::ClickControl(frame, kNext, &error)) << error;
            // That the page stays cannot be waited for as an event, so the frame gets half a
            // second in which it could have moved on.
            Sleep(500);
            EXPECT_EQ(robot::CurrentPage(frame), page);
            // A usable path lets the wizard finish, so the refused case also ends in an
            // installation that can be checked.
            Type(edit, target_.Path());
        }
        InstallAndClose(frame);
    });
    const std::string expected = c.stored != nullptr ? c.stored : target_.Path();
    EXPECT_EQ(session_.installFolder.Bytes(), expected);
    EXPECT_TRUE(FileExists(expected + (expected.back() == '\\' ? "" : "\\") + "readme.txt"));
}

INSTANTIATE_TEST_SUITE_P(Paths, DriveDPathTest,
                         ::testing::Values(DriveDCase{"D:", nullptr}, DriveDCase{"D:\\", "D:\\"},
                                           DriveDCase{"D:\\Games\\", "D:\\Games"}));

}  // namespace
}  // namespace tarv
