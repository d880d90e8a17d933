// Reading the uninstall log: a whole log of the product its name says is readable; anything else
// is missing or damaged, and the uninstaller then removes nothing.
#include <gtest/gtest.h>

#include <string>

#include "support/bound_string_print.h"
#include "support/temp_dir.h"
#include "uninstall/uninstall_log.h"

namespace tarv {
namespace {

using test::TempDir;
using test::WriteBytes;

// Builds a small but complete log. Name and version go in unescaped, so they must not hold XML
// markup characters. With withFileList false the log stays well formed but lacks the ExtractFiles
// task, which separates a missing list from broken XML.
std::string Document(const std::string& name, const std::string& version, bool withFileList = true) {
    std::string text =
        "<?xml version=\"1.0\" "
        "encoding=\"GB2312\"?>\r\n<InstallProject>\r\n<Version>TarvInstall5.0</Version>\r\n"
        "<Task ID=\"2401\" Type=\"DataSetting\" IsExec=\"0\">\r\n<SubTask ID=\"10001\" "
        "Type=\"GetAllVar\">\r\n"
        "<ProjectName>" +
        name + "</ProjectName>\r\n<ProductVersion>" + version +
        "</ProductVersion>\r\n</SubTask>\r\n</Task>\r\n";
    if (withFileList)
        text +=
            "<Task ID=\"2412\" Type=\"ExtractFiles\" IsExec=\"0\">\r\n<SubTask ID=\"10001\" "
            "Type=\"FileList\">\r\n"
            "<File>[TempFileDir]\\~TarvInstall-Language.ini,3000,10,K,2004-5-1 3:49:42</File>\r\n"
            "<File>[InstallDir]\\a.txt,3010,4,A,2004-5-1 3:49:42</File>\r\n</SubTask>\r\n</Task>\r\n";
    return text + "</InstallProject>\r\n";
}

// The title is what stands between "TarvInstall " and ".xml" in the file name, both matched
// without regard to case. An empty result stands for a name that does not fit the pattern or has
// nothing between the two.
TEST(UninstallLogTest, TitleFromTheLogsName) {
    EXPECT_EQ(TitleOfLogName("C:\\App\\TarvInstall Viewer 2.0.xml"), BoundString("Viewer 2.0"));
    EXPECT_EQ(TitleOfLogName("C:\\App\\tarvinstall Viewer 2.0.XML"), BoundString("Viewer 2.0"));
    EXPECT_EQ(TitleOfLogName("TarvInstall x.xml"), BoundString("x"));
    EXPECT_EQ(TitleOfLogName("C:\\App\\TarvInstall .xml"), BoundString());
    EXPECT_EQ(TitleOfLogName("C:\\App\\Viewer 2.0.xml"), BoundString());
    EXPECT_EQ(TitleOfLogName("C:\\App\\TarvInstall Viewer 2.0.txt"), BoundString());
}

// The title from the file name has to equal name, blank and version from inside the log: "Viewer"
// and "2.0" make "Viewer 2.0".
TEST(UninstallLogTest, AWholeLogOfItsProductIsReadable) {
    TempDir dir;
    const std::string path = dir.File("TarvInstall Viewer 2.0.xml");
    WriteBytes(path, Document("Viewer", "2.0"));
    const UninstallLog log = ReadUninstallLog(path);
    EXPECT_EQ(log.state, LogState::kReadable) << log.problem.Bytes();
    EXPECT_EQ(log.title, BoundString("Viewer 2.0"));
    EXPECT_EQ(log.name, BoundString("Viewer"));
    // The bytes are kept exactly as they were on disk, line ends included.
    EXPECT_EQ(log.bytes, Document("Viewer", "2.0"));
    // The two tasks are the settings task and the file list task that Document writes.
    EXPECT_EQ(log.project.TaskCount(), 2);
}

// Damage of several kinds must all give kDamaged, and a file that is not there must give kMissing.
TEST(UninstallLogTest, MissingAndDamagedLogs) {
    const std::string whole = Document("Viewer", "2.0");
    // The closing tag with its line end is 19 bytes, so cutting 20 removes it whole. The NUL
    // replaces one byte and keeps the length. In "no product name" the file name has two blanks,
    // so its title " 2.0" does match the empty name plus " 2.0": the empty name alone has to make
    // the log damaged.
    struct {
        const char* what;
        std::string bytes;  // nothing written when "missing"
        const char* fileName;
        LogState state;
    } cases[] = {
        {"missing", "", "TarvInstall Viewer 2.0.xml", LogState::kMissing},
        {"empty", "", "TarvInstall Viewer 2.0.xml", LogState::kDamaged},
        {"cut short", whole.substr(0, whole.size() - 20), "TarvInstall Viewer 2.0.xml", LogState::kDamaged},
        {"cut in the header", whole.substr(0, 30), "TarvInstall Viewer 2.0.xml", LogState::kDamaged},
        {"a NUL byte", whole.substr(0, 100) + '\0' + whole.substr(101), "TarvInstall Viewer 2.0.xml",
         LogState::kDamaged},
        {"not a project", "[Language=409]\r\nA=B\r\n\r\n\r\n", "TarvInstall Viewer 2.0.xml",
         LogState::kDamaged},
        {"another product's", Document("Editor", "2.0"), "TarvInstall Viewer 2.0.xml", LogState::kDamaged},
        {"another version's", Document("Viewer", "2.1"), "TarvInstall Viewer 2.0.xml", LogState::kDamaged},
        {"no product name", Document("", "2.0"), "TarvInstall  2.0.xml", LogState::kDamaged},
        {"no file list", Document("Viewer", "2.0", false), "TarvInstall Viewer 2.0.xml", LogState::kDamaged},
        {"a name in other letters", whole, "TARVINSTALL viewer 2.0.xml", LogState::kReadable},
    };
    for (const auto& c : cases) {
        // A new folder for each row keeps a file from an earlier row from turning up in a later
        // one.
        TempDir dir;
        const std::string path = dir.File(c.fileName);
        // "missing" and "empty" have the same bytes; the label decides whether a file of zero
        // length is created.
        if (std::string(c.what) != "missing") WriteBytes(path, c.bytes);
        const UninstallLog log = ReadUninstallLog(path);
        EXPECT_EQ(log.state, c.state) << c.what;
        // A problem text is present exactly when the log is not readable.
        EXPECT_EQ(log.problem.IsEmpty(), c.state == LogState::kReadable)
            << c.what << ": " << log.problem.Bytes();
    }
}

}  // namespace
}  // namespace tarv
