#include <gtest/gtest.h>

#include "program/command_line.h"
#include "support/bound_string_print.h"
#include "text/code_page.h"

namespace tarv {
namespace {

struct LineCase {
    const char* tail;
    ProgramKind kind;
    // What must come out.
    bool silent, help, log;
    const char* logFile;
    const char* installFolder;  // nullptr: no /D=
    const char* target;
    const char* error;
};

constexpr ProgramKind kSetup = ProgramKind::kSetup;
constexpr ProgramKind kUninstaller = ProgramKind::kUninstaller;

const LineCase kLines[] = {
    // Nothing at all: the interactive run of old.
    {"", kSetup, false, false, false, "", nullptr, "", ""},
    {"   ", kSetup, false, false, false, "", nullptr, "", ""},
    // Options in any case, in any order.
    {"/S", kSetup, true, false, false, "", nullptr, "", ""},
    {"/s /log", kSetup, true, false, true, "", nullptr, "", ""},
    {"/LOG=C:\\logs\\setup.txt /S", kSetup, true, false, true, "C:\\logs\\setup.txt", nullptr, "", ""},
    {"/Log=\"C:\\My Logs\\setup.txt\" /S", kSetup, true, false, true, "C:\\My Logs\\setup.txt", nullptr, "",
     ""},
    {"\"/LOG=C:\\My Logs\\setup.txt\" /S", kSetup, true, false, true, "C:\\My Logs\\setup.txt", nullptr, "",
     ""},
    {"/?", kSetup, false, true, false, "", nullptr, "", ""},
    {"/help", kSetup, false, true, false, "", nullptr, "", ""},
    // /D= takes the rest of the line, blanks and all, but no trailing blanks.
    {"/S /D=C:\\Program Files\\My App  ", kSetup, true, false, false, "", "C:\\Program Files\\My App", "",
     ""},
    {"/D=D:\\", kSetup, false, false, false, "", "D:\\", "", ""},
    {"/D=C:\\a /S", kSetup, false, false, false, "", "C:\\a /S", "", ""},  // /S is part of the folder
    // Refused, naming what was written.
    {"/X", kSetup, false, false, false, "", nullptr, "", "/X"},
    {"/S /SILENT", kSetup, true, false, false, "", nullptr, "", "/SILENT"},
    {"/S=1", kSetup, false, false, false, "", nullptr, "", "/S=1"},
    {"/LOG=", kSetup, false, false, false, "", nullptr, "", "/LOG="},
    {"/LOG=\"C:\\a b", kSetup, false, false, false, "", nullptr, "", "/LOG=\"C:\\a b"},
    {"/D=", kSetup, false, false, false, "", nullptr, "", "/D="},
    {"readme.txt", kSetup, false, false, false, "", nullptr, "", "readme.txt"},
    // The uninstaller: the log path is the whole rest of the line, blanks included.
    {"C:\\Tarv E2E\\Viewer\\TarvInstall Viewer 2.0.xml", kUninstaller, false, false, false, "", nullptr,
     "C:\\Tarv E2E\\Viewer\\TarvInstall Viewer 2.0.xml", ""},
    {"/S /LOG=C:\\u.log C:\\App\\TarvInstall App 1.0.xml ", kUninstaller, true, false, true, "C:\\u.log",
     nullptr, "C:\\App\\TarvInstall App 1.0.xml", ""},
    {"\"C:\\App\\TarvInstall App 1.0.xml\"", kUninstaller, false, false, false, "", nullptr,
     "C:\\App\\TarvInstall App 1.0.xml", ""},
    // After the path nothing is an option any more.
    {"C:\\App\\TarvInstall App /S.xml", kUninstaller, false, false, false, "", nullptr,
     "C:\\App\\TarvInstall App /S.xml", ""},
    {"/S", kUninstaller, true, false, false, "", nullptr, "", ""},
    {"\"C:\\App\\log.xml\" extra", kUninstaller, false, false, false, "", nullptr, "",
     "\"C:\\App\\log.xml\" extra"},
    {"\"C:\\App\\log.xml", kUninstaller, false, false, false, "", nullptr, "", "\"C:\\App\\log.xml"},
    {"/D=C:\\x C:\\log.xml", kUninstaller, false, false, false, "", nullptr, "", "/D=C:\\x C:\\log.xml"},
};

TEST(CommandLineTest, OptionsAndPaths) {
    for (const LineCase& c : kLines) {
        const CommandLineOptions o = ParseCommandLine(c.tail, c.kind);
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(o.silent, c.silent);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.log, c.log);
        EXPECT_EQ(o.logFile, BoundString(c.logFile));
        EXPECT_EQ(o.hasInstallFolder, c.installFolder != nullptr);
        EXPECT_EQ(o.installFolder, BoundString(c.installFolder ? c.installFolder : ""));
        EXPECT_EQ(o.target, BoundString(c.target));
        EXPECT_EQ(o.error, BoundString(c.error));
        EXPECT_EQ(o.Ok(), std::string(c.error).empty());
    }
}

// The options of a product's later installations: /ALLOWDOWNGRADE for the setup, /TRANSACTION= for
// the uninstaller (which the setup passes quoted, with blanks in the journal's path).
TEST(CommandLineTest, LifecycleOptions) {
    const struct {
        const char* tail;
        ProgramKind kind;
        bool allowDowngrade;
        const char* transaction;
        const char* error;
    } cases[] = {
        {"/S /ALLOWDOWNGRADE", kSetup, true, "", ""},
        {"/allowdowngrade /D=C:\\x", kSetup, true, "", ""},
        {"/ALLOWDOWNGRADE=1", kSetup, false, "", "/ALLOWDOWNGRADE=1"},
        {"/ALLOWDOWNGRADE C:\\log.xml", kUninstaller, false, "", "/ALLOWDOWNGRADE C:\\log.xml"},
        {"/S \"/TRANSACTION=C:\\windows\\TarvInstall\\Journal\\0123456789abcdef\"", kUninstaller, false,
         "C:\\windows\\TarvInstall\\Journal\\0123456789abcdef", ""},
        {"/S \"/LOG=C:\\Logs\\a b (earlier version).log\" \"/TRANSACTION=C:\\My Windows\\TarvInstall\\Journal\\x\"",
         kUninstaller, false, "C:\\My Windows\\TarvInstall\\Journal\\x", ""},
        {"/TRANSACTION=\"C:\\a b\\c\" /S", kUninstaller, false, "C:\\a b\\c", ""},
        {"/TRANSACTION=", kUninstaller, false, "", "/TRANSACTION="},
        {"/TRANSACTION=C:\\x", kSetup, false, "", "/TRANSACTION=C:\\x"},
    };
    for (const auto& c : cases) {
        const CommandLineOptions o = ParseCommandLine(c.tail, c.kind);
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(o.allowDowngrade, c.allowDowngrade);
        EXPECT_EQ(o.transaction, BoundString(c.transaction));
        EXPECT_EQ(o.error, BoundString(c.error));
    }
}

TEST(CommandLineTest, Big5PathsKeepTheirTrailBytes) {
    CodePageScope big5(950);
    // 許 is B3 5C: its trail byte is a backslash, and the path holds a blank.
    const BoundString log("C:\\\xB3\x5C \xB3\x5C\\TarvInstall \xB3\x5C 1.0.xml");
    CommandLineOptions o = ParseCommandLine("/S " + log, ProgramKind::kUninstaller);
    EXPECT_TRUE(o.Ok());
    EXPECT_EQ(o.target, log);
    o = ParseCommandLine("/D=D:\\\xB3\x5C \xB3\x5C", ProgramKind::kSetup);
    EXPECT_EQ(o.installFolder, BoundString("D:\\\xB3\x5C \xB3\x5C"));
}

TEST(CommandLineTest, TailSkipsTheProgramName) {
    struct {
        const char* line;
        const char* module;
        const char* tail;
    } cases[] = {
        // As the Uninstall entry is run: program and log, neither quoted.
        {"C:\\windows\\Tarv-UnInstall.exe C:\\App\\TarvInstall App 1.0.xml",
         "C:\\windows\\Tarv-UnInstall.exe", "C:\\App\\TarvInstall App 1.0.xml"},
        {"\"C:\\Program Files\\x\\setup.exe\"  /S", "C:\\Program Files\\x\\setup.exe", "/S"},
        // An unquoted program path with blanks is skipped whole when it is this program's.
        {"C:\\My Windows\\Tarv-UnInstall.exe C:\\a.xml", "c:\\my windows\\tarv-uninstall.exe", "C:\\a.xml"},
        {"setup.exe /S /D=C:\\x", "C:\\somewhere\\setup.exe", "/S /D=C:\\x"},
        {"setup", "C:\\setup.exe", ""},
        {"", "C:\\setup.exe", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLineTail(c.line, c.module), BoundString(c.tail)) << c.line;
}

}  // namespace
}  // namespace tarv
