// Path texts for starting programs and creating folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/code_page.h"
#include "text/program_paths.h"

namespace tarv {
namespace {

// 許 in Big5 (code page 950): its trail byte is the code of "\".
const std::string kXu = "\xB3\x5C";

std::vector<std::string> Texts(const std::vector<BoundString>& list) {
    std::vector<std::string> out;
    for (const BoundString& item : list) out.push_back(item.Bytes());
    return out;
}

TEST(FolderOfPathTest, CutsAtTheLastBackslash) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"C:\\Tools\\x.exe", "C:\\Tools"},
        {"C:\\x.exe", "C:\\"},
        {"C:\\Program Files\\App x\\prog.exe", "C:\\Program Files\\App x"},
        {"C:\\Tools\\", "C:\\Tools"},
        {"\\\\server\\share\\x.exe", "\\\\server\\share"},
        {"\\x.exe", "\\"},
        // No backslash: no folder, so the current directory is left alone.
        {"x.exe", ""},
        {"", ""},
        // A command line: the folder of the last backslash, which may lie in the arguments.
        {"C:\\Windows\\regsvr32.exe \"D:\\lib\\a.dll\" /s", "C:\\Windows\\regsvr32.exe \"D:\\lib"},
    };
    for (const auto& c : cases) EXPECT_EQ(FolderOfPath(c.path).Bytes(), c.folder) << c.path;
}

TEST(FolderOfPathTest, KeepsADoubleByteCharacterWhole) {
    CodePageScope big5(950);
    EXPECT_EQ(FolderOfPath("C:\\" + kXu + "\\x.exe").Bytes(), "C:\\" + kXu);
    EXPECT_EQ(FolderOfPath("C:\\" + kXu + ".exe").Bytes(), "C:\\");
}

TEST(ProgramOfCommandLineTest, TakesTheQuotedOrFirstWord) {
    const struct {
        const char* line;
        const char* program;
    } cases[] = {
        {"\"C:\\Program Files\\App x\\prog.exe\"", "C:\\Program Files\\App x\\prog.exe"},
        {"\"C:\\Program Files\\App\\prog.exe\" /a \"b c\"", "C:\\Program Files\\App\\prog.exe"},
        {"C:\\WINDOWS\\System32\\Regsvr32.exe \"C:\\Program Files\\x.dll\" /s",
         "C:\\WINDOWS\\System32\\Regsvr32.exe"},
        {"C:\\Tools\\x.exe\t-q", "C:\\Tools\\x.exe"},
        {"C:\\Tools\\x.exe", "C:\\Tools\\x.exe"},
        {"\"C:\\unclosed\\x.exe", "C:\\unclosed\\x.exe"},
        {"\"\"", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgramOfCommandLine(c.line).Bytes(), c.program) << c.line;
}

TEST(QuoteProgramPathTest, QuotesOnlyBarePathsWithBlanks) {
    const struct {
        const char* path;
        const char* line;
    } cases[] = {
        {"C:\\Program Files\\App\\x.exe", "\"C:\\Program Files\\App\\x.exe\""},
        {"C:\\Tab\there\\x.exe", "\"C:\\Tab\there\\x.exe\""},
        {"C:\\Tools\\x.exe", "C:\\Tools\\x.exe"},
        {"\"C:\\Program Files\\App\\x.exe\"", "\"C:\\Program Files\\App\\x.exe\""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteProgramPath(c.path).Bytes(), c.line) << c.path;
}

TEST(FolderChainTest, CreatesEachLevelBelowTheRoot) {
    const struct {
        const char* path;
        std::vector<std::string> steps;
    } cases[] = {
        {"D:\\A\\B\\C", {"D:\\A", "D:\\A\\B", "D:\\A\\B\\C"}},
        {"C:\\A", {"C:\\A"}},
        // A trailing backslash: one last, harmless attempt on the whole path.
        {"C:\\A\\B\\", {"C:\\A", "C:\\A\\B", "C:\\A\\B\\"}},
        {"C:\\Program Files\\App x", {"C:\\Program Files", "C:\\Program Files\\App x"}},
        // Too short: the drive root alone, or less.
        {"C:\\", {}},
        {"C:", {}},
        {"", {}},
        // A network path: the server and share form the root and are never created.
        {"\\\\server\\share\\a\\b", {"\\\\server\\share\\a", "\\\\server\\share\\a\\b"}},
        {"\\\\server\\share\\a", {"\\\\server\\share\\a"}},
        {"\\\\server\\share\\", {}},
        {"\\\\server\\share", {}},
        {"\\\\server", {}},
        // Anything else starts from its first three characters, like a drive root.
        {"rel\\a\\b", {"rel", "rel\\a", "rel\\a\\b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Texts(FolderChain(c.path)), c.steps) << c.path;
}

TEST(FolderChainTest, ATrailByteEqualToABackslashEndsNoLevel) {
    CodePageScope big5(950);
    const std::string deep = "C:\\" + kXu + "A\\B";
    EXPECT_EQ(Texts(FolderChain(deep)), (std::vector<std::string>{"C:\\" + kXu + "A", deep}));
    const std::string unc = "\\\\" + kXu + "\\s" + kXu + "\\d";
    EXPECT_EQ(Texts(FolderChain(unc)), (std::vector<std::string>{unc}));
}

}  // namespace
}  // namespace tarv
