// The text core on the real Win32 API: the active code page is the system's ANSI code page, and a
// double-byte character whose trail byte is a backslash is never taken for a folder separator.
// Each suite is for one system locale; ctest runs it with LC_ALL set accordingly.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "text/bound_string.h"
#include "text/code_page.h"
#include "text/path_helpers.h"

namespace tarv {
namespace {

// 許 in Big5 (code page 950): lead byte B3, trail byte 5C, the code of "\".
const std::string kXu = "\xB3\x5C";

class TaiwanLocale : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetACP(), 950u) << "run with LC_ALL=zh_TW.UTF-8"; }
};

class WesternLocale : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetACP(), 1252u) << "run with LC_ALL=C.UTF-8"; }
};

TEST_F(TaiwanLocale, ActiveCodePageIsTheSystemsBig5) {
    EXPECT_EQ(ActiveCodePage().Id(), 950u);
    EXPECT_TRUE(ActiveCodePage().IsDoubleByte());
    EXPECT_TRUE(ActiveCodePage().IsLeadByte(0xB3));
    EXPECT_FALSE(ActiveCodePage().IsLeadByte('\\'));
}

TEST_F(TaiwanLocale, FolderPartKeepsTheCharacterWhole) {
    const BoundString path = "C:\\" + kXu + "\\x.txt";
    EXPECT_EQ(path.ReverseFind('\\'), 6);
    EXPECT_EQ(FolderPart(path), BoundString("C:\\" + kXu + "\\"));
    EXPECT_EQ(FileNamePart(path), BoundString("x.txt"));
}

TEST_F(TaiwanLocale, TrailByteIsNoFolderSeparator) {
    const BoundString path = "C:\\" + kXu + "x.txt";
    EXPECT_EQ(path.ReverseFind('\\'), 3);
    EXPECT_EQ(FolderPart(path), BoundString("C:\\"));
    EXPECT_EQ(FileNamePart(path), BoundString(kXu + "x.txt"));
}

TEST_F(WesternLocale, ActiveCodePageIsTheSystems1252) {
    EXPECT_EQ(ActiveCodePage().Id(), 1252u);
    EXPECT_FALSE(ActiveCodePage().IsDoubleByte());
    EXPECT_FALSE(ActiveCodePage().IsLeadByte(0xB3));
}

// The same bytes in a single-byte page are two characters, "³" and "\".
TEST_F(WesternLocale, SameBytesHoldASeparator) {
    const BoundString path = "C:\\" + kXu + "x.txt";
    EXPECT_EQ(path.ReverseFind('\\'), 5);
    EXPECT_EQ(FolderPart(path), BoundString("C:\\" + kXu));
    EXPECT_EQ(FileNamePart(path), BoundString("x.txt"));
}

// An explicit page is asked of the system's tables, which know Big5 whatever the locale.
TEST_F(WesternLocale, ScopeSelectsAnotherPage) {
    CodePageScope big5(950);
    EXPECT_EQ(ActiveCodePage().Id(), 950u);
    EXPECT_TRUE(ActiveCodePage().IsLeadByte(0xB3));
    EXPECT_EQ(FolderPart(BoundString("C:\\" + kXu + "x.txt")), BoundString("C:\\"));
}

}  // namespace
}  // namespace tarv
