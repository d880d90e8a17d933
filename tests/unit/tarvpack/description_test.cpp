// Descriptions that cannot be packed: each error names the file and line and build exits 3, with
// nothing left under the output names. Also the command line's usage errors and the pieces that
// check destinations and texts.
#include <gtest/gtest.h>

#include "description.h"
#include "pack_plan.h"
#include "tarv_version.h"
#include "tarvpack_test_support.h"
#include "text_convert.h"

namespace tarvpack::test {
namespace {

// One description that must be refused. The rows are plain data, and a single parameterized test
// runs them.
struct BrokenCase {
    const char* name;
    const char* body;      // appended to DescriptionHead() (9 lines + 1), so line 10 is the first
    // Searched for as a part of the error output, so a row may give only the position or only the
    // message when the rest is not worth fixing.
    const char* expected;  // in the error output
};

const BrokenCase kBroken[] = {
    {"unknown key", "[Fonts]\nFnt = [Windows Directory]\\Fonts\\a.ttf\n",
     "desc.ini:11: error: unknown key \"Fnt\" in [Fonts]"},
    {"unknown section", "[Font]\n", "desc.ini:10: error: unknown section [Font]"},
    {"no equals sign", "[Files]\nFile a.txt\n",
     "desc.ini:11: error: expected \"[Section]\" or \"Key = Value\""},
    {"unclosed header", "[Files\n", "desc.ini:10: error: section header without a closing \"]\""},
    {"key twice", "[Uninstall]\nShortcut = yes\nShortcut = no\n",
     "desc.ini:12: error: \"Shortcut\" is given twice"},
    {"section twice", "[Pages]\n[Pages]\n", "desc.ini:11: error: [Pages] is given twice"},
    {"bad yes/no", "[Pages]\nWelcome = maybe\n",
     "desc.ini:11: error: Welcome: expected yes or no, not \"maybe\""},
    {"progress hidden", "[Pages]\nProgress = no\n",
     "desc.ini:11: error: Progress: the progress page cannot be hidden"},
    {"no variable", "[Files]\nFile = a.txt -> C:\\a.txt\n",
     "desc.ini:11: error: File: destination \"C:\\a.txt\" does not begin with a folder variable"},
    {"unknown variable", "[Files]\nFile = a.txt -> [Fonts Directory]\\a.txt\n",
     "does not begin with a folder variable"},
    {"comma in destination", "[Files]\nFile = a.txt -> [InstallDir]\\a,b.txt, stored\n",
     "desc.ini:11: error: File: destination \"[InstallDir]\\a,b.txt\" may not contain \",\""},
    {"dot dot", "[Files]\nFile = a.txt -> [InstallDir]\\..\\a.txt\n",
     "has an empty, \".\" or \"..\" folder name"},
    {"unknown kind", "[Files]\nFile = a.txt -> [InstallDir]\\a.txt, zipped\n",
     "desc.ini:11: error: File: unknown kind \"zipped\""},
    {"no arrow", "[Files]\nFile = a.txt [InstallDir]\\a.txt\n",
     "desc.ini:11: error: File: expected SOURCE -> DESTINATION"},
    {"less-than in a value", "[Registry]\nKey = \\Software\\A\nValue = a<b\n",
     "desc.ini:12: error: Value: \"a<b\" holds \"<\", which the project cannot hold"},
    {"not GB2312", "[Run]\nDescription = Start \xF0\x9F\x98\x80\nProgram = [InstallDir]\\a.exe\n",
     "desc.ini:11: error: Description: \"Start \xF0\x9F\x98\x80\" has characters that GB2312 does not have"},
    {"number value", "[Registry]\nKey = \\Software\\A\nType = number\nValue = lots\n",
     "desc.ini:13: error: a number value needs a decimal Value, not \"lots\""},
    {"registry without key", "[Registry]\nName = x\n", "desc.ini:10: error: [Registry] needs a Key"},
    {"shortcut without target", "[Shortcut]\nName = x\n", "desc.ini:10: error: [Shortcut] needs a Target"},
    {"bad root", "[Registry]\nRoot = HKEY_LOCAL\nKey = \\A\n",
     "desc.ini:11: error: Root: unknown registry root \"HKEY_LOCAL\""},
    {"missing source", "[Files]\nFile = nothing.txt -> [InstallDir]\\a.txt\n", "desc.ini:11: error: "},
    {"missing folder", "[Files]\nFolder = nothing -> [InstallDir]\n", "no such folder"},
    {"same destination twice",
     "[Files]\nFile = a.txt -> [InstallDir]\\A.txt\nFile = a.txt -> [installdir]\\a.TXT\n",
     "desc.ini:12: error: destination \"[InstallDir]\\a.TXT\" is also given at "},
    {"picture not BMP", "[Setup]\nSplashPicture = a.txt\n", "desc.ini:11: error: "},
    {"document type", "[Setup]\nReadme = a.txt\n", "desc.ini:11: error: Readme: a document must end in .htm"},
    {"volume size", "[Product]\nVolumeSize = 12k\n",
     "desc.ini:11: error: VolumeSize: expected a number of bytes"},
    // The list of installed programs opens these when clicked: web pages only.
    {"about page not on the web", "[Product]\nAboutUrl = file:///C:/Windows/notepad.exe\n",
     "desc.ini:11: error: AboutUrl: \"file:///C:/Windows/notepad.exe\" is not an http:// or https:// address"},
    {"help page with a blank", "[Product]\nHelpUrl = https://example.com/a b\n",
     "error: HelpUrl: \"https://example.com/a b\" is not an http:// or https:// address"},
    {"help page without a host", "[Product]\nHelpUrl = https://\n", "error: HelpUrl: \"https://\" is not"},
    {"icon outside the folder variables", "[Product]\nIcon = C:\\app.exe\n",
     "error: Icon: destination \"C:\\app.exe\" does not begin with a folder variable"},
    {"icon with a bad index", "[Product]\nIcon = [InstallDir]\\app.exe,x\n", "error: Icon: destination"},
};

// Adds nothing to the GoogleTest base; it only gives the suite its name and its parameter type.
class Broken : public ::testing::TestWithParam<BrokenCase> {};

// Runs once for each row of kBroken. It checks the message and also that the failed build neither
// replaced the setup file already there nor left another file beside it.
TEST_P(Broken, NamesFileAndLineAndLeavesNothing) {
    Workspace w;
    // Most rows name a.txt as a source. It must exist, or they would fail for a missing file
    // instead of the mistake they are about; its one byte is also what makes it no valid picture.
    w.Write("a.txt", "a");
    // Recognisable contents show afterwards whether the old file was touched.
    w.Write("out/Setup.exe", "an older setup file");
    // A second [Setup] or [Product] would itself be an error: merge the case's section.
    std::string body = GetParam().body;
    // Changed below for some rows, so each run needs its own copy.
    std::string head = DescriptionHead();
    for (const char* section : {"[Setup]\n", "[Product]\n"}) {
        // rfind with position 0 matches only at the start of the body, so this asks whether the
        // body begins with the section header.
        if (body.rfind(section, 0) == 0) {
            // Puts the rest of the body straight after the same header in the head. For
            // "[Setup]\nReadme = a.txt\n" the Readme line becomes the first line of the head's
            // [Setup]. The position is not checked, so DescriptionHead must contain both headers
            // in exactly this spelling.
            head.insert(head.find(section) + std::string(section).size(),
                        body.substr(std::string(section).size()));
            // The empty body also serves as the mark, read further down, that this row was merged.
            body.clear();
            head += "\n";
        }
    }
    w.Write("desc.ini", head + body);
    const RunResult r = w.Build();
    EXPECT_EQ(r.code, 3) << r.err;
    if (body.empty()) {
        // The merged line sits right below the section header; only the message matters here.
        const std::string expected = GetParam().expected;
        // Cuts the expected text down to the part from "error:" on, for example "error: Readme: a
        // document must end in .htm". A [Setup] or [Product] row must therefore contain "error:",
        // since substr throws when find returns npos.
        EXPECT_NE(r.err.find(expected.substr(expected.find("error:"))), std::string::npos) << r.err;
    } else {
        EXPECT_NE(r.err.find(GetParam().expected), std::string::npos) << r.err;
    }
    // Comparing the whole listing also catches temporary files and further volumes, which a check
    // of Setup.exe alone would miss.
    EXPECT_EQ(w.List("out"), std::vector<std::string>{"Setup.exe"});
    EXPECT_EQ(w.Read("out/Setup.exe"), "an older setup file");
}

// The last argument names each test after its row, so that a failure shows the case and not just
// an index.
INSTANTIATE_TEST_SUITE_P(Descriptions, Broken, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) {
                             std::string name;
                             // GoogleTest does not accept spaces or punctuation in these names, so
                             // "bad yes/no" becomes "bad_yes_no". Names must also stay unique
                             // after this, so two rows may not differ in punctuation alone. The
                             // cast is needed because isalnum is undefined for negative char
                             // values.
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(BuildErrors, AllDescriptionErrorsAreReportedAtOnce) {
    Workspace w;
    w.Write("desc.ini", "[Product]\nName = A/B\nVersion = 1\nInstallPath = C:\\x\n[Pages]\nFinish = later\n");
    const RunResult r = w.Build();
    EXPECT_EQ(r.code, 3);
    // Each error must appear in the same run; reading may not stop at the first one or at the end
    // of its section.
    EXPECT_NE(r.err.find("desc.ini:2: error: Name:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("desc.ini:4: error: InstallPath:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("desc.ini:6: error: Finish:"), std::string::npos) << r.err;
}

TEST(BuildErrors, FileLargerThanTwoGigabytes) {
    Workspace w;
    w.Write("huge.bin", "");
    // 2147483648 is 2 to the power of 31, one more than a signed 32-bit number can hold.
    std::filesystem::resize_file(w.Path("huge.bin"), 2147483648ULL);  // sparse: nothing is written
    w.Write("desc.ini", DescriptionHead() + "[Files]\nFile = huge.bin -> [InstallDir]\\huge.bin, stored\n");
    const RunResult r = w.Build();
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("desc.ini:11: error: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("larger than 2 GiB"), std::string::npos) << r.err;
    // The size has to be noticed before an output file is started.
    EXPECT_EQ(w.List("out"), std::vector<std::string>{});
}

TEST(BuildErrors, ShortcutsNeedAProgramGroup) {
    Workspace w;
    w.Write("desc.ini",
            "[Product]\nName = A\nVersion = 1\nInstallPath = [InstallDir]\n[Setup]\nLanguageFile = lang.lng\n"
            "[Shortcut]\nName = A\nTarget = [InstallDir]\\a.exe\n");
    const RunResult r = w.Build();
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("desc.ini:7: error: shortcuts need a ProgramGroup"), std::string::npos) << r.err;
}

// Five builds in one Workspace, each failing for a different reason. None may leave output, which
// the last line checks for them together.
TEST(BuildErrors, StubAndVolumeSizeAndLanguageFile) {
    Workspace w;
    w.Write("desc.ini", DescriptionHead());
    // The description is sound here, so the error is put down to the stub's own path, without a
    // line number.
    RunResult r =
        w.Run({"build", w.Arg("desc.ini"), "-o", w.Arg("out/Setup.exe"), "--stub", w.Arg("none.exe")});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("none.exe: error: cannot read the stub"), std::string::npos) << r.err;

    // The limit equals the stub's size exactly, which is already refused: a volume has to be
    // larger than the stub.
    r = w.Build({"--volume-size", std::to_string(Workspace::kStubSize)});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("is not larger than the stub"), std::string::npos) << r.err;

    // Without a [Setup] section no line could be blamed, so only the message is checked.
    w.Write("nolang.ini", "[Product]\nName = A\nVersion = 1\nInstallPath = [InstallDir]\n");
    r = w.Build({}, "nolang.ini");
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("no language file"), std::string::npos) << r.err;

    w.Write("notlang.txt", "Key=Value\r\n");
    w.Write("badlang.ini",
            "[Product]\nName = A\nVersion = 1\nInstallPath = [InstallDir]\n[Setup]\n"
            "LanguageFile = notlang.txt\n");
    r = w.Build({}, "badlang.ini");
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("badlang.ini:6: error: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not a language file"), std::string::npos) << r.err;

    w.Write("desc.ini", DescriptionHead());
    r = w.Build({}, "desc.ini", "missing-folder/Setup.exe");
    // Exit code 4 sets a failure to write the output apart from code 3 for input that cannot be
    // packed.
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("cannot be created"), std::string::npos) << r.err;
    EXPECT_EQ(w.List("out"), std::vector<std::string>{});
}

TEST(CommandLine, UsageHelpAndVersion) {
    Workspace w;
    // Code 2 stands for wrong usage; help and version return 0. The test writes neither d.ini nor
    // a stub, so these rows also show that the arguments are judged before the files they name.
    const struct {
        std::vector<std::string> args;
        int code;
        const char* text;
    } cases[] = {
        {{}, 2, "no command"},
        {{"pack"}, 2, "unknown command pack"},
        {{"--help"}, 0, "tarvpack build DESCRIPTION"},
        {{"--version"}, 0, "tarvpack " TARV_VERSION " ("},
        {{"build", "d.ini"}, 2, "build needs -o OUT.exe"},
        {{"build", "d.ini", "-o", "x.exe"}, 2, "build needs --stub"},
        {{"build", "d.ini", "-o", "x.exe", "--stub", "s", "-j", "0"}, 2, "-j needs a number"},
        {{"build", "d.ini", "-o", "x.exe", "--stub", "s", "--set-id", "123"}, 2, "23 decimal digits"},
        {{"build", "d.ini", "-o", "x.exe", "--stub", "s", "--volume-size", "3000000000"}, 2, "--volume-size"},
        {{"build", "d.ini", "--frobnicate"}, 2, "unknown option --frobnicate"},
        {{"list"}, 2, "list needs exactly one"},
        {{"extract", "a.exe"}, 2, "extract needs SETUP.exe and DIR"},
    };
    for (const auto& c : cases) {
        const RunResult r = w.Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.text;
        // Both streams are searched as one text, so the table does not say which of them carries a
        // message.
        EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << r.out << r.err;
    }
}

// Without --stub, build packs behind the first stub that exists among the kit's places (the
// installed kit's, then the build tree's) and says which; --stub overrides them; with none there it
// stops before writing anything and names the places it looked in.
TEST(CommandLine, DefaultStub) {
    // The Chinese folder name makes the stub's path non-ASCII, both for opening it and for
    // printing it.
    const std::string kit = "工具包/share/tarvinstall/setup.exe";
    const std::string tree = "tree/release-programs/setup.exe";
    // With the two letters in front, the length is exactly kStubSize, so the stub can later be
    // compared with that many bytes from the start of the setup file. The second stub has other
    // bytes, which tells the two apart.
    const std::string kitBytes = "MZ" + RandomBytes(Workspace::kStubSize - 2, 11);
    const std::string treeBytes = "MZ" + RandomBytes(Workspace::kStubSize - 2, 12);
    const struct {
        const char* name;
        bool kitThere, treeThere, explicitStub;
        const char* used;  // the stub whose bytes start the setup file; null: the build fails
    } cases[] = {
        {"the kit's first", true, true, false, "kit"},
        {"the tree's when no kit", false, true, false, "tree"},
        {"--stub over both", true, true, true, "explicit"},
        {"none anywhere", false, false, false, nullptr},
    };
    for (const auto& c : cases) {
        // Adds the row's name to failures inside the loop, which otherwise would all point to the
        // same lines.
        SCOPED_TRACE(c.name);
        Workspace w;
        w.Write("desc.ini", DescriptionHead());
        if (c.kitThere) w.Write(kit, kitBytes);
        if (c.treeThere) w.Write(tree, treeBytes);
        // Both paths are set in each case, whether or not the files exist. Their order is the
        // order of preference.
        w.SetDefaultStubs({w.Path(kit), w.Path(tree)});
        // Even with --quiet, the line that names a default stub is expected in the output below.
        std::vector<std::string> args = {"build", w.Arg("desc.ini"), "-o", w.Arg("out/Setup.exe"), "--quiet"};
        if (c.explicitStub) args.insert(args.end(), {"--stub", w.Arg("stub.exe")});
        const RunResult r = w.Run(args);
        // This must come before c.used is turned into a std::string, which may not be built from a
        // null pointer.
        if (c.used == nullptr) {
            // Having no stub counts as wrong usage, code 2; a stub that was named but cannot be
            // read gives code 3.
            EXPECT_EQ(r.code, 2);
            EXPECT_NE(r.err.find("build needs --stub setup.exe: there is none where the kit keeps it"),
                      std::string::npos)
                << r.err;
            // Both places must be named, so the user can see where a stub was looked for.
            EXPECT_NE(r.err.find(w.Arg(kit)), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(w.Arg(tree)), std::string::npos) << r.err;
            EXPECT_FALSE(w.Exists("out/Setup.exe"));
            continue;
        }
        // The checks below read the setup file, so a failed build ends the test, including the
        // rows still to come.
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string used = c.used;
        const std::string expected = used == "kit"    ? kitBytes
                                     : used == "tree" ? treeBytes
                                                      : w.Read("stub.exe");
        // The setup file begins with the stub unchanged; the packed data follows it.
        EXPECT_EQ(w.Read("out/Setup.exe").substr(0, Workspace::kStubSize), expected);
        if (used == "explicit") {
            // A stub given on the command line is already known to the caller and is not
            // announced.
            EXPECT_EQ(r.out.find("stub "), std::string::npos) << r.out;
        } else {
            EXPECT_NE(r.out.find("stub " + w.Arg(used == "kit" ? kit : tree) + "\n"), std::string::npos)
                << r.out;
        }
    }
}

TEST(Destinations, CanonicalFormAndRefusals) {
    const struct {
        // Given in UTF-8, while the canonical form is GB2312: the three bytes E4 B8 AD of 中 become
        // D6 D0.
        const char* written;
        const char* canonical;  // nullptr: refused
    } cases[] = {
        {"[installdir]\\a\\b.txt", "[InstallDir]\\a\\b.txt"},
        {"[WINDOWS DIRECTORY]\\Fonts", "[Windows Directory]\\Fonts"},
        {"[InstallDir]", "[InstallDir]"},
        {"[Absolute Directory]D:\\Data\\x", "[Absolute Directory]D:\\Data\\x"},
        {"[TempFileDir]\\\xE4\xB8\xAD.txt", "[TempFileDir]\\\xD6\xD0.txt"},  // 中
        {"[InstallDir]a.txt", nullptr},
        {"[InstallDir]\\a\\\\b", nullptr},
        {"[InstallDir]\\a/b", nullptr},
        {"[InstallDir]\\.\\b", nullptr},
        {"[InstallDir]\\c:x", nullptr},
        {"[Absolute Directory]", nullptr},
        {"[Absolute Directory]D:\\..\\x", nullptr},
        {"InstallDir\\a", nullptr},
        {"[Program Files", nullptr},
        {"[InstallDir]\\\xF0\x9F\x98\x80", nullptr},
    };
    // An accepted variable may be written in any letter case and gets its standard spelling, while
    // the rest of the path keeps its own case. After [InstallDir] a backslash must follow, but
    // [Absolute Directory] is followed directly by the drive.
    for (const auto& c : cases) {
        std::string gb, why;
        const bool ok = CanonicalDestination(c.written, gb, why);
        EXPECT_EQ(ok, c.canonical != nullptr) << c.written << ": " << why;
        // Tests the pointer as well, because a wrongly accepted row has no canonical text to
        // compare with.
        if (ok && c.canonical) {
            EXPECT_EQ(gb, c.canonical);
        }
    }
}

TEST(Destinations, FolderChainsListParentsFirstAndOnce) {
    std::vector<std::string> folders;
    // Adds three entries: the variable itself, then a, then a\b, so that a folder can be created
    // after its parent.
    AddFolderChain("[InstallDir]\\a\\b", folders);
    // Only the last level is new, because "A" matches the "a" already listed without regard to
    // case. The new entry still keeps the spelling it was given.
    AddFolderChain("[InstallDir]\\A\\c", folders);
    // Neither the bare variable nor the drive "D:" is listed; the chain starts at D:\Data.
    AddFolderChain("[Absolute Directory]D:\\Data\\x", folders);
    AddFolderChain("[Windows Directory]", folders);
    EXPECT_EQ(folders, (std::vector<std::string>{"[InstallDir]", "[InstallDir]\\a", "[InstallDir]\\a\\b",
                                                 "[InstallDir]\\A\\c", "[Absolute Directory]D:\\Data",
                                                 "[Absolute Directory]D:\\Data\\x", "[Windows Directory]"}));
}

TEST(TextConversion, Gb2312BothWays) {
    std::string gb, utf8;
    ASSERT_TRUE(Utf8ToGb2312("A\xE5\x9B\xBE\xE5\x83\x8F", gb));  // A图像
    // One byte for the letter and two for each Chinese character, where UTF-8 needs three.
    EXPECT_EQ(gb, "A\xCD\xBC\xCF\xF1");
    ASSERT_TRUE(Gb2312ToUtf8(gb, utf8));
    EXPECT_EQ(utf8, "A\xE5\x9B\xBE\xE5\x83\x8F");
    EXPECT_FALSE(Utf8ToGb2312("\xE9\xBE\x98", gb)) << "a Big5-only character (a rare form)";
    // The byte FF cannot occur in UTF-8, so this fails on reading the input, unlike the line
    // above, where the character is valid but has no GB2312 form.
    EXPECT_FALSE(Utf8ToGb2312("\xFF", gb)) << "not UTF-8";
    EXPECT_FALSE(Gb2312ToUtf8("\xCD", utf8)) << "a lead byte alone";
    // The byte 81 does not begin a GB2312 character and is shown as an escape. It does not take
    // the next byte with it: 40 is still printed as "@".
    EXPECT_EQ(DisplayGb2312("a\x81\x40"), "a\\x81@");
}

}  // namespace
}  // namespace tarvpack::test
