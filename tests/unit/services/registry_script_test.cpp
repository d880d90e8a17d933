// Registry scripts: how each line is classified, how key paths split into levels, and what a
// whole script asks of its target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload/stdio_file.h"
#include "support/temp_dir.h"
#include "text/code_page.h"
#include "text/registry_script.h"

namespace tarv {
namespace {

using Kind = RegistryScriptLine::Kind;

// 許 in Big5 (code page 950): its trail byte is the code of "\".
const std::string kXu = "\xB3\x5C";
// 功 in Big5: its trail byte is the code of "]".
const std::string kGong = "\xA5\x5D";

// Turns a kind into text so that a failed EXPECT_STREQ names both kinds. The switch has no default
// label, which lets a compiler warn when an enumerator is left out; the "?" is reached only by a
// value outside the five cases.
const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::kEmpty:
        return "empty";
    case Kind::kKey:
        return "key";
    case Kind::kNoKey:
        return "no key";
    case Kind::kValue:
        return "value";
    case Kind::kSkipped:
        return "skipped";
    }
    return "?";
}

// A key line needs "[" first, an exactly spelt root, a backslash, a path that is not empty, and
// "]" right before CR LF. The path runs from after the first backslash to the last bracket, which
// is why "A b\[c]\\d" keeps its inner "]".
TEST(RegistryScriptLineTest, KeyLines) {
    const struct {
        std::string line;
        Kind kind;
        RegistryRoot root;
        std::string path;
    } cases[] = {
        {"[HKEY_CURRENT_USER\\Software\\Tarv\\A\\B]\r\n", Kind::kKey, RegistryRoot::kCurrentUser,
         "Software\\Tarv\\A\\B"},
        {"[HKEY_CLASSES_ROOT\\.tarv]\r\n", Kind::kKey, RegistryRoot::kClassesRoot, ".tarv"},
        {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\x]\r\n", Kind::kKey, RegistryRoot::kLocalMachine, "SOFTWARE\\x"},
        {"[HKEY_USERS\\.DEFAULT\\x]\r\n", Kind::kKey, RegistryRoot::kUsers, ".DEFAULT\\x"},
        {"[HKEY_CURRENT_CONFIG\\Software]\r\n", Kind::kKey, RegistryRoot::kCurrentConfig, "Software"},
        // Taken as written: blanks, brackets and doubled backslashes inside the path.
        {"[HKEY_CURRENT_USER\\A b\\[c]\\\\d]\r\n", Kind::kKey, RegistryRoot::kCurrentUser, "A b\\[c]\\\\d"},
        // Roots are spelt exactly: other case, short names, a deletion line are unknown.
        {"[hkey_current_user\\Software]\r\n", Kind::kNoKey, {}, ""},
        {"[HKCU\\Software]\r\n", Kind::kNoKey, {}, ""},
        {"[-HKEY_CURRENT_USER\\Software]\r\n", Kind::kNoKey, {}, ""},
        {"[ HKEY_CURRENT_USER\\Software]\r\n", Kind::kNoKey, {}, ""},
        // No backslash, no key path, no closing bracket.
        {"[HKEY_CURRENT_USER]\r\n", Kind::kNoKey, {}, ""},
        {"[HKEY_CURRENT_USER\\]\r\n", Kind::kNoKey, {}, ""},
        {"[HKEY_CURRENT_USER\\\r\n", Kind::kNoKey, {}, ""},
        {"[HKEY_CURRENT_USER\\Software\\A\r\n", Kind::kNoKey, {}, ""},
        {"[\r\n", Kind::kNoKey, {}, ""},
        // Without CR before the LF the line is not taken (cutting two bytes would eat the "]").
        {"[HKEY_CURRENT_USER\\Software\\A]\n", Kind::kNoKey, {}, ""},
        {"[HKEY_CURRENT_USER\\Software\\A]", Kind::kNoKey, {}, ""},
    };
    for (const auto& c : cases) {
        const RegistryScriptLine parsed = ParseRegistryScriptLine(c.line);
        EXPECT_STREQ(KindName(parsed.kind), KindName(c.kind)) << c.line;
        // Root and path count only for a key line; in the other rows they are fillers, and what
        // the parser leaves in them is not checked.
        if (c.kind != Kind::kKey) continue;
        EXPECT_EQ(parsed.root, c.root) << c.line;
        EXPECT_EQ(parsed.keyPath.Bytes(), c.path) << c.line;
    }
}

// Name and data are parted by a quote, an equals sign and a quote with nothing between them. In
// "a=b"="=" that sequence occurs twice, and the first one is the separator: the name is a=b and
// the data is a single equals sign.
TEST(RegistryScriptLineTest, ValueLines) {
    const struct {
        // A std::string, not a plain pointer, because one row holds a NUL byte. That row passes
        // its length of 14 explicitly; otherwise the text would end after "Na.
        std::string line;
        Kind kind;
        std::string name;
        std::string data;
    } cases[] = {
        {"\"Path\"=\"C:\\\\Program Files\\\\App\"\r\n", Kind::kValue, "Path", "C:\\\\Program Files\\\\App"},
        {"\"Empty\"=\"\"\r\n", Kind::kValue, "Empty", ""},
        {"\"\"=\"default\"\r\n", Kind::kValue, "", "default"},
        // The data ends before the last quote; quotes inside it stay, no escapes are processed.
        {"\"Cmd\"=\"\"x.exe\" /s\"\r\n", Kind::kValue, "Cmd", "\"x.exe\" /s"},
        {"\"Esc\"=\"a\\\"b\\n\"\r\n", Kind::kValue, "Esc", "a\\\"b\\n"},
        {"\"a=b\"=\"=\"\r\n", Kind::kValue, "a=b", "="},
        {"\"Blank\" = \"x\"\r\n", Kind::kSkipped, "", ""},
        // Forms the import does not understand.
        {"\"Number\"=dword:00000001\r\n", Kind::kSkipped, "", ""},
        {"\"Bytes\"=hex:01,02\r\n", Kind::kSkipped, "", ""},
        {"@=\"default\"\r\n", Kind::kSkipped, "", ""},
        {"\"Gone\"=-\r\n", Kind::kSkipped, "", ""},
        {"REGEDIT4\r\n", Kind::kSkipped, "", ""},
        {"Windows Registry Editor Version 5.00\r\n", Kind::kSkipped, "", ""},
        {"; comment\r\n", Kind::kSkipped, "", ""},
        // Cut short: no closing quote, no "=", no data quotes.
        {"\"Name\r\n", Kind::kSkipped, "", ""},
        {"\"Name\"\r\n", Kind::kSkipped, "", ""},
        {"\"Name\"=\r\n", Kind::kSkipped, "", ""},
        {"\"Name\"=\"\r\n", Kind::kSkipped, "", ""},
        {"\"Name\"=\"abc\r\n", Kind::kSkipped, "", ""},
        {"\"\r\n", Kind::kSkipped, "", ""},
        // Line ends: LF alone, none, and a NUL byte inside.
        {"\"Name\"=\"abc\"\n", Kind::kSkipped, "", ""},
        {"\"Name\"=\"abc\"", Kind::kSkipped, "", ""},
        {std::string("\"Na\0e\"=\"abc\"\r\n", 14), Kind::kSkipped, "", ""},
        {"\r\n", Kind::kEmpty, "", ""},
        {"\n", Kind::kSkipped, "", ""},
        {"", Kind::kSkipped, "", ""},
    };
    for (const auto& c : cases) {
        const RegistryScriptLine parsed = ParseRegistryScriptLine(c.line);
        EXPECT_STREQ(KindName(parsed.kind), KindName(c.kind)) << c.line;
        // Compared for every row, unlike in the key test: a skipped or empty line must leave name
        // and data empty. Only a bare CR LF counts as empty; a lone LF is skipped.
        EXPECT_EQ(parsed.name.Bytes(), c.name) << c.line;
        EXPECT_EQ(parsed.data.Bytes(), c.data) << c.line;
    }
}

TEST(RegistryScriptLineTest, LinesUpToTheLimitAreTaken) {
    const std::string head = "\"Long\"=\"";
    // The 3 stands for the closing quote, CR and LF. With the 8 bytes of the head the line comes
    // to exactly the limit, so the limit includes the line end, and one more "x" gets the line
    // skipped.
    const std::string fits(kRegistryScriptLineLimit - head.size() - 3, 'x');
    const RegistryScriptLine longest = ParseRegistryScriptLine(head + fits + "\"\r\n");
    EXPECT_STREQ(KindName(longest.kind), "value");
    EXPECT_EQ(longest.data.Bytes(), fits);
    EXPECT_STREQ(KindName(ParseRegistryScriptLine(head + fits + "x\"\r\n").kind), "skipped");

    const std::string keyHead = "[HKEY_CURRENT_USER\\";
    // The same sum for a key line: 19 bytes of head, the path and 3 bytes of "]", CR and LF. One
    // byte too many gives "no key", not "skipped".
    const std::string path(kRegistryScriptLineLimit - keyHead.size() - 3, 'k');
    EXPECT_STREQ(KindName(ParseRegistryScriptLine(keyHead + path + "]\r\n").kind), "key");
    EXPECT_STREQ(KindName(ParseRegistryScriptLine(keyHead + path + "k]\r\n").kind), "no key");
}

TEST(RegistryScriptLineTest, DoubleByteCharactersAreNeverSeparators) {
    // Must be in force before the parser runs, because it decides which bytes form pairs. Read
    // byte by byte, the 0x5C and 0x5D in these characters would pass for separators.
    CodePageScope big5(950);
    // The trail byte of 許 is no backslash: the root name would otherwise end inside it.
    const RegistryScriptLine key = ParseRegistryScriptLine("[HKEY_CURRENT_USER\\" + kXu + "\\b]\r\n");
    EXPECT_STREQ(KindName(key.kind), "key");
    // The path starts with the bytes B3 5C 5C: the first 5C belongs to the character, the second
    // is the real backslash.
    EXPECT_EQ(key.keyPath.Bytes(), kXu + "\\b");
    // The trail byte of 功 is no closing bracket.
    EXPECT_STREQ(KindName(ParseRegistryScriptLine("[HKEY_CURRENT_USER\\a" + kGong + "\r\n").kind), "no key");
    const RegistryScriptLine value = ParseRegistryScriptLine("\"" + kXu + "\"=\"" + kGong + "\"\r\n");
    EXPECT_STREQ(KindName(value.kind), "value");
    EXPECT_EQ(value.name.Bytes(), kXu);
    EXPECT_EQ(value.data.Bytes(), kGong);
}

// Each backslash makes one more level and nothing is merged or trimmed, so a doubled, leading or
// trailing backslash yields an empty level: "\A\" gives "", "A" and "".
TEST(RegistryKeyLevelsTest, SplitsAtEachBackslash) {
    const struct {
        std::string path;
        std::vector<std::string> levels;
    } cases[] = {
        {"Software", {"Software"}},
        {"Software\\Tarv\\A", {"Software", "Tarv", "A"}},
        {"A\\\\B", {"A", "", "B"}},
        {"\\A\\", {"", "A", ""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> levels;
        for (const BoundString& level : RegistryKeyLevels(c.path)) levels.push_back(level.Bytes());
        EXPECT_EQ(levels, c.levels) << c.path;
    }
    // Created after the loop, so the rows above run under the code page that was there before. The
    // path below holds three 0x5C bytes but one separator, hence two levels.
    CodePageScope big5(950);
    std::vector<std::string> levels;
    for (const BoundString& level : RegistryKeyLevels(kXu + "\\x" + kXu)) levels.push_back(level.Bytes());
    EXPECT_EQ(levels, (std::vector<std::string>{kXu, "x" + kXu}));
}

// Records what a script asks for; keys whose path begins with "Refused" cannot be opened.
class RecordingTarget : public RegistryScriptTarget {
public:
    // The call is recorded before it is decided, so a refused key shows up in the list too. Find
    // counts from 1, so a result of 1 means the path starts with "Refused"; the word further along
    // refuses nothing.
    bool OpenKey(RegistryRoot root, const BoundString& keyPath) override {
        calls.push_back("open " + std::to_string(static_cast<int>(root)) + " " + keyPath.Bytes());
        return keyPath.Find("Refused") != 1;
    }
    // Recorded even when no key is open, which makes surplus closes visible to the test.
    void CloseKey() override { calls.push_back("close"); }
    // Does not check for an open key: a value that should have been dropped appears as an extra
    // "set" entry and fails the comparison.
    void SetString(const BoundString& name, const BoundString& data) override {
        calls.push_back("set " + name.Bytes() + "=" + data.Bytes());
    }
    // One list for the three kinds of call, so their order relative to each other is compared as
    // well.
    std::vector<std::string> calls;
};

std::vector<std::string> RunScript(const std::string& script) {
    // Declared first and so destroyed last, after the file object that refers to a file inside it.
    test::TempDir dir;
    const std::string path = dir.File("script.reg");
    test::WriteBytes(path, script);
    RecordingTarget target;
    // Binary mode keeps CR LF intact. Text mode on Windows would hand over a bare LF, and the
    // parser takes no such line.
    UniqueFile file = OpenFile(path.c_str(), "rb");
    EXPECT_TRUE(file);
    // ASSERT_TRUE cannot be used in a function that returns a value, so the check above does not
    // stop the run and this one keeps a null file from the reader. The list is then empty.
    if (file) RunRegistryScript(file.get(), target);
    return target.calls;
}

// These lists fix what a target has to cope with. A usable key line brings an open without a close
// for the key before it, a "no key" line brings a close, and the end of the script brings one
// more. CloseKey can thus come twice in a row or with nothing open: in the LF script the key line
// is "no key", which gives the first close, its value is skipped, and the end gives the second.
TEST(RunRegistryScriptTest, AppliesEachLineInOrder) {
    const struct {
        const char* what;
        std::string script;
        // The number after "open" is the RegistryRoot value that RecordingTarget prints: 1 for the
        // current user, 2 for the local machine.
        std::vector<std::string> calls;
    } cases[] = {
        {"two keys in a row: values go to the second",
         "[HKEY_CURRENT_USER\\A]\r\n[HKEY_LOCAL_MACHINE\\B\\C]\r\n\"x\"=\"1\"\r\n\r\n\"y\"=\"\"\r\n",
         {"open 1 A", "open 2 B\\C", "set x=1", "set y=", "close"}},
        {"a last line without CR LF is not read",
         "[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"1\"\r\n\"y\"=\"2\"",
         {"open 1 A", "set x=1", "close"}},
        {"header and values before the first key line are skipped",
         "REGEDIT4\r\n\"early\"=\"1\"\r\n[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"1\"\r\n",
         {"open 1 A", "set x=1", "close"}},
        {"a key line that names no usable key keeps its values out of the key above",
         "[HKEY_CURRENT_USER\\A]\r\n[hkey_current_user\\B]\r\n\"x\"=\"1\"\r\n"
         "[HKEY_CURRENT_USER\\C]\r\n\"y\"=\"2\"\r\n",
         {"open 1 A", "close", "open 1 C", "set y=2", "close"}},
        {"a key that cannot be opened takes the values below it along",
         "[HKEY_CURRENT_USER\\Refused]\r\n\"x\"=\"1\"\r\n[HKEY_CURRENT_USER\\D]\r\n\"y\"=\"2\"\r\n",
         {"open 1 Refused", "open 1 D", "set y=2", "close"}},
        {"an overlong line is passed over and reading goes on after it",
         "[HKEY_CURRENT_USER\\A]\r\n\"x\"=\"" + std::string(600, 'x') + "\"\r\n\"y\"=\"2\"\r\n",
         {"open 1 A", "set y=2", "close"}},
        {"an empty file", "", {"close"}},
        {"LF line ends", "[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n", {"close", "close"}},
    };
    for (const auto& c : cases) EXPECT_EQ(RunScript(c.script), c.calls) << c.what;
}

}  // namespace
}  // namespace tarv
