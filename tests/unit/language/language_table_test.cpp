/*
 * Feeds small hand-built language files to LanguageTable and pins which section it picks for a
 * locale, which lines it keeps, how a key's text is found or replaced, and what gets saved. Most
 * tests join lines with File and pass the bytes to the fixture's Load, which writes them to path_
 * and loads them into a new table; the results are then compared as raw bytes. A lookup needs a
 * load before it, as a new table has no code and no lines. The last tests repeat this with the
 * active code page switched by a CodePageScope, because a double-byte character can contain bytes
 * that the syntax also uses.
 */
#include "text/language_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_id_print.h"
#include "support/temp_dir.h"
#include "text/code_page.h"

namespace tarv {
namespace {

// Joins lines into file bytes, each ended by CR LF.
std::string File(const std::vector<std::string>& lines) {
    std::string bytes;
    // An empty string still gives its CR LF, so {"a", ""} becomes "a\r\n\r\n"; an empty list gives
    // no bytes at all.
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// Copies the entries into plain strings, so that one EXPECT_EQ checks count, order and bytes of a
// whole section and prints both sides when they differ.
std::vector<std::string> Lines(const BoundStringList& list) {
    std::vector<std::string> out;
    for (const BoundString& s : list) out.push_back(s.Bytes());
    return out;
}

using Strings = std::vector<std::string>;

// Big5: each character's trail byte is a character that the file's syntax uses.
const std::string kBig5Backslash = "\xB3\x5C";  // trail "\"
const std::string kBig5Bracket = "\xA5\x5D";    // trail "]"
const std::string kBig5Bar = "\xA6\x7C";        // trail "|"
const std::string kBig5Open = "\xA4\x5B";       // trail "["
// Trail bytes "[", "\", "]" and "|" stand at offsets 1, 3, 5 and 7, so a scan that looks at single
// bytes meets four syntax characters in this one text. It must stay below its four parts: strings
// at namespace scope are initialised in the order of their definitions.
const std::string kBig5Text = kBig5Open + kBig5Backslash + kBig5Bracket + kBig5Bar;
// GB2312 "install".
const std::string kGbText = "\xB0\xB2\xD7\xB0";

// One file with a GB2312 section and a Big5 section, as a Chinese product ships it.
const std::string kChineseFile = File({
    "[Language=804]",
    "InstallDesc=" + kGbText,
    "[Language=404,c04,1404]",
    "InstallDesc=" + kBig5Text,
    "NextButtonDesc=" + kBig5Bracket,
});

// GoogleTest builds a new fixture object for each test, so dir_ and path_ are not carried from one
// test to the next. Within a test, repeated calls of Load reuse path_, and each replaces the file
// of the call before.
class LanguageTableTest : public ::testing::Test {
protected:
    // Writes the bytes as the language file and loads it into a table for the locale.
    LanguageTable Load(unsigned lcid, const std::string& bytes) {
        test::WriteBytes(path_, bytes);
        LanguageTable table(lcid);
        table.LoadLanguageFile(path_);
        return table;
    }

    test::TempDir dir_;
    // Must be declared after dir_, because members are initialised in declaration order and this
    // one calls dir_.File.
    const std::string path_ = dir_.File("~TarvInstall-Language.ini");
};

// The code is what section headers are compared with, so its form decides what can match. Leading
// zeros count: 0x0409 gives "409", and a header that says 0409 is not a match for it. Zero still
// gives one digit, "0".
TEST(LanguageCodeTest, IsUpperCaseHexWithoutLeadingZeros) {
    const struct {
        unsigned lcid;
        const char* code;
    } cases[] = {
        {0x0409, "409"},
        {0x0804, "804"},
        {0x0C04, "C04"},
        {0x1404, "1404"},
        {0x040A, "40A"},
        {0x0C0A, "C0A"},
        {0x0404, "404"},
        {0x0007, "7"},
        {0, "0"},
        {0x20804, "20804"},  // sort bits stay as leading digits
        {0xABCDEF12, "ABCDEF12"},
        {0xFFFFFFFF, "FFFFFFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageCodeOfLocale(c.lcid).Bytes(), c.code) << std::hex << c.lcid;
        // The table must derive its code from the locale just as the free function does, and has
        // it before anything is loaded.
        EXPECT_EQ(LanguageTable(c.lcid).SystemLanguageCode().Bytes(), c.code) << std::hex << c.lcid;
    }
}

TEST_F(LanguageTableTest, BeforeLoadingNothingIsChosen) {
    LanguageTable table(0x0409);
    // The empty code sets an unloaded table apart from one whose file was missing, which reports
    // "409".
    EXPECT_EQ(table.GetLanguageCode().Bytes(), "");
    EXPECT_EQ(table.SectionLines().Count(), 0);
    EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), "");
    EXPECT_EQ(table.FindMessageLine(MessageId::kInstallDesc), -1);
}

// A header's codes are what stands between "=" and its last character, split at commas and
// compared without regard to letter case. For 0x0C04, "[Language=404,c04,1404]" gives 404, c04 and
// 1404, and the second one matches. The code reported is the locale's own spelling, "C04", not the
// header's.
TEST_F(LanguageTableTest, ChoosesTheSectionOfTheSystemLocale) {
    const struct {
        const char* name;
        unsigned lcid;
        Strings file;
        const char* code;
        Strings lines;
    } cases[] = {
        {"exact code, not the first section",
         0x0409,
         {"[Language=804]", "InstallDesc=zh", "[Language=409]", "InstallDesc=en", "[Language=411]",
          "InstallDesc=ja"},
         "409",
         {"InstallDesc=en"}},
        {"lower-case code in the header",
         0x0C04,
         {"[Language=804]", "InstallDesc=zh", "[Language=404,c04,1404]", "InstallDesc=tw"},
         "C04",
         {"InstallDesc=tw"}},
        {"first code of a list",
         0x0404,
         {"[Language=804]", "InstallDesc=zh", "[Language=404,c04,1404]", "InstallDesc=tw"},
         "404",
         {"InstallDesc=tw"}},
        {"last code of a list",
         0x1404,
         {"[Language=804]", "InstallDesc=zh", "[Language=404,c04,1404]", "InstallDesc=tw"},
         "1404",
         {"InstallDesc=tw"}},
        {"first of two sections with the code",
         0x0409,
         {"[Language=804]", "InstallDesc=zh", "[Language=409]", "InstallDesc=one", "[Language=809,409]",
          "InstallDesc=two"},
         "409",
         {"InstallDesc=one"}},
        {"section ends at the next line that begins with [",
         0x0409,
         {"[Language=409]", "InstallDesc=en", "[Other]", "NextButtonDesc=other"},
         "409",
         {"InstallDesc=en"}},
        {"a [ later in a line does not end the section",
         0x0409,
         {"[Language=409]", "InstallDesc=[InstallDir]", " [x]", "NextButtonDesc=n"},
         "409",
         {"InstallDesc=[InstallDir]", " [x]", "NextButtonDesc=n"}},
        {"matching header on the last line",
         0x0409,
         {"[Language=804]", "InstallDesc=zh", "[Language=409]"},
         "409",
         {}},
        {"the header's last character is dropped, whatever it is",
         0x0409,
         {"[Language=804]", "InstallDesc=zh", "[Language=409x", "InstallDesc=en"},
         "409",
         {"InstallDesc=en"}},
        {"empty code after a trailing comma",
         0x0409,
         {"[Language=804]", "InstallDesc=zh", "[Language=411,409,]", "InstallDesc=en"},
         "409",
         {"InstallDesc=en"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LanguageTable table = Load(c.lcid, File(c.file));
        EXPECT_EQ(table.GetLanguageCode().Bytes(), c.code);
        // For locale 0x0409 the code cannot tell a match from the fallback, as both report "409".
        // The lines do: in the matching cases another locale's section stands first, and the
        // fallback would serve that one.
        EXPECT_EQ(Lines(table.SectionLines()), c.lines);
    }
}

// When no header matches, the lines from the second one up to the next line that begins with "["
// are kept, and the code becomes "409" whatever the locale or the first header says.
TEST_F(LanguageTableTest, WithoutAMatchingHeaderTheFirstSectionServesAs409) {
    // The last character of a header is dropped before its codes are compared. "[Language=411,409"
    // therefore yields 411 and 40, and "[Language=409] " yields "409]"; neither holds 409, so the
    // first section is served.
    const struct {
        const char* name;
        unsigned lcid;
        Strings file;
        Strings lines;
    } cases[] = {
        {"no section for the locale",
         0x0409,
         {"[Language=804]", "InstallDesc=zh", "NextButtonDesc=n", "[Language=411]", "InstallDesc=ja"},
         {"InstallDesc=zh", "NextButtonDesc=n"}},
        {"blank after the comma is part of the code",
         0x0C04,
         {"[Language=804]", "InstallDesc=zh", "[Language=404, c04]", "InstallDesc=tw"},
         {"InstallDesc=zh"}},
        {"blank before the closing bracket is part of the code",
         0x0C04,
         {"[Language=804]", "InstallDesc=zh", "[Language=404,c04 ]", "InstallDesc=tw"},
         {"InstallDesc=zh"}},
        {"leading zeros do not match",
         0x0409,
         {"[Language=804]", "InstallDesc=zh", "[Language=0409]", "InstallDesc=en"},
         {"InstallDesc=zh"}},
        {"header without = is never chosen",
         0x0409,
         {"[Language=804]", "InstallDesc=zh", "[409]", "InstallDesc=en"},
         {"InstallDesc=zh"}},
        {"header without ] loses the last character of its last code",
         0x0409,
         {"[Language=804]", "InstallDesc=zh", "[Language=411,409", "InstallDesc=en"},
         {"InstallDesc=zh"}},
        {"anything after ] spoils the last code",
         0x0409,
         {"[Language=804]", "InstallDesc=zh", "[Language=409] ", "InstallDesc=en"},
         {"InstallDesc=zh"}},
        {"empty code list",
         0x0409,
         {"[Language=804]", "InstallDesc=zh", "[Language=]", "InstallDesc=en"},
         {"InstallDesc=zh"}},
        {"lines from the second line, whatever the first holds",
         0x0409,
         {"InstallDesc=lost", "InstallDesc=kept", "[Language=804]", "InstallDesc=zh"},
         {"InstallDesc=kept"}},
        {"a file of one header", 0x0409, {"[Language=804]"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LanguageTable table = Load(c.lcid, File(c.file));
        // Holds for the 0x0C04 cases too: the fallback does not report the locale's own code.
        EXPECT_EQ(table.GetLanguageCode().Bytes(), "409");
        EXPECT_EQ(Lines(table.SectionLines()), c.lines);
    }
}

TEST_F(LanguageTableTest, FallbackServesTheFirstSectionsTexts) {
    const LanguageTable table = Load(0x0409, File({"[Language=804]", "InstallDesc=" + kGbText}));
    // The code says nothing certain about the language of the texts: here "409" goes with the
    // GB2312 bytes of the 804 section. Code that names a file after it, as the saving test does,
    // gets 409.ini for Chinese text.
    EXPECT_EQ(table.GetLanguageCode().Bytes(), "409");
    EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), kGbText);
}

// The first line is taken as a header even if it is not one, and in these cases no line follows
// it. Loading reports no error; the caller sees only the code "409" and a table without lines.
TEST_F(LanguageTableTest, MissingEmptyOrShapelessFileLeavesAnEmptyTableUnder409) {
    const struct {
        const char* name;
        const char* bytes;  // null: no file at all
    } cases[] = {
        {"missing file", nullptr},
        {"empty file", ""},
        {"single line", "InstallDesc=only"},
        // Lines end only at CR LF: a file with bare LF is one long header line.
        {"LF line ends", "[Language=409]\nInstallDesc=en\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Named after the case and not path_, so that the missing file is really missing and
        // cannot be one left by another case.
        const std::string path = dir_.File(std::string(c.name) + ".ini");
        // The empty file has a non-null pointer to "", so it is created with zero bytes; only the
        // first case skips the write.
        if (c.bytes) test::WriteBytes(path, c.bytes);
        LanguageTable table(0x0409);
        table.LoadLanguageFile(path);
        EXPECT_EQ(table.GetLanguageCode().Bytes(), "409");
        EXPECT_EQ(table.SectionLines().Count(), 0);
        // Walks the numbers below the count, which include 35, the one without a key name.
        for (unsigned n = 0; n < kMessageIdCount; ++n)
            EXPECT_EQ(table.GetMessage(static_cast<MessageId>(n)).Bytes(), "") << n;
    }
}

TEST_F(LanguageTableTest, LoadingAgainReplacesCodeAndLines) {
    LanguageTable table(0x0804);
    test::WriteBytes(path_, File({"[Language=409]", "InstallDesc=en", "[Language=804]", "InstallDesc=zh"}));
    table.LoadLanguageFile(path_);
    // The first load must have chosen and kept something, or the checks after the second load
    // would not show that old contents are cleared.
    ASSERT_EQ(table.GetLanguageCode().Bytes(), "804");
    ASSERT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), "zh");

    // A load that finds no file still replaces the former result. If it left the table alone,
    // texts of the earlier file would be served under a path that does not exist.
    table.LoadLanguageFile(dir_.File("absent.ini"));
    EXPECT_EQ(table.GetLanguageCode().Bytes(), "409");
    EXPECT_EQ(table.SectionLines().Count(), 0);
    EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), "");

    test::WriteBytes(path_, File({"[Language=804]", "NextButtonDesc=zh"}));
    table.LoadLanguageFile(path_);
    // The second load set the chosen code to "409", yet 804 is matched again, so the locale's code
    // has to be kept apart from the chosen one. Comparing with the chosen code would end in the
    // fallback, with the same line but the code "409".
    EXPECT_EQ(table.GetLanguageCode().Bytes(), "804");
    EXPECT_EQ(Lines(table.SectionLines()), Strings{"NextButtonDesc=zh"});
}

// The key is what stands before the first "=", and the rest of the line is the text with nothing
// trimmed. "InstallDesc=a=b==" gives the key "InstallDesc" and the text "a=b==".
TEST_F(LanguageTableTest, TextIsEverythingAfterTheFirstEqualsSign) {
    const struct {
        const char* line;
        int index;  // of the InstallDesc line, -1 when the line does not serve it
        const char* text;
    } cases[] = {
        {"InstallDesc=Setup", 0, "Setup"},
        {"InstallDesc=", 0, ""},
        {"InstallDesc=a=b==", 0, "a=b=="},
        {"InstallDesc==", 0, "="},
        {"InstallDesc= is now installed. ", 0, " is now installed. "},
        {"InstallDesc=\tx\r", 0, "\tx\r"},  // a lone CR stays in the line
        // Keys compare whole, byte for byte, nothing trimmed.
        {"installdesc=lower", -1, ""},
        {"INSTALLDESC=upper", -1, ""},
        {"InstallDesc =blank", -1, ""},
        {" InstallDesc=blank", -1, ""},
        {"InstallDes=short", -1, ""},
        {"InstallDescX=long", -1, ""},
        {"InstallDesc", -1, ""},
        {"=InstallDesc", -1, ""},
        {"", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const LanguageTable table = Load(0x0409, File({"[Language=409]", c.line}));
        EXPECT_EQ(table.FindMessageLine(MessageId::kInstallDesc), c.index);
        EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), c.text);
    }
}

// Duplicate keys are kept as they are in the file. Lookup and replacement must agree on the first
// one, or a text just set could not be read back.
TEST_F(LanguageTableTest, FirstOfTwoLinesWithTheKeyServesAndIsTheOneSet) {
    LanguageTable table =
        Load(0x0409, File({"[Language=409]", "UnInstallButtonDesc=kept", "InstallDesc=first",
                           "NextButtonDesc=Next >", "InstallDesc=second"}));
    // The index counts from the first line after the header, so the line behind
    // "UnInstallButtonDesc=kept" is 1.
    EXPECT_EQ(table.FindMessageLine(MessageId::kInstallDesc), 1);
    EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), "first");

    table.SetMessage(MessageId::kInstallDesc, "new");
    // The new text goes into the same place behind the same key, and the second InstallDesc line
    // is untouched.
    EXPECT_EQ(Lines(table.SectionLines()), (Strings{"UnInstallButtonDesc=kept", "InstallDesc=new",
                                                    "NextButtonDesc=Next >", "InstallDesc=second"}));
    EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), "new");
}

TEST_F(LanguageTableTest, EmptyLineIsAnEntryThatMatchesNothing) {
    LanguageTable table = Load(0x0409, File({"[Language=409]", "InstallDesc=a", "", "=orphan",
                                             "NextButtonDesc=b", "[Language=804]", "InstallDesc=zh"}));
    EXPECT_EQ(Lines(table.SectionLines()), (Strings{"InstallDesc=a", "", "=orphan", "NextButtonDesc=b"}));
    EXPECT_EQ(table.GetMessage(MessageId::kNextButtonDesc).Bytes(), "b");
    EXPECT_EQ(table.FindMessageLine(MessageId::kNextButtonDesc), 3);
    // Numbers without a key name must not take the empty line (key "") or "=orphan" for theirs.
    for (unsigned n : {35u, 65u, 66u, 1000u}) {
        const auto id = static_cast<MessageId>(n);
        EXPECT_EQ(table.FindMessageLine(id), -1) << n;
        EXPECT_EQ(table.GetMessage(id).Bytes(), "") << n;
        // Writing has to refuse such numbers too. If their empty name were looked up as a key,
        // "=orphan" would become "=x"; the list below is compared again to show that it does not.
        table.SetMessage(id, "x");
    }
    EXPECT_EQ(Lines(table.SectionLines()), (Strings{"InstallDesc=a", "", "=orphan", "NextButtonDesc=b"}));
}

// Writes one line per key, with the number as its text, so that a mix-up of near names such as
// InsertMediaDesc and InsertMediaDesc0 shows which line was served instead.
TEST_F(LanguageTableTest, EveryIdentifierFindsItsOwnLine) {
    Strings file = {"[Language=409]"};
    for (unsigned n = 0; n < kMessageIdCount; ++n) {
        const std::string key = MessageKeyName(static_cast<MessageId>(n));
        // Number 35 has an empty name and gets no line.
        if (!key.empty()) file.push_back(key + "=text " + std::to_string(n));
    }
    const LanguageTable table = Load(0x0409, File(file));
    for (unsigned n = 0; n < kMessageIdCount; ++n) {
        const auto id = static_cast<MessageId>(n);
        // Only 35 is excused. Another identifier that lost its name would have no line either, and
        // would fail at the text comparison below.
        if (n == 35) {
            EXPECT_EQ(table.FindMessageLine(id), -1);
            continue;
        }
        EXPECT_EQ(table.GetMessage(id).Bytes(), "text " + std::to_string(n));
        // Lines behind the gap stand one place earlier than their number: 34 is at index 34, but
        // 36 is at 35 and 64 at 63.
        EXPECT_EQ(table.FindMessageLine(id), static_cast<int>(n < 35 ? n : n - 1));
    }
}

TEST_F(LanguageTableTest, SetMessageReplacesOnlyAKeptKey) {
    LanguageTable table =
        Load(0x0409, File({"[Language=409]", "ProjectName=From the file", "InstallDesc=x"}));
    table.SetMessage(MessageId::kProjectName, "Sample Product 1.0");
    EXPECT_EQ(table.GetMessage(MessageId::kProjectName).Bytes(), "Sample Product 1.0");
    // An empty text keeps the line as "InstallDesc=", so the key is still found afterwards;
    // setting "" does not delete anything.
    table.SetMessage(MessageId::kInstallDesc, "");
    EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), "");
    table.SetMessage(MessageId::kNextButtonDesc, "Next");  // not in the section: nothing added
    EXPECT_EQ(Lines(table.SectionLines()), (Strings{"ProjectName=Sample Product 1.0", "InstallDesc="}));
    EXPECT_EQ(table.GetMessage(MessageId::kNextButtonDesc).Bytes(), "");
}

// Neither the header nor the neighbouring sections are written. Kept lines come out in file order
// with blanks intact, the empty one as a bare CR LF, and a replaced text in its changed form.
TEST_F(LanguageTableTest, SavedSectionHoldsOnlyTheKeptLinesEachEndedByCrLf) {
    LanguageTable table =
        Load(0x0804, File({"[Language=409]", "InstallDesc=en", "[Language=804]", "InstallDesc= zh ", "",
                           "UnInstallComplete=done", "ProjectName=old", "[Language=411]", "InstallDesc=ja"}));
    table.SetMessage(MessageId::kProjectName, "Product 2.0");
    // The chosen code gives the file its name, here "804.ini", so it has to be read after loading.
    const std::string saved = dir_.File(table.GetLanguageCode().Bytes() + ".ini");
    ASSERT_TRUE(table.SaveLanguageSection(saved));
    EXPECT_EQ(test::ReadBytes(saved),
              "InstallDesc= zh \r\n\r\nUnInstallComplete=done\r\nProjectName=Product 2.0\r\n");
}

TEST_F(LanguageTableTest, SavingTruncatesAnOlderFile) {
    const LanguageTable table = Load(0x0409, File({"[Language=409]", "InstallDesc=en"}));
    const std::string saved = dir_.File("409.ini");
    // The old file has 100 bytes and the new contents 16, so without truncation 84 bytes of "z"
    // would follow the saved line.
    test::WriteBytes(saved, std::string(100, 'z'));
    ASSERT_TRUE(table.SaveLanguageSection(saved));
    EXPECT_EQ(test::ReadBytes(saved), "InstallDesc=en\r\n");
}

// Having no lines is no failure: saving returns true and leaves a file of zero bytes, which a
// caller can tell from a save that failed.
TEST_F(LanguageTableTest, SavingAnEmptyTableGivesAnEmptyFile) {
    LanguageTable table(0x0409);
    table.LoadLanguageFile(dir_.File("absent.ini"));
    const std::string saved = dir_.File("409.ini");
    ASSERT_TRUE(table.SaveLanguageSection(saved));
    EXPECT_TRUE(test::FileExists(saved));
    EXPECT_EQ(test::ReadBytes(saved), "");
}

// A save that cannot open its target reports false, and it does not create the missing folder on
// the way.
TEST_F(LanguageTableTest, SavingWhereNoFileCanBeCreatedWritesNothing) {
    const LanguageTable table = Load(0x0409, File({"[Language=409]", "InstallDesc=en"}));
    const std::string saved = dir_.File("no-such-folder") + "/409.ini";
    EXPECT_FALSE(table.SaveLanguageSection(saved));
    EXPECT_FALSE(test::FileExists(saved));
    EXPECT_FALSE(table.SaveLanguageSection(dir_.Path()));  // a folder, not a file
}

TEST_F(LanguageTableTest, SavedSectionLoadsBackFromItsSecondLine) {
    // The saved file has no header, so this program's own loader would start at its second line;
    // the uninstaller reads it in its own way. Pinned so that a change here is deliberate.
    const LanguageTable table = Load(0x0409, File({"[Language=409]", "InstallDesc=a", "NextButtonDesc=b"}));
    ASSERT_TRUE(table.SaveLanguageSection(dir_.File("409.ini")));
    // "InstallDesc=a" takes the place of the first header and is lost, so a saved section of a
    // single line would come back empty.
    LanguageTable again(0x0409);
    again.LoadLanguageFile(dir_.File("409.ini"));
    EXPECT_EQ(Lines(again.SectionLines()), Strings{"NextButtonDesc=b"});
}

TEST_F(LanguageTableTest, ReadsFilesLongerThanOneReadPiece) {
    // The reader takes 2048 bytes at a time; put the chosen header across the first boundary.
    Strings file = {"[Language=804]"};
    std::string bytes = File(file);
    while (bytes.size() < 2040) bytes += File({"Filler=" + std::string(20, 'f')});
    // The 16 bytes of the first header line plus 70 filler lines of 29 make 2046. Cutting to 2038
    // and adding CR LF puts the next "[" at offset 2040, so the first piece ends after "[Languag"
    // and the second begins with "e=409]". The cut only shortens the last filler line.
    bytes.resize(2040 - 2);
    // The long text runs from offset 2068 to 5067 and so crosses the second boundary at 4096 as
    // well. The line behind it shows that reading goes on correctly.
    bytes += "\r\n[Language=409]\r\nInstallDesc=" + std::string(3000, 'e') + "\r\nNextButtonDesc=n\r\n";
    const LanguageTable table = Load(0x0409, bytes);
    EXPECT_EQ(table.GetLanguageCode().Bytes(), "409");
    EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), std::string(3000, 'e'));
    EXPECT_EQ(table.GetMessage(MessageId::kNextButtonDesc).Bytes(), "n");
}

// LoadLanguageFile is LoadLanguageText over the file's text as ReadTextFile gives it (what the
// fuzz target relies on): same code, same lines, for files with and without a NUL byte.
TEST_F(LanguageTableTest, LoadingTheFileIsLoadingItsText) {
    // The length 5 is needed because a string built from the bare literal would stop at the NUL
    // and hold only "x".
    const std::string withNul = File({"[Language=409]", "InstallDesc=a"}) + std::string("x\0y\r\n", 5) +
                                File({"[Language=804]", "InstallDesc=b"});
    const std::string cases[] = {"", kChineseFile, withNul, File({"junk", "InstallDesc=c", "[x]"})};
    for (const std::string& bytes : cases) {
        for (unsigned lcid : {0x0409u, 0x0804u, 0x0C04u}) {
            // The two routes are compared with each other and not with fixed values, so whatever a
            // NUL does to the text has to be the same in both. Load has just written path_, and
            // ReadTextFile below reads those same bytes.
            const LanguageTable fromFile = Load(lcid, bytes);
            LanguageTable fromText(lcid);
            fromText.LoadLanguageText(ReadTextFile(path_.c_str()));
            EXPECT_EQ(fromText.GetLanguageCode().Bytes(), fromFile.GetLanguageCode().Bytes()) << lcid;
            EXPECT_EQ(Lines(fromText.SectionLines()), Lines(fromFile.SectionLines())) << lcid;
        }
    }
    // Fixed values for one case, since the comparison above would also pass if both routes were
    // wrong in the same way. No file is involved here.
    LanguageTable table(0x0804);
    table.LoadLanguageText(kChineseFile);
    EXPECT_EQ(table.GetLanguageCode().Bytes(), "804");
    EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), kGbText);
}

// Each section's texts stay in their own code page, byte for byte, whatever the active one is.
TEST_F(LanguageTableTest, ChineseSectionsKeepTheirBytesUnderAnyCodePage) {
    // The locale alone picks the section. Several rows pair a code page with texts of another
    // encoding, such as 950 with the GB2312 section, where converting the text through the active
    // page could change its bytes.
    const struct {
        unsigned codePage;
        unsigned lcid;
        const char* code;
        std::string text;
    } cases[] = {
        {950, 0x0C04, "C04", kBig5Text},  {950, 0x0404, "404", kBig5Text}, {950, 0x1404, "1404", kBig5Text},
        {950, 0x0804, "804", kGbText},    {936, 0x0804, "804", kGbText},   {936, 0x0C04, "C04", kBig5Text},
        {1252, 0x0C04, "C04", kBig5Text}, {932, 0x0404, "404", kBig5Text},
    };
    for (const auto& c : cases) {
        // std::hex comes after the code page, so the page is printed in decimal and the locale in
        // hex.
        SCOPED_TRACE(::testing::Message() << "code page " << c.codePage << ", locale " << std::hex << c.lcid);
        // Has to be in force before Load, because headers are split according to the active code
        // page.
        CodePageScope scope(c.codePage);
        const LanguageTable table = Load(c.lcid, kChineseFile);
        EXPECT_EQ(table.GetLanguageCode().Bytes(), c.code);
        EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), c.text);
    }
}

TEST_F(LanguageTableTest, Big5TrailBytesNeitherEndLinesNorKeys) {
    CodePageScope scope(950);
    // The added 409 section puts a line that begins with a real "[" right behind the one that ends
    // in the trail byte "]", so the wanted section has to end between them.
    LanguageTable table = Load(0x0C04, kChineseFile + File({"[Language=409]", "InstallDesc=en"}));
    EXPECT_EQ(Lines(table.SectionLines()),
              (Strings{"InstallDesc=" + kBig5Text, "NextButtonDesc=" + kBig5Bracket}));
    // A text that ends in a trail "]" is kept whole.
    EXPECT_EQ(table.GetMessage(MessageId::kNextButtonDesc).Bytes(), kBig5Bracket);

    // The bytes are B3 5C A6 7C and then " 1.0". The "\" and "|" among them must pass through
    // setting, reading and saving as plain text.
    const std::string big5Name = kBig5Backslash + kBig5Bar + " 1.0";
    table.SetMessage(MessageId::kNextButtonDesc, big5Name);
    EXPECT_EQ(table.GetMessage(MessageId::kNextButtonDesc).Bytes(), big5Name);
    const std::string saved = dir_.File("C04.ini");
    ASSERT_TRUE(table.SaveLanguageSection(saved));
    EXPECT_EQ(test::ReadBytes(saved), File({"InstallDesc=" + kBig5Text, "NextButtonDesc=" + big5Name}));
}

TEST_F(LanguageTableTest, Big5LineCutOffInsideACharacterStillEndsAtCrLf) {
    // A double-byte page is needed for this case: under 1252 \xA4 is a whole character and could
    // not claim the CR.
    CodePageScope scope(950);
    // A lone lead byte before CR LF must not swallow the CR, and the next line is read normally.
    const LanguageTable table =
        Load(0x0404, File({"[Language=404]", "InstallDesc=" + kBig5Text + "\xA4", "NextButtonDesc=n"}));
    EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), kBig5Text + "\xA4");
    EXPECT_EQ(table.GetMessage(MessageId::kNextButtonDesc).Bytes(), "n");
}

// Differs from the line ends, where CR LF counts even behind a lead byte: within a header a lead
// byte does claim the separator after it. The same bytes can therefore choose a different section
// when the active code page changes.
TEST_F(LanguageTableTest, HeaderSeparatorsAreFoundOnCharacterBoundaries) {
    // A lead byte takes the next byte as its trail, so a "," or "=" right behind one separates
    // nothing in a double-byte code page, and does in a single-byte one. "first" is the fallback.
    const struct {
        unsigned codePage;
        // The hex escape ends here because "," and "=" are not hex digits; a digit right behind
        // \xA4 would be read as part of it.
        const char* header;
        const char* text;
    } cases[] = {
        {1252, "[Language=804,\xA4,409]", "en"},
        {950, "[Language=804,\xA4,409]", "first"},  // codes "804" and "\xA4,409"
        {1252, "[Language=804\xA4,409]", "en"},
        {950, "[Language=804\xA4,409]", "first"},  // one code "804\xA4,409"
        {1252, "[Language\xA4=409]", "en"},
        {950, "[Language\xA4=409]", "first"},  // no "=" at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "code page " << c.codePage << ", " << ::testing::PrintToString(c.header));
        CodePageScope scope(c.codePage);
        const LanguageTable table =
            Load(0x0409, File({"[Language=411]", "InstallDesc=first", c.header, "InstallDesc=en"}));
        // "409" comes out whether the header matched or the fallback served, so the text below is
        // what decides the case.
        EXPECT_EQ(table.GetLanguageCode().Bytes(), "409");
        EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), c.text);
    }
}

}  // namespace
}  // namespace tarv
