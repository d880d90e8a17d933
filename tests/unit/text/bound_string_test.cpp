#include "text/bound_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/code_page.h"

namespace tarv {
namespace {

// Big5: 許 is B3 5C, whose trail byte is a backslash; 功 is A5 5C. GB2312: 中 is D6 D0.
const std::string kXu = "\xB3\x5C";
const std::string kGong = "\xA5\x5C";

struct FindCase {
    unsigned codePage;
    std::string text;
    std::string what;
    int start;
    int expected;
};

class FindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTest, FindsOnCharacterBoundariesOnly) {
    const FindCase& c = GetParam();
    CodePageScope scope(c.codePage);
    EXPECT_EQ(BoundString(c.text).Find(BoundString(c.what), c.start), c.expected)
        << "text " << ::testing::PrintToString(c.text) << " what " << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindTest,
    // The code pages alternate: a search must never answer for the page of the search before.
    ::testing::Values(
        FindCase{1252, "abc\\def", "\\", 0, 4}, FindCase{1252, "abc\\def", "\\", 3, 4},
        FindCase{1252, "abc\\def", "\\", 4, 0}, FindCase{1252, "abcabc", "bc", 2, 5},
        FindCase{1252, "abc", "", 0, 0}, FindCase{1252, "", "a", 0, 0},
        FindCase{1252, "abc", "abcd", 0, 0}, FindCase{1252, "abc", "c", -1, 0}, FindCase{1252, "abc", "c", 7, 0},
        // Under Big5 the backslash inside 許 is no backslash; under 1252 it is one.
        FindCase{950, kXu + "\\a", "\\", 0, 3}, FindCase{1252, kXu + "\\a", "\\", 0, 2},
        FindCase{950, kXu + kGong, "\\", 0, 0},
        // A start inside a double-byte character moves on to the next boundary.
        FindCase{950, kXu + "\\", "\\", 1, 3},
        // A lead byte at the very end stands alone.
        FindCase{950, "a\xB3", "\xB3", 0, 2},
        // Searching for the trail-byte pair that straddles two characters finds nothing.
        FindCase{936, "\xD6\xD0\xD6\xD0", "\xD0\xD6", 0, 0},
        FindCase{936, "\xD6\xD0=\xD6\xD0", "=", 0, 3}, FindCase{932, "\x81\x5C\\", "\\", 0, 3}));

TEST(BoundStringTest, ReverseFindSkipsTrailBytes) {
    CodePageScope scope(950);
    const BoundString path(std::string("C:\\") + kXu + "\\" + kGong);
    EXPECT_EQ(path.ReverseFind('\\'), 6);
    EXPECT_EQ(BoundString(kXu).ReverseFind('\\'), 0);
    EXPECT_EQ(BoundString("").ReverseFind('\\'), 0);
}

TEST(BoundStringTest, UpperChangesSingleByteLettersOnly) {
    {
        CodePageScope scope(950);
        // The trail byte 0x61 ('a') of a Big5 character stays; the ASCII letters change.
        EXPECT_EQ(BoundString("ab\xA4\x61z").Upper(), BoundString("AB\xA4\x61Z"));
        // E9 74 is one character whose trail byte happens to be a lower-case t.
        EXPECT_EQ(BoundString("\xE9t\xE9").Upper().Bytes(), "\xE9t\xE9");
    }
    {
        CodePageScope scope(1252);
        EXPECT_EQ(BoundString("ab\xA4\x61z").Upper(), BoundString("AB\xA4\x41Z"));
        // Letters outside a-z keep their case, so comparisons do not depend on the locale.
        EXPECT_EQ(BoundString("\xE9").Upper().Bytes(), "\xE9");
    }
}

TEST(BoundStringTest, MidClampsStartAndCount) {
    const BoundString s("abcdef");
    struct {
        int start, count;
        const char* expected;
    } cases[] = {{1, 3, "abc"}, {4, 100, "def"}, {6, 1, "f"}, {7, 1, ""}, {0, 2, "ab"},
                 {-5, 2, "ab"}, {2, 0, ""}, {2, -1, ""}, {1, 6, "abcdef"}};
    for (const auto& c : cases)
        EXPECT_EQ(s.Mid(c.start, c.count), BoundString(c.expected)) << c.start << "," << c.count;
    EXPECT_EQ(s.Mid(3), BoundString("cdef"));
    EXPECT_EQ(s.Left(2), BoundString("ab"));
    EXPECT_EQ(s.Left(-1), BoundString(""));
}

TEST(BoundStringTest, EqualityIsByteExactAndCaseSensitive) {
    EXPECT_EQ(BoundString("Abc"), BoundString("Abc"));
    EXPECT_NE(BoundString("Abc"), BoundString("abc"));
    EXPECT_NE(BoundString("ab"), BoundString("ab "));
    EXPECT_EQ(BoundString(std::string("a\0b", 3)).Length(), 3);
    EXPECT_NE(BoundString(std::string("a\0b", 3)), BoundString("a"));
}

class RecordingSink : public TextSink {
public:
    void SetText(const std::string& text) override { seen.push_back(text); }
    std::vector<std::string> seen;
};

TEST(BoundStringTest, BoundStringSendsEveryNewValueToItsSink) {
    RecordingSink sink;
    BoundString s("start");
    s.Bind(&sink);
    s = BoundString("C:\\Program Files");
    s += BoundString("\\App");
    s.Append("!", 1);
    const std::vector<std::string> expected = {"start", "C:\\Program Files", "C:\\Program Files\\App",
                                               "C:\\Program Files\\App!"};
    EXPECT_EQ(sink.seen, expected);

    // A change that came from the window is taken without echoing it back.
    s.ReceiveFromSink("typed");
    EXPECT_EQ(s.Bytes(), "typed");
    EXPECT_EQ(sink.seen.size(), expected.size());

    // Copies carry the text but not the binding.
    BoundString copy = s;
    copy += BoundString("x");
    EXPECT_FALSE(copy.IsBound());
    EXPECT_EQ(sink.seen.size(), expected.size());

    s.Unbind();
    s = BoundString("quiet");
    EXPECT_EQ(sink.seen.size(), expected.size());
}

TEST(BoundStringTest, ConcatenationBuildsPaths) {
    const BoundString folder("C:\\App");
    EXPECT_EQ(folder + BoundString("\\") + BoundString("x.exe"), BoundString("C:\\App\\x.exe"));
    EXPECT_EQ(BoundString(nullptr), BoundString(""));
}

TEST(CodePageTest, TableKnowsTheCommonDoubleBytePages) {
    struct {
        unsigned id;
        uint8_t byte;
        bool lead;
    } cases[] = {{932, 0x81, true},  {932, 0xA0, false}, {932, 0xE0, true}, {932, 0xFD, false},
                 {936, 0x81, true},  {936, 0xFE, true},  {936, 0x80, false}, {936, 0xFF, false},
                 {949, 0xB0, true},  {950, 0xB3, true},  {950, 0x5C, false}, {1252, 0xB3, false},
                 {1251, 0xE0, false}, {65001, 0xE4, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CodePage(c.id).IsLeadByte(c.byte), c.lead) << c.id << " " << int(c.byte);
    EXPECT_TRUE(CodePage(950).IsDoubleByte());
    EXPECT_FALSE(CodePage(1252).IsDoubleByte());
}

TEST(CodePageTest, ScopesNestAndRestore) {
    const unsigned system = ActiveCodePage().Id();
    {
        CodePageScope outer(936);
        EXPECT_EQ(ActiveCodePage().Id(), 936u);
        {
            CodePageScope inner(950);
            EXPECT_EQ(ActiveCodePage().Id(), 950u);
        }
        EXPECT_EQ(ActiveCodePage().Id(), 936u);
    }
    EXPECT_EQ(ActiveCodePage().Id(), system);
}

}  // namespace
}  // namespace tarv
