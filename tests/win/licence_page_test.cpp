// The licence and readme pages in the real wizard frame, in this process, on setups made by the
// packer: the accept and reject buttons gate Next and keep the choice across Back and Next, and
// each page shows its document. This Wine has no HTML engine, so the browser cannot show the
// documents and the pages show their text in the text view that stands in for it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "startup/loading_dialog.h"
#include "text/message_id.h"
#include "wizard/explorer.h"
#include "wizard/licence_page.h"
#include "wizard_test_support.h"

namespace tarv {
namespace {

namespace robot = tarv::robot;

using tarv::test::Click;
using tarv::test::Message;
using tarv::test::WaitFor;

constexpr int kBack = 1000;
constexpr int kNext = 1001;
constexpr int kAccept = CReadSoftLicense::kAccept;
constexpr int kReject = CReadSoftLicense::kReject;
constexpr int kText = CExplorer::kTextViewId;

const char kLicenceHtml[] =
    "<html><head><title>Licence</title><style>p { color: red }</style></head>\n<body>"
    "<h1>Licence   agreement</h1><p>You may use\n this &amp; that.</p><ul><li>One<li>Two</ul></body></html>";
const char kLicenceText[] = "Licence agreement\r\n\r\nYou may use this & that.\r\n\r\nOne\r\nTwo";

// A saved web page: the HTML part quoted-printable, a picture part after it.
const char kReadmeMht[] =
    "From: <Saved by a browser>\r\nSubject: Readme\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/related;\r\n\tboundary=\"----=_NextPart_01\";\r\n\ttype=\"text/html\"\r\n\r\n"
    "------=_NextPart_01\r\nContent-Type: text/html; charset=\"us-ascii\"\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
    "<html><body><p>Read me =3D first,<br>then inst=\r\nall.</p></body></html>\r\n"
    "------=_NextPart_01\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lGODlh\r\n"
    "------=_NextPart_01--\r\n";
const char kReadmeText[] = "Read me = first,\r\nthen install.";

HWND Page(HWND frame) { return robot::CurrentPage(frame); }

bool OnLicencePage(HWND frame) {
    HWND page = Page(frame);
    return page != nullptr && GetDlgItem(page, kAccept) != nullptr;
}

bool OnReadmePage(HWND frame) {
    HWND page = Page(frame);
    return page != nullptr && GetDlgItem(page, kAccept) == nullptr && GetDlgItem(page, kText) != nullptr;
}

std::string DocumentShown(HWND frame) { return robot::Text(GetDlgItem(Page(frame), kText)); }

class LicencePageTest : public test::WizardFrameTest {
protected:
    // Packs a setup whose [Setup] section gets `documents` and whose pages are the licence, the
    // readme and the install path, then loads it.
    void PackAndLoad(const std::string& documents) {
        w_.Write("app/a.txt", "a\r\n");
        ASSERT_NO_FATAL_FAILURE(
            PackAndLoadDescription(tarvpack::test::DescriptionHead() + documents +
                                   "\n[Pages]\nWelcome = no\nProgramFolder = no\nFinish = no\n"
                                   "\n[Files]\nFile = app/a.txt -> [InstallDir]\\a.txt\n"));
        // The documents reach the temp folder as in start-up, before the wizard.
        ASSERT_TRUE(ExtractTempFiles(session_));
        session_.installFolder = target_.Path().c_str();
    }

    // Replaces the first FileType value `from` of the loaded project by `to`.
    void SetFileType(const std::string& from, const std::string& to) {
        std::string text = session_.project.ProjectText().Bytes();
        const std::string field = "<FileType>" + from + "</FileType>";
        const std::size_t at = text.find(field);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, field.size(), "<FileType>" + to + "</FileType>");
        session_.project = InstallProject();
        session_.project.ParseProject(text.c_str());
    }

    // Clicks a radio button of the licence page and waits until Next follows it.
    static void Choose(HWND frame, int button) {
        Click(Page(frame), button);
        const bool enabled = button == kAccept;
        WaitFor([frame, enabled] { return robot::IsEnabled(GetDlgItem(frame, kNext)) == enabled; },
                enabled ? "Next enabled" : "Next disabled");
        EXPECT_EQ(robot::CheckState(GetDlgItem(Page(frame), button)), BST_CHECKED);
    }
};

TEST_F(LicencePageTest, AcceptAndRejectGateNextAndTheChoiceSurvivesBackAndNext) {
    w_.Write("docs/licence.htm", kLicenceHtml);
    w_.Write("docs/readme.mht", kReadmeMht);
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Licence = docs/licence.htm\nReadme = docs/readme.mht\n"));
    RunFrame([&](HWND frame) {
        if (!WaitFor([frame] { return OnLicencePage(frame); }, "the licence page")) return;
        HWND licence = Page(frame);
        // First entry: reject checked, Next disabled, the captions from the message table.
        EXPECT_EQ(robot::CheckState(GetDlgItem(licence, kReject)), BST_CHECKED);
        EXPECT_EQ(robot::CheckState(GetDlgItem(licence, kAccept)), BST_UNCHECKED);
        EXPECT_FALSE(robot::IsEnabled(GetDlgItem(frame, kNext)));
        EXPECT_EQ(robot::Text(GetDlgItem(licence, kAccept)), Message(MessageId::kReadSoftDocAcceptDesc));
        EXPECT_EQ(robot::Text(GetDlgItem(licence, kReject)), Message(MessageId::kReadSoftDocRejectDesc));
        EXPECT_EQ(DocumentShown(frame), kLicenceText);

        Choose(frame, kAccept);
        Choose(frame, kReject);
        Choose(frame, kAccept);

        // Next to the readme (an MHT document), Back to the licence: still accepted.
        Click(frame, kNext);
        if (!WaitFor([frame] { return OnReadmePage(frame); }, "the readme page")) return;
        EXPECT_EQ(DocumentShown(frame), kReadmeText);
        Click(frame, kBack);
        if (!WaitFor([frame] { return OnLicencePage(frame); }, "the licence page again")) return;
        EXPECT_EQ(robot::CheckState(GetDlgItem(licence, kAccept)), BST_CHECKED);
        EXPECT_EQ(robot::CheckState(GetDlgItem(licence, kReject)), BST_UNCHECKED);
        EXPECT_TRUE(robot::IsEnabled(GetDlgItem(frame, kNext)));

        // Rejected after coming back: Next is disabled again.
        Choose(frame, kReject);
        EXPECT_TRUE(OnLicencePage(frame));
        // Accepted again, Next and Back once more: the choice is still there.
        Choose(frame, kAccept);
        Click(frame, kNext);
        if (!WaitFor([frame] { return OnReadmePage(frame); }, "the readme page again")) return;
        Click(frame, kBack);
        if (!WaitFor([frame] { return OnLicencePage(frame); }, "the licence page a third time")) return;
        EXPECT_EQ(robot::CheckState(GetDlgItem(licence, kAccept)), BST_CHECKED);
        EXPECT_TRUE(robot::IsEnabled(GetDlgItem(frame, kNext)));
    });
    EXPECT_EQ(session_.licenceAccepted, 1);
}

// The FileType value picks the temp file: "M" in either case the MHT document, anything else the
// HTM one. The packed document is an MHT; a different HTM document lies beside it.
struct FileTypeCase {
    const char* fileType;
    const char* shown;
};

class FileTypeTest : public LicencePageTest, public ::testing::WithParamInterface<FileTypeCase> {};

TEST_P(FileTypeTest, PicksTheDocumentOfItsKind) {
    const FileTypeCase c = GetParam();
    w_.Write("docs/licence.mht", kReadmeMht);
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Licence = docs/licence.mht\n"));
    ASSERT_NO_FATAL_FAILURE(SetFileType("M", c.fileType));
    const std::string htm = session_.ExpandTemp("[TempFileDir]\\~TarvInstall-SoftDoc.HTM").Bytes();
    tarv::test::WriteBytes(htm, kLicenceHtml);
    session_.tempFiles.Add(htm.c_str());
    RunFrame([&](HWND frame) {
        if (!WaitFor([frame] { return OnLicencePage(frame); }, "the licence page")) return;
        EXPECT_EQ(DocumentShown(frame), c.shown);
        EXPECT_FALSE(robot::IsEnabled(GetDlgItem(frame, kNext)));
    });
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileTypeTest,
                         ::testing::Values(FileTypeCase{"M", kReadmeText}, FileTypeCase{"m", kReadmeText},
                                           FileTypeCase{"S", kLicenceText}, FileTypeCase{"", kLicenceText}));

TEST_F(LicencePageTest, WithoutADocumentTheButtonsStillGateNext) {
    w_.Write("docs/licence.htm", kLicenceHtml);
    ASSERT_NO_FATAL_FAILURE(PackAndLoad("Licence = docs/licence.htm\n"));
    // An empty File field: the page has no document.
    std::string text = session_.project.ProjectText().Bytes();
    const std::size_t at = text.find("<File>", text.find("<FileType>H</FileType>"));
    ASSERT_NE(at, std::string::npos);
    text.replace(at, text.find("</File>", at) - at, "<File>");
    session_.project = InstallProject();
    session_.project.ParseProject(text.c_str());
    RunFrame([&](HWND frame) {
        if (!WaitFor([frame] { return OnLicencePage(frame); }, "the licence page")) return;
        EXPECT_EQ(DocumentShown(frame), "");
        EXPECT_FALSE(robot::IsEnabled(GetDlgItem(frame, kNext)));
        Choose(frame, kAccept);
        Choose(frame, kReject);
    });
}

}  // namespace
}  // namespace tarv
