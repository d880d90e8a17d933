// The user information and program folder pages inside the real wizard frame, on a setup made by
// the packer: the test thread runs the frame modally while a driver thread types, picks and
// clicks as a user would. Checked through what the user sees and what the pages leave behind: the
// proposed texts, the registry values stored, the program group and the shortcuts installed.
//
// RegisteredUser runs once per emulated Windows version (ctest gives each run its own prefix and
// TARV_WINE_VERSION); the other suites run under Wine's default version.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/install_worker.h"
#include "startup/setup_app.h"
#include "sys/registry_key.h"
#include "text/message_id.h"
#include "wizard_test_support.h"

namespace tarv {
namespace {

namespace robot = tarv::robot;

using tarv::test::Click;
using tarv::test::FileExists;
using tarv::test::Frame;
using tarv::test::Message;
using tarv::test::PageShows;
using tarv::test::WaitFor;
using tarv::test::WaitForFrameToClose;

constexpr int kBack = 1000;
constexpr int kNext = 1001;
constexpr int kUserName = 1005;
constexpr int kCompany = 1006;
constexpr int kUserLabel = 1009;
constexpr int kCompanyLabel = 1008;
constexpr int kFolderName = 1013;
constexpr int kGroupList = 1014;
constexpr int kNameLabel = 1015;
constexpr int kListLabel = 1016;
constexpr int kExplanation = 1017;

HWND PageItem(HWND frame, int controlId) { return GetDlgItem(robot::CurrentPage(frame), controlId); }

// A string value of HKEY_LOCAL_MACHINE; `found` tells an empty value from a missing one.
std::string MachineValue(const std::string& keyPath, const std::string& name, bool* found) {
    OwnedKey key;
    *found = false;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
        return "";
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return "";
    *found = true;
    return ReadStringValue(key.Get(), name.c_str()).Bytes();
}

void WriteMachineValue(const std::string& keyPath, const std::string& name, const std::string& value) {
    OwnedKey key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              key.Receive(), nullptr),
              ERROR_SUCCESS)
        << keyPath;
    ASSERT_EQ(RegSetValueExA(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS)
        << name;
}

// The entries of a list box, in its order.
std::vector<std::string> ListEntries(HWND list) {
    std::vector<std::string> entries;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
        const LRESULT got =
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&text[0]));
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        entries.push_back(text);
    }
    return entries;
}

bool Contains(const std::vector<std::string>& entries, const std::string& wanted) {
    for (const std::string& entry : entries) {
        if (entry == wanted) return true;
    }
    return false;
}

// Clicks an entry of a list box with the mouse, as a user picks it: the list box then selects it
// and tells its parent.
bool ClickListEntry(HWND list, const std::string& text) {
    const LRESULT index = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(text.c_str()));
    if (index == LB_ERR) return false;
    SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    RECT item{};
    if (SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)) ==
        LB_ERR)
        return false;
    const LPARAM point = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageA(list, WM_LBUTTONUP, 0, point);
    return true;
}

class UserPagesTest : public test::WizardFrameTest {
protected:
    void SetUp() override {
        WizardFrameTest::SetUp();
        w_.Write("app/readme.txt", "read me\r\n");
    }

    // Packs a setup with these [Pages] lines (and more description after them), loads it and
    // takes the wizard's defaults as start-up does; installs into the test's folder.
    void PackAndLoad(const std::string& pages, const std::string& more = "") {
        ASSERT_NO_FATAL_FAILURE(PackAndLoadDescription(
            tarvpack::test::DescriptionHead() + "\n[Pages]\n" + pages + "\n" + more +
            "\n[Shortcut]\nName = Viewer\nTarget = [InstallDir]\\readme.txt\nDesktop = yes\n"
            "\n[Uninstall]\nListEntry = no\nShortcut = no\n"
            "\n[Files]\nFile = app/readme.txt -> [InstallDir]\\readme.txt\n"));
        SetWizardDefaults(session_);
        session_.installFolder = target_.Path().c_str();
    }

    // Runs the frame with the product's own install steps: shortcuts and program group are made.
    void RunFrame(const std::function<void(HWND frame)>& drive) {
        WizardFrameTest::RunFrame(drive, DefaultInstallSteps());
    }

    static void Close(HWND frame) {
        PostMessageA(frame, WM_TIMER, CSetupFrame::kCloseTimer, 0);
        WaitForFrameToClose();
    }

    // Answers the completion message that ends a setup without a finish page.
    static void FinishInstallation() { test::AnswerCompletionMessage(); }

    std::string ProgramsFolder() const { return session_.Expand("[Start Menu]").Bytes(); }
    std::string DesktopLink() const {
        return session_.Expand("[Desktop Directory]").Bytes() + "\\Viewer.lnk";
    }
};

// ---- The proposed name and company ------------------------------------------------------------

using RegisteredUser = UserPagesTest;

TEST_F(RegisteredUser, ProposedFromTheKeyOfTheRunningWindowsFamily) {
    const char* version = std::getenv("TARV_WINE_VERSION");
    const std::string name = version == nullptr ? "" : version;
    RecordProperty("emulated", name.empty() ? "default" : name);
    const bool windows9x = name == "win98" || name == "winme";
    const std::string windowsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    const std::string ntKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    ASSERT_NO_FATAL_FAILURE(WriteMachineValue(windowsKey, "RegisteredOwner", "Owner in Windows"));
    ASSERT_NO_FATAL_FAILURE(WriteMachineValue(windowsKey, "RegisteredOrganization", "Company in Windows"));
    ASSERT_NO_FATAL_FAILURE(WriteMachineValue(ntKey, "RegisteredOwner", "Owner in NT"));
    ASSERT_NO_FATAL_FAILURE(WriteMachineValue(ntKey, "RegisteredOrganization", "Company in NT"));
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = no\nUserInfo = yes\nFinish = no"));
    RunFrame([&](HWND frame) {
        if (!WaitFor([frame] { return PageShows(frame, kUserName); }, "the user information page")) return;
        // A first start in a fresh prefix can keep the frame's thread too busy to answer at once.
        WaitFor([frame] { return !robot::Text(PageItem(frame, kUserLabel)).empty(); }, "the page's texts");
        EXPECT_EQ(robot::Text(PageItem(frame, kUserName)), windows9x ? "Owner in Windows" : "Owner in NT");
        EXPECT_EQ(robot::Text(PageItem(frame, kCompany)), windows9x ? "Company in Windows" : "Company in NT");
        EXPECT_EQ(robot::Text(PageItem(frame, kUserLabel)), Message(MessageId::kRegisterInfoUserDesc));
        EXPECT_EQ(robot::Text(PageItem(frame, kCompanyLabel)), Message(MessageId::kRegisterInfoCompanyDesc));
        Close(frame);
    });
}

// ---- Storing what the user typed --------------------------------------------------------------

struct StoreCase {
    const char* name;     // also the registry key of the case
    const char* user;     // typed
    const char* company;  // typed
    bool back;            // leave the page with Back rather than Next
    bool foreignCompany;  // the company sub-task's Description names another message
    const char* storedUser;
    const char* storedCompany;  // nullptr: no value
};

class UserInfoStoreTest : public UserPagesTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(UserInfoStoreTest, LeavingThePageStoresTheTextsAsTheSubTasksSay) {
    const StoreCase c = GetParam();
    const std::string key = std::string("SOFTWARE\\TarvTest\\") + c.name;
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = yes\nUserInfo = yes\nFinish = no",
                                        "[UserInfo]\nKey = \\" + key +
                                            "\nUserValue = Owner\nCompanyValue = Firm\n"
                                            "DefaultUser = Nobody\nDefaultCompany = No Company\n"));
    if (c.foreignCompany) {
        std::string text = session_.project.ProjectText().Bytes();
        const std::size_t at = text.find("|RegisterInfoCompanyDesc|");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string("|RegisterInfoCompanyDesc|").size(), "|ProgramFolderDesc|");
        session_.project = InstallProject();
        session_.project.ParseProject(text.c_str());
    }
    RunFrame([&](HWND frame) {
        if (!WaitFor([frame] { return robot::CurrentPage(frame) != nullptr; }, "the welcome page")) return;
        Click(frame, kNext);
        if (!WaitFor([frame] { return PageShows(frame, kUserName); }, "the user information page")) return;
        EXPECT_TRUE(robot::SetText(PageItem(frame, kUserName), c.user));
        EXPECT_TRUE(robot::SetText(PageItem(frame, kCompany), c.company));
        Click(frame, c.back ? kBack : kNext);
        WaitFor([frame] { return robot::CurrentPage(frame) != nullptr && !PageShows(frame, kUserName); },
                "the page after leaving");
        Close(frame);
    });
    bool found = false;
    EXPECT_EQ(MachineValue(key, "Owner", &found), c.storedUser);
    EXPECT_TRUE(found);
    const std::string company = MachineValue(key, "Firm", &found);
    if (c.storedCompany == nullptr) {
        EXPECT_FALSE(found) << company;
    } else {
        EXPECT_TRUE(found);
        EXPECT_EQ(company, c.storedCompany);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserInfoStoreTest,
    ::testing::Values(StoreCase{"TypedNext", "Ann Lee", "Acme Ltd", false, false, "Ann Lee", "Acme Ltd"},
                      StoreCase{"TypedBack", "Bob", "Bobco", true, false, "Bob", "Bobco"},
                      // A cleared box stores the sub-task's own value instead.
                      StoreCase{"ClearedCompanyNext", "Ann", "", false, false, "Ann", "No Company"},
                      StoreCase{"ClearedUserBack", "", "Acme", true, false, "Nobody", "Acme"},
                      StoreCase{"ForeignDescription", "Ann", "Acme", false, true, "Ann", nullptr}),
    [](const ::testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

// ---- The program folder -----------------------------------------------------------------------

class ProgramFolderTest : public UserPagesTest {
protected:
    // Existing groups, a folder whose name begins with a dot, and a plain file.
    void MakeStartMenuEntries() {
        const std::string programs = ProgramsFolder();
        ASSERT_FALSE(programs.empty());
        for (const char* folder : {"Beta Group", "Alpha Group", ".Dotted Group"}) {
            const std::string path = programs + "\\" + folder;
            ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
                << path;
        }
        const std::string file = programs + "\\Not A Group.txt";
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << file;
        CloseHandle(h);
    }
};

TEST_F(ProgramFolderTest, ListsTheExistingGroupsAndAPickedGroupGetsTheShortcuts) {
    ASSERT_NO_FATAL_FAILURE(MakeStartMenuEntries());
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = no\nProgramFolder = yes\nInstallPath = no\nFinish = no"));
    RunFrame([&](HWND frame) {
        if (!WaitFor([frame] { return PageShows(frame, kFolderName); }, "the program folder page")) return;
        WaitFor([frame] { return !robot::Text(PageItem(frame, kExplanation)).empty(); }, "the page's texts");
        EXPECT_EQ(robot::Text(PageItem(frame, kExplanation)), Message(MessageId::kProgramFolderDesc2));
        EXPECT_EQ(robot::Text(PageItem(frame, kNameLabel)), Message(MessageId::kProgramFolderDesc3));
        EXPECT_EQ(robot::Text(PageItem(frame, kListLabel)), Message(MessageId::kProgramFolderDesc4));
        EXPECT_EQ(robot::Text(PageItem(frame, kFolderName)), "TarvSoft Viewer");
        HWND list = PageItem(frame, kGroupList);
        const std::vector<std::string> entries = ListEntries(list);
        EXPECT_TRUE(Contains(entries, "Alpha Group"));
        EXPECT_TRUE(Contains(entries, "Beta Group"));
        EXPECT_FALSE(Contains(entries, ".Dotted Group"));
        EXPECT_FALSE(Contains(entries, "Not A Group.txt"));
        EXPECT_FALSE(Contains(entries, "."));
        EXPECT_FALSE(Contains(entries, ".."));
        for (std::size_t i = 1; i < entries.size(); ++i) {
            EXPECT_LE(lstrcmpiA(entries[i - 1].c_str(), entries[i].c_str()), 0) << "kept sorted";
        }
        EXPECT_TRUE(ClickListEntry(list, "Beta Group"));
        // The whole text is replaced by the group's name.
        WaitFor([frame] { return robot::Text(PageItem(frame, kFolderName)) == "Beta Group"; },
                "the picked name");
        Click(frame, kNext);
        FinishInstallation();
    });
    const std::string group = ProgramsFolder() + "\\Beta Group";
    EXPECT_EQ(session_.programFolder.Bytes(), group + "\\");
    EXPECT_TRUE(FileExists(group + "\\Viewer.lnk"));
    EXPECT_TRUE(FileExists(DesktopLink()));
    EXPECT_FALSE(FileExists(ProgramsFolder() + "\\TarvSoft Viewer"));
}

TEST_F(ProgramFolderTest, AnEmptyNameGivesNoGroupAndNoShortcuts) {
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = no\nProgramFolder = yes\nInstallPath = no\nFinish = no"));
    // Another case of this run may have made the desktop shortcut.
    DeleteFileA(DesktopLink().c_str());
    RunFrame([&](HWND frame) {
        if (!WaitFor([frame] { return PageShows(frame, kFolderName); }, "the program folder page")) return;
        EXPECT_TRUE(robot::SetText(PageItem(frame, kFolderName), ""));
        Click(frame, kNext);
        FinishInstallation();
    });
    EXPECT_TRUE(FileExists(target_.Path() + "\\readme.txt"));
    EXPECT_TRUE(session_.programFolder.IsEmpty()) << session_.programFolder.Bytes();
    EXPECT_FALSE(FileExists(ProgramsFolder() + "\\TarvSoft Viewer"));
    EXPECT_FALSE(FileExists(ProgramsFolder() + "\\Viewer.lnk"));
    EXPECT_FALSE(FileExists(DesktopLink()));
}

TEST_F(ProgramFolderTest, BackCarriesTheTypedNameWithoutMakingAFolder) {
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Welcome = yes\nProgramFolder = yes\nFinish = no"));
    RunFrame([&](HWND frame) {
        if (!WaitFor([frame] { return robot::CurrentPage(frame) != nullptr; }, "the welcome page")) return;
        HWND welcome = robot::CurrentPage(frame);
        Click(frame, kNext);
        if (!WaitFor([frame] { return PageShows(frame, kFolderName); }, "the program folder page")) return;
        EXPECT_TRUE(robot::SetText(PageItem(frame, kFolderName), "Typed\\Group"));
        Click(frame, kBack);
        WaitFor([frame, welcome] { return robot::CurrentPage(frame) == welcome; }, "the welcome page again");
        Close(frame);
    });
    EXPECT_EQ(session_.programFolder.Bytes(), "Typed\\Group");
    EXPECT_FALSE(FileExists(ProgramsFolder() + "\\Typed"));
}

}  // namespace
}  // namespace tarv
