#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/code_page.h"
#include "text/decimal.h"
#include "text/path_helpers.h"

namespace tarv {
namespace {

// Folder and name together give back the whole path: the folder keeps its final backslash, and is
// empty when there is none.
TEST(PathHelpersTest, PiecesOfAPath) {
    struct {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
    } cases[] = {
        {"C:\\App\\readme.txt", "C:\\App\\", "readme.txt", "txt"},
        {"C:\\", "C:\\", "", ""},
        {"readme", "", "readme", ""},
        {"a.b\\c", "a.b\\", "c", "b\\c"},  // the extension is after the last dot, as it stands
        {"", "", "", ""},
        {"\\\\server\\share\\x.tar.gz", "\\\\server\\share\\", "x.tar.gz", "gz"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FolderPart(c.path), BoundString(c.folder)) << c.path;
        EXPECT_EQ(FileNamePart(c.path), BoundString(c.name)) << c.path;
        EXPECT_EQ(ExtensionPart(c.path), BoundString(c.ext)) << c.path;
    }
}

TEST(PathHelpersTest, Big5FolderIsNotCutAtATrailByte) {
    // The page has to be set before the calls below, since the byte B3 is a lead byte in Big5 but
    // an ordinary character in a single-byte page.
    CodePageScope scope(950);
    // C:\許\x.txt and C:\許 — the 0x5C inside 許 is not a separator.
    const BoundString file("C:\\\xB3\x5C\\x.txt");
    EXPECT_EQ(FolderPart(file), BoundString("C:\\\xB3\x5C\\"));
    EXPECT_EQ(FileNamePart(file), BoundString("x.txt"));
    EXPECT_EQ(FolderPart(BoundString("C:\\\xB3\x5C")), BoundString("C:\\"));
    EXPECT_EQ(FileNamePart(BoundString("C:\\\xB3\x5C")), BoundString("\xB3\x5C"));
}

// "beta" stands before "Beta" in the input and must stay there, so the sort has to be stable as
// well as blind to case.
TEST(PathHelpersTest, SortIgnoresCaseAndKeepsEqualNamesInOrder) {
    std::vector<BoundString> names = {"beta", "Alpha", "gamma", "ALPHA", "alpha2", "Beta"};
    SortCaseInsensitive(names);
    const std::vector<BoundString> expected = {"Alpha", "ALPHA", "alpha2", "beta", "Beta", "gamma"};
    EXPECT_EQ(names, expected);
    std::vector<BoundString> empty;
    SortCaseInsensitive(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(DecimalTest, ReadsLeadingNumber) {
    struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"671088640", 671088640},
        {"  42", 42},
        {"-17x", -17},
        {"+5", 5},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"- 3", 0},
        {"007", 7},
        {"\t9", 9},
        {"3.9", 3},
        {"--1", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        // Values beyond 32 bits saturate rather than wrap into a wrong sign.
        {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDecimal(BoundString(c.text)), c.value) << c.text;
}

TEST(DecimalTest, ReadsSixtyFourBitsAndSaturates) {
    struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"4294967296", 4294967296LL},
        {"-2147483647", -2147483647LL},
        {" 9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MAX},
        {"-99999999999999999999999", -INT64_MAX},
        {"12,5", 12},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDecimal64(BoundString(c.text)), c.value) << c.text;
}

TEST(DecimalTest, PlainDecimalTakesDigitsOnly) {
    for (const char* bad : {"", " 1", "1 ", "+1", "-1", "1x", "0x10", "1234567890123456789"}) {
        int64_t value = 77;
        EXPECT_FALSE(ReadPlainDecimal(BoundString(bad), &value)) << bad;
        EXPECT_EQ(value, 77) << bad;
    }
    int64_t value = 0;
    ASSERT_TRUE(ReadPlainDecimal(BoundString("007"), &value));
    EXPECT_EQ(value, 7);
    ASSERT_TRUE(ReadPlainDecimal(BoundString("999999999999999999"), &value));
    EXPECT_EQ(value, 999999999999999999LL);
}

TEST(DecimalTest, WritesWithoutLeadingZeros) {
    EXPECT_EQ(DecimalText(10), BoundString("10"));
    EXPECT_EQ(DecimalText(0), BoundString("0"));
    EXPECT_EQ(DecimalText(-425984), BoundString("-425984"));
}

}  // namespace
}  // namespace tarv
