// The project's code page: a Big5 product (CodePage = big5) builds, lists, extracts and verifies
// with Chinese names whose Big5 bytes hold "\", "]" and letters as trail bytes; characters that
// Big5 lacks are refused with file and line; GB2312 stays the default, byte for byte.
#include <gtest/gtest.h>

#include <map>

#include "set_reader.h"
#include "tarvpack_test_support.h"
#include "text_convert.h"

namespace tarvpack::test {
namespace {

namespace fs = std::filesystem;
using tarv::FieldCode;
using tarv::SubTaskType;

// UTF-8 and Big5 forms of the characters the cases use. 許 and 功 end in 0x5C ("\"), 設 in 0x5D
// ("]"); 兀 and 乙 differ only in a trail byte that reads as "a" or "A".
struct Word {
    const char* utf8;
    // Spelled as hex escapes, the bytes do not depend on the encoding the compiler assumes for the
    // source.
    const char* big5;
};
constexpr Word kXu = {"\xE8\xA8\xB1", "\xB3\x5C"};                            // 許
constexpr Word kGong = {"\xE5\x8A\x9F", "\xA5\x5C"};                          // 功
constexpr Word kNeng = {"\xE8\x83\xBD", "\xAF\xE0"};                          // 能
constexpr Word kShe = {"\xE8\xA8\xAD", "\xB3\x5D"};                           // 設
constexpr Word kWu = {"\xE5\x85\x80", "\xA4\x61"};                            // 兀
constexpr Word kYi = {"\xE4\xB9\x99", "\xA4\x41"};                            // 乙
constexpr Word kViewer = {"\xE5\x9C\x96\xE5\x83\x8F", "\xB9\xCF\xB9\xB3"};    // 圖像
constexpr Word kSoftware = {"\xE8\xBB\x9F\xE9\xAB\x94", "\xB3\x6E\xC5\xE9"};  // 軟體
// The characters without a Big5 form have a UTF-8 spelling only; they serve the refusal cases.
constexpr const char* kMenUtf8 = "\xE4\xBB\xAC";                              // 们: GB2312 only
constexpr const char* kZheUtf8 = "\xE8\xBF\x99";                              // 这: GB2312 only

// Returning std::string lets these be joined with literals by "+", which two plain character
// pointers would not allow.
std::string U(const Word& w) { return w.utf8; }
std::string B(const Word& w) { return w.big5; }

TEST(ProjectCodePages, SettingsAndDeclarations) {
    const struct {
        const char* value;
        unsigned id;  // 0: refused
    } settings[] = {{"936", 936},  {"gb2312", 936}, {"GB2312", 936}, {"950", 950}, {"big5", 950},
                    {"Big5", 950}, {"BIG5", 950},   {"utf-8", 0},    {"big-5", 0}, {"", 0}};
    for (const auto& c : settings) {
        // Starting from Big5 makes the 936 rows show that FromSetting really writes its result.
        // For a refused value only the return value is checked, so nothing is promised here about
        // what codePage then holds.
        ProjectCodePage codePage = ProjectCodePage::Big5();
        EXPECT_EQ(ProjectCodePage::FromSetting(c.value, codePage), c.id != 0) << c.value;
        if (c.id != 0) {
            EXPECT_EQ(codePage.Id(), c.id) << c.value;
        }
    }
    // Unlike a setting, a declaration is not refused in these rows: a missing encoding, an empty
    // document and an unclosed quote fall back to 936. Single quotes, spaces around the equals
    // sign and lower case are accepted for Big5.
    const struct {
        const char* document;
        unsigned id;
    } declarations[] = {
        {"<?xml version=\"1.0\" encoding=\"Big5\"?>\r\n<InstallProject>", 950},
        {"<?xml version='1.0' encoding = 'big5'?>", 950},
        {"<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n", 936},
        {"<?xml version=\"1.0\" encoding=\"GBK\"?>", 936},
        {"<?xml version=\"1.0\"?>\r\n<x encoding=\"Big5\">", 936},  // only the first line declares
        {"", 936},
        {"<?xml version=\"1.0\" encoding=\"Big5", 936},
    };
    for (const auto& c : declarations)
        EXPECT_EQ(ProjectCodePage::FromDeclaration(c.document).Id(), c.id) << c.document;
}

TEST(ProjectCodePages, ConversionsAndDoubleByteAwareSearches) {
    const ProjectCodePage big5 = ProjectCodePage::Big5();
    std::string bytes, utf8;
    // The result is the five bytes 41 B3 5C A5 5C, two of which look like backslashes; the way
    // back must pair each with the lead byte before it.
    ASSERT_TRUE(big5.FromUtf8("A" + U(kXu) + U(kGong), bytes));
    EXPECT_EQ(bytes, "A" + B(kXu) + B(kGong));
    ASSERT_TRUE(big5.ToUtf8(bytes, utf8));
    EXPECT_EQ(utf8, "A" + U(kXu) + U(kGong));
    EXPECT_FALSE(big5.FromUtf8(kMenUtf8, bytes)) << "a simplified character";
    EXPECT_FALSE(big5.ToUtf8("\xB3", utf8)) << "a lead byte alone";
    EXPECT_FALSE(big5.ToUtf8("\x81\x40", utf8)) << "outside Big5";
    // Display has to cope with bytes that are not valid text, since it is meant for showing them:
    // the lone lead byte comes out as the four characters \xB3 instead of failing as ToUtf8 does.
    EXPECT_EQ(big5.Display("a\xB3"), "a\\xB3");
    EXPECT_FALSE(ProjectCodePage::Gb2312().IsText(B(kXu))) << "0x5C is no GB2312 trail byte";

    // "[InstallDir]\許\設.txt": the backslashes and "]" inside the characters are not found.
    const std::string path = "[InstallDir]\\" + B(kXu) + "\\" + B(kShe) + ".txt";
    // Byte positions: "[InstallDir]" fills 0 to 11, the first real backslash is at 12, 許 takes 13
    // and 14, the second backslash is at 15, and 設 takes 16 and 17.
    EXPECT_EQ(big5.Find(path, '\\'), 12u);
    // The search starts on the lead byte of 許. A plain byte search would stop at 14, the trail
    // byte 0x5C, instead of 15.
    EXPECT_EQ(big5.Find(path, '\\', 13), 15u);
    EXPECT_EQ(big5.ReverseFind(path, '\\'), 15u);
    // The real "]" at 11 lies before the start, and the 0x5D at 17 belongs to 設, so nothing is
    // found.
    EXPECT_EQ(big5.Find(path, ']', 12), std::string::npos);
    // A byte-wise search from the end would report position 1 here. Whether the last byte is a
    // backslash can be told only by knowing where its character begins.
    EXPECT_EQ(big5.ReverseFind(B(kXu), '\\'), std::string::npos);
    EXPECT_EQ(big5.Upper("a" + B(kWu) + "b"), "A" + B(kWu) + "B");
    // Raising letters byte by byte would turn A4 61 into A4 41, that is 兀 into 乙, and two
    // different file names would then compare as equal.
    EXPECT_NE(big5.Upper(B(kWu)), big5.Upper(B(kYi)));
}

// A Traditional Chinese product: names in [Product], a Folder tree, a File, a shortcut and a
// registry operation, each with characters whose Big5 bytes look like separators.
class Big5Product : public ::testing::Test {
protected:
    // The names on disk and the description are written in UTF-8; only what build makes of them is
    // Big5. The tests below therefore expect U() in paths and printed output and B() in project
    // texts.
    void SetUp() override {
        w.Write("app/" + U(kGong) + U(kNeng) + "/" + U(kXu) + ".txt", TextBytes(3000, 1));
        w.Write("app/" + U(kGong) + U(kNeng) + "/" + U(kShe) + "/a.txt", "a");
        // The two files have different contents, so that one overwriting or replacing the other
        // shows up when the extracted files are compared.
        w.Write("app/" + U(kWu) + ".txt", "wu");
        w.Write("app/" + U(kYi) + ".txt", "yi");
        w.Write("app/" + U(kViewer) + ".exe", "MZ" + RandomBytes(2000, 2));
        w.Write("data.bin", RandomBytes(500, 3));
        // InstallPath, ProgramGroup and Key each end in 許 or 功, whose last Big5 byte is 0x5C. Code
        // that trims a trailing backslash or splits at backslash bytes would cut these characters
        // in half.
        w.Write("desc.ini",
                "[Product]\n"
                "CodePage = big5\n"
                "Name = " +
                    U(kViewer) +
                    "\n"
                    "Version = 2.0\n"
                    "Company = " +
                    U(kSoftware) +
                    "\n"
                    "InstallPath = [Program Files]\\" +
                    U(kSoftware) + "\\" + U(kXu) +
                    "\n"
                    "ProgramGroup = " +
                    U(kSoftware) + "\\" + U(kGong) +
                    "\n"
                    "[Setup]\n"
                    "LanguageFile = lang.lng\n"
                    "Uninstaller = none\n"
                    "[Files]\n"
                    "Folder = app -> [InstallDir]\n"
                    "File = data.bin -> [InstallDir]\\" +
                    U(kXu) + "\\" + U(kShe) +
                    ".bin, stored\n"
                    "[Shortcut]\n"
                    "Name = " +
                    U(kViewer) +
                    "\n"
                    "Target = [InstallDir]\\" +
                    U(kXu) + "\\" + U(kViewer) +
                    ".exe\n"
                    "[Registry]\n"
                    "Root = HKCU\n"
                    "Key = Software\\" +
                    U(kSoftware) + "\\" + U(kXu) +
                    "\n"
                    "Name = " +
                    U(kGong) +
                    "\n"
                    "Value = " +
                    U(kShe) + "\n");
    }

    // GoogleTest constructs a new fixture object for each test, so each one starts from its own
    // Workspace, filled by SetUp, and has to build before it can read a setup file.
    Workspace w;
};

TEST_F(Big5Product, BuildsListsExtractsAndVerifies) {
    const RunResult build = w.Build();
    ASSERT_EQ(build.code, 0) << build.err;
    // An empty error output also rules out warnings, which would leave the exit code at 0.
    EXPECT_EQ(build.err, "");
    const RunResult verify = w.Run({"verify", w.Arg("out/Setup.exe")});
    EXPECT_EQ(verify.code, 0) << verify.err;

    const RunResult list = w.Run({"list", w.Arg("out/Setup.exe")});
    ASSERT_EQ(list.code, 0) << list.err;
    // The list is printed in UTF-8, although the project behind it holds Big5 bytes. The expected
    // texts include the column padding, so a change to the layout of the list breaks them too.
    for (const std::string& text : {"Product        " + U(kViewer) + " 2.0", "Company        " + U(kSoftware),
                                    "Install path   [Program Files]\\" + U(kSoftware) + "\\" + U(kXu),
                                    "[InstallDir]\\" + U(kGong) + U(kNeng) + "\\" + U(kShe) + "\\a.txt",
                                    "[InstallDir]\\" + U(kXu) + "\\" + U(kShe) + ".bin"})
        EXPECT_NE(list.out.find(text), std::string::npos) << text << "\n" << list.out;

    const RunResult extract = w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg("x")});
    ASSERT_EQ(extract.code, 0) << extract.err;
    // Only the declaration line is compared; it is plain ASCII, while the texts after it are Big5.
    const std::string xml = w.Read("x/project.xml");
    EXPECT_EQ(xml.substr(0, xml.find("\r\n")), "<?xml version=\"1.0\" encoding=\"Big5\"?>");
    // Maps each source to the place extract gives it: the variable [InstallDir] becomes an
    // ordinary folder named InstallDir, and names return to UTF-8. data.bin shows a file renamed
    // by its File line, into a folder the source tree does not have.
    const std::map<std::string, std::string> extracted = {
        {"app/" + U(kGong) + U(kNeng) + "/" + U(kXu) + ".txt",
         "InstallDir/" + U(kGong) + U(kNeng) + "/" + U(kXu) + ".txt"},
        {"app/" + U(kGong) + U(kNeng) + "/" + U(kShe) + "/a.txt",
         "InstallDir/" + U(kGong) + U(kNeng) + "/" + U(kShe) + "/a.txt"},
        {"app/" + U(kWu) + ".txt", "InstallDir/" + U(kWu) + ".txt"},
        {"app/" + U(kYi) + ".txt", "InstallDir/" + U(kYi) + ".txt"},
        {"data.bin", "InstallDir/" + U(kXu) + "/" + U(kShe) + ".bin"},
    };
    for (const auto& [source, target] : extracted) EXPECT_EQ(w.Read("x/" + target), w.Read(source)) << target;
}

TEST_F(Big5Product, ProjectTextsAreBig5AndSplitAtRealBackslashesOnly) {
    // A failed build leaves no set to open, so the test stops here rather than at a later null
    // pointer.
    ASSERT_EQ(w.Build().code, 0);
    const auto set = OpenSet(w);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->CodePage(), ProjectCodePage::Big5());
    const tarv::InstallProject& p = set->Project();
    // Reads one field of task 2401 as its stored bytes, so the comparisons below see the Big5 form
    // and not a text converted back to UTF-8.
    const auto setting = [&](FieldCode code) {
        return p.GetFieldValue("2401", SubTaskType::kGetAllVar, code).Bytes();
    };
    EXPECT_EQ(setting(FieldCode::kProjectName), B(kViewer));
    EXPECT_EQ(setting(FieldCode::kInstallPath), "[Program Files]\\" + B(kSoftware) + "\\" + B(kXu));
    EXPECT_EQ(p.GetFieldValue("2404", SubTaskType::kGetValue, FieldCode::kDescription).Bytes(),
              B(kSoftware) + "\\" + B(kGong));
    // The shortcut's target splits at the backslash before the file name, not inside 許.
    EXPECT_EQ(Fields(p.FindTask("2404")->SubTaskAt(1))[1], "File=" + B(kViewer) + ".exe");
    // This value ends in the byte 0x5C, the second half of 許, so it also shows that nothing strips
    // it as a trailing separator.
    EXPECT_EQ(Fields(p.FindTask("2404")->SubTaskAt(1))[2], "Folder=[InstallDir]\\" + B(kXu));
    // HKCU is written out as the full root name, and the key gains the leading backslash that the
    // description left off. The last four fields have no line in the description; build fills them
    // in. The comparison covers their order as well.
    EXPECT_EQ(Fields(p.FindTask("2406")->SubTaskAt(0)),
              (std::vector<std::string>{"RegRootKey=HKEY_CURRENT_USER",
                                        "RegSubKey=\\Software\\" + B(kSoftware) + "\\" + B(kXu),
                                        "RegVarName=" + B(kGong), "RegVarValue=" + B(kShe), "RegDataType=0",
                                        "RegOperType=0", "IsOnlyToKey=0", "IsToDelete=1"}));

    // File-list lines parse into their destinations whole; 兀 and 乙 are two files, not one name
    // given twice in other letter case.
    std::vector<std::string> destinations;
    for (const FileListEntry& e : set->Files()) {
        // A line that was cut at a byte inside a character would be reported here together with
        // its text.
        EXPECT_EQ(e.problem, "") << e.line;
        destinations.push_back(e.destination);
    }
    // The folder 功能 ends in the bytes AF E0, neither of which looks like a separator; the
    // backslash-like byte in it is the second one, from 功.
    const std::string folder = "[InstallDir]\\" + B(kGong) + B(kNeng);
    // Files first, then folders, in byte order of their UTF-8 names: 乙 (E4..), 兀 (E5 85), 圖 (E5 9C).
    EXPECT_EQ(destinations,
              (std::vector<std::string>{
                  "[TempFileDir]\\~TarvInstall-Language.ini", "[InstallDir]\\" + B(kYi) + ".txt",
                  "[InstallDir]\\" + B(kWu) + ".txt", "[InstallDir]\\" + B(kViewer) + ".exe",
                  folder + "\\" + B(kXu) + ".txt", folder + "\\" + B(kShe) + "\\a.txt",
                  "[InstallDir]\\" + B(kXu) + "\\" + B(kShe) + ".bin"}));
    // Parents stand before their subfolders. The 許 folder comes last because only the File line's
    // destination needs it, and [TempFileDir] is not listed although the language file goes there.
    EXPECT_EQ(set->Folders(), (std::vector<std::string>{"[InstallDir]", folder, folder + "\\" + B(kShe),
                                                        "[InstallDir]\\" + B(kXu)}));
}

TEST(Big5Lines, FileListEntriesAndExtractionPaths) {
    const ProjectCodePage big5 = ProjectCodePage::Big5();
    const std::string destination = "[InstallDir]\\" + B(kXu) + "\\" + B(kGong) + ".txt";
    // The destination is everything before the first comma; of the numbers after it, the first is
    // the offset, here 3000. The backslash-like bytes in the destination must not disturb that
    // split.
    const FileListEntry e = ParseFileListEntry(destination + ",3000,12,A,2004-5-1 3:49:42", big5);
    EXPECT_EQ(e.problem, "");
    EXPECT_EQ(e.destination, destination);
    EXPECT_EQ(e.offset, 3000);
    fs::path relative;
    std::string why;
    ASSERT_TRUE(ExtractionPath(destination, relative, why, big5)) << why;
    // generic_u8string gives forward slashes on Windows too, so one expected text serves both
    // platforms.
    EXPECT_EQ(relative.generic_u8string(), "InstallDir/" + U(kXu) + "/" + U(kGong) + ".txt");
    // Read as GB2312, the same bytes are no names at all.
    EXPECT_FALSE(ExtractionPath(destination, relative, why));
    // "a許b" is one name; a lead byte without its trail byte is none.
    ASSERT_TRUE(ExtractionPath("[InstallDir]\\a\xB3\\b", relative, why, big5)) << why;
    // The input bytes after the folder are 61 B3 5C 62. The 5C completes 許, so the path has one
    // level below InstallDir; taken as a separator it would give a folder "a" plus a stray lead
    // byte and a file "b".
    EXPECT_EQ(relative.generic_u8string(), "InstallDir/a" + U(kXu) + "b");
    // Here the text ends right after B3, so no byte is left to complete the character.
    EXPECT_FALSE(ExtractionPath("[InstallDir]\\a\xB3", relative, why, big5));
}

TEST(Big5Descriptions, CharactersBig5LacksAreRefusedWithFileAndLine) {
    const struct {
        // Used only to label failures and to pick out the Folder case below, so renaming that row
        // means changing the comparison as well.
        const char* name;
        std::string body;  // below DescriptionHead("CodePage = big5\n"): line 11 is the first
        std::string expected;
    } cases[] = {
        {"text", std::string("[Run]\nDescription = ") + kMenUtf8 + "\nProgram = [InstallDir]\\a.exe\n",
         std::string("desc.ini:12: error: Description: \"") + kMenUtf8 +
             "\" has characters that Big5 does not have"},
        {"destination", std::string("[Files]\nFile = a.txt -> [InstallDir]\\") + kZheUtf8 + ".txt\n",
         "desc.ini:12: error: File: destination \"[InstallDir]\\" + std::string(kZheUtf8) +
             ".txt\" has characters that Big5 does not have"},
        {"found by Folder", "[Files]\nFolder = tree -> [InstallDir]\n", "desc.ini:12: error: "},
        {"registry", std::string("[Registry]\nKey = Software\\") + kZheUtf8 + "\n",
         "desc.ini:12: error: Key: \"\\Software\\" + std::string(kZheUtf8) +
             "\" has characters that Big5 does not have"},
    };
    for (const auto& c : cases) {
        Workspace w;
        w.Write("a.txt", "a");
        // This file exists in each case, but only the Folder row packs the tree. There the
        // description itself is plain ASCII, and the offending name is first met while walking the
        // folder.
        w.Write(std::string("tree/") + kZheUtf8 + ".txt", "z");
        w.Write("desc.ini", DescriptionHead("CodePage = big5\n") + c.body);
        const RunResult r = w.Build();
        EXPECT_EQ(r.code, 3) << c.name;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.name << "\n" << r.err;
        // The refusal must come before any output file is left behind, not just set the exit code.
        EXPECT_EQ(w.List("out"), std::vector<std::string>{}) << c.name;
        // The table holds only the position for this row; the message itself is checked here, and
        // the error still points to the Folder line that brought the file in.
        if (std::string(c.name) == "found by Folder") {
            EXPECT_NE(r.err.find("the name has characters that Big5 does not have"), std::string::npos)
                << r.err;
        }
    }

    Workspace w;
    w.Write("desc.ini", DescriptionHead("CodePage = utf-8\n"));
    const RunResult r = w.Build();
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("desc.ini:7: error: CodePage: expected 936, gb2312, 950 or big5, not \"utf-8\""),
              std::string::npos)
        << r.err;
}

TEST(DefaultCodePage, Gb2312ByteForByte) {
    Workspace w;
    w.Write("app/" + std::string("\xE6\x96\x87\xE6\xA1\xA3") + "/a.txt", TextBytes(2000, 1));  // 文档
    const std::string files = "[Files]\nFolder = app -> [InstallDir]\n";
    // Both output folders are made beforehand because build does not create a missing one.
    w.MakeFolder("default");
    w.MakeFolder("explicit");
    w.Write("desc.ini", DescriptionHead() + files);
    ASSERT_EQ(w.Build({}, "desc.ini", "default/Setup.exe").code, 0);
    for (const char* setting : {"936", "gb2312"}) {
        // The description is rewritten under the same name, so the CodePage line is the only
        // difference between the builds.
        w.Write("desc.ini", DescriptionHead(std::string("CodePage = ") + setting + "\n") + files);
        ASSERT_EQ(w.Build({}, "desc.ini", "explicit/Setup.exe").code, 0);
        // Whole setup files are compared, so anything build writes must be repeatable for the same
        // input; a build time or random value in the output would break this test.
        EXPECT_EQ(w.Read("explicit/Setup.exe"), w.Read("default/Setup.exe")) << setting;
    }
    ASSERT_EQ(w.Run({"extract", w.Arg("default/Setup.exe"), w.Arg("x")}).code, 0);
    const std::string xml = w.Read("x/project.xml");
    EXPECT_EQ(xml.substr(0, xml.find("\r\n")), "<?xml version=\"1.0\" encoding=\"GB2312\"?>");
    // The GB2312 name in the setup file has to come back as the UTF-8 name the folder had on disk.
    EXPECT_EQ(w.Read("x/InstallDir/\xE6\x96\x87\xE6\xA1\xA3/a.txt"),
              w.Read("app/\xE6\x96\x87\xE6\xA1\xA3/a.txt"));
}

TEST_F(Big5Product, ProjectModeTakesTheCodePageTheProjectDeclares) {
    ASSERT_EQ(w.Build().code, 0);
    // Extracting supplies x/project.xml, whose first line declares Big5; the second build below
    // starts from it.
    ASSERT_EQ(w.Run({"extract", w.Arg("out/Setup.exe"), w.Arg("x")}).code, 0);
    w.Write("more/" + U(kGong) + "/" + U(kXu) + ".txt", "more");
    // No CodePage is given here, so the declaration in the project file is the only source of
    // Big5.
    const std::string mode =
        "[Setup]\nLanguageFile = lang.lng\n[Files]\nFolder = more -> [InstallDir]\\" + U(kShe) + "\n";
    w.Write("mode.ini", "[Product]\nProject = x/project.xml\n" + mode);
    const RunResult build = w.Build({}, "mode.ini", "out/Again.exe");
    ASSERT_EQ(build.code, 0) << build.err;
    const auto set = OpenSet(w, "out/Again.exe");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->CodePage(), ProjectCodePage::Big5());
    // Just the language file and the one file below "more": the files packed by the first build
    // are not carried over with its project.
    ASSERT_EQ(set->Files().size(), 2u);
    // 設 comes from the Folder line's destination, 功 and 許 from the tree below "more", and the
    // parts are joined with real backslashes.
    EXPECT_EQ(set->Files()[1].destination,
              "[InstallDir]\\" + B(kShe) + "\\" + B(kGong) + "\\" + B(kXu) + ".txt");
    // mode.ini names no product, so this text can only come from the project file, and its bytes
    // must arrive unchanged.
    EXPECT_EQ(set->Project().GetFieldValue("2401", SubTaskType::kGetAllVar, FieldCode::kProjectName).Bytes(),
              B(kViewer));
    EXPECT_EQ(w.Run({"verify", w.Arg("out/Again.exe")}).code, 0);

    // CodePage in the description decides; one that contradicts the declaration is warned about.
    w.Write("mode.ini", "[Product]\nProject = x/project.xml\nCodePage = gb2312\n" + mode);
    // Two separate things happen: the contradiction alone gives a warning, and the build then
    // fails because the Big5 names cannot be read as GB2312.
    const RunResult contradicted = w.Build({}, "mode.ini", "out/Gb.exe");
    EXPECT_EQ(contradicted.code, 3) << "the Chinese names are not GB2312";
    EXPECT_NE(contradicted.err.find("mode.ini:3: warning: CodePage: "), std::string::npos)
        << contradicted.err;
    EXPECT_NE(contradicted.err.find("its texts are taken as GB2312"), std::string::npos) << contradicted.err;
}

}  // namespace
}  // namespace tarvpack::test
