// File-list lines, kind letters and time stamps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "payload/file_entry.h"
#include "text/code_page.h"

namespace tarv {
namespace {

// Stands in for the folder variables of a machine: two variables, the rest unchanged.
BoundString StandInExpand(const BoundString& path) {
    if (path.Upper().Find("[TEMPFILEDIR]") == 1) return "C:\\Temp" + path.Mid(14);
    if (path.Upper().Find("[INSTALLDIR]") == 1) return "D:\\Games" + path.Mid(13);
    return path;
}

TEST(ParseFileListLineTest, FillsEveryField) {
    const struct {
        const char* line;
        const char* destination;
        int32_t offset;
        int32_t size;
        FileKind kind;
        const char* time;
    } cases[] = {
        {"[TempFileDir]\\~TarvInstall-Language.ini,425984,4000,K,2001-11-11 19:11:12",
         "C:\\Temp\\~TarvInstall-Language.ini", 425984, 4000, FileKind::kTemp, "2001-11-11 19:11:12"},
        {"[InstallDir]\\readme.txt,0,17,A,2004-5-1 3:49:42", "D:\\Games\\readme.txt", 0, 17,
         FileKind::kOrdinary, "2004-5-1 3:49:42"},
        {"[InstallDir]\\data.bin,100,5,n,2004-5-1 3:49:42", "D:\\Games\\data.bin", 100, 5, FileKind::kStored,
         "2004-5-1 3:49:42"},
        {"[InstallDir]\\x.exe,1,2,E,t", "D:\\Games\\x.exe", 1, 2, FileKind::kOther, "t"},
        // Numbers: leading blanks and a sign, digits up to the first other character.
        {"C:\\x, 12abc,-7,R,", "C:\\x", 12, -7, FileKind::kRegistry, ""},
        {"C:\\x,,,,", "C:\\x", 0, 0, FileKind::kOther, ""},
        // The time is everything after the fourth comma, commas included.
        {"C:\\x,1,2,U,2004-5-1 3:49:42,more,text", "C:\\x", 1, 2, FileKind::kUninstaller,
         "2004-5-1 3:49:42,more,text"},
        // Fewer commas: the missing fields are empty and the rest stays for the next field.
        {"C:\\x,1,2,L", "C:\\x", 1, 2, FileKind::kOther, "L"},
        {"C:\\x,1", "C:\\x", 0, 0, FileKind::kOther, "1"},
        {"no commas at all", "", 0, 0, FileKind::kOther, "no commas at all"},
        {"", "", 0, 0, FileKind::kOther, ""},
        // Beyond 32 bits the numbers saturate.
        {"C:\\x,99999999999,-99999999999,A,", "C:\\x", 2147483647, -2147483647 - 1, FileKind::kOrdinary, ""},
    };
    for (const auto& c : cases) {
        FileEntry entry;
        ParseFileListLine(entry, c.line, StandInExpand);
        EXPECT_EQ(entry.destination.Bytes(), c.destination) << c.line;
        EXPECT_EQ(entry.offset, c.offset) << c.line;
        EXPECT_EQ(entry.size, c.size) << c.line;
        EXPECT_EQ(entry.kind, c.kind) << c.line;
        EXPECT_EQ(entry.time.Bytes(), c.time) << c.line;
    }
}

TEST(ParseFileListLineTest, RefillsAnEntryWholeAndExpandsOnlyTheDestination) {
    std::vector<std::string> asked;
    const FolderExpander recorder = [&asked](const BoundString& path) {
        asked.push_back(path.Bytes());
        return StandInExpand(path);
    };
    FileEntry entry;
    ParseFileListLine(entry, "[InstallDir]\\a,1,2,A,2004-5-1 3:49:42", recorder);
    ParseFileListLine(entry, "b", recorder);
    EXPECT_EQ(asked, (std::vector<std::string>{"[InstallDir]\\a", ""}));
    EXPECT_EQ(entry.destination.Bytes(), "");
    EXPECT_EQ(entry.offset, 0);
    EXPECT_EQ(entry.size, 0);
    EXPECT_EQ(entry.kind, FileKind::kOther);
    EXPECT_EQ(entry.time.Bytes(), "b");
}

TEST(ParseFileListLineTest, ACommaInsideADoubleByteCharacterSeparatesNothing) {
    CodePageScope gbk(936);
    // In code page 936, 0x81 0x2C is one character whose trail byte is the code of ",".
    const std::string name = "C:\\\x81,.txt";
    FileEntry entry;
    ParseFileListLine(entry, name + ",5,6,A,t", StandInExpand);
    EXPECT_EQ(entry.destination.Bytes(), name);
    EXPECT_EQ(entry.offset, 5);
}

TEST(FileKindTest, LettersAndCodes) {
    const struct {
        const char* text;
        FileKind kind;
    } cases[] = {
        {"A", FileKind::kOrdinary},
        {"a", FileKind::kOrdinary},
        {"K", FileKind::kTemp},
        {"l", FileKind::kLaunch},
        {"n", FileKind::kStored},
        {"R", FileKind::kRegistry},
        {"u", FileKind::kUninstaller},
        // E has a letter, but parses to "any other"; so do longer or padded texts.
        {"E", FileKind::kOther},
        {"AB", FileKind::kOther},
        {" A", FileKind::kOther},
        {"A ", FileKind::kOther},
        {"", FileKind::kOther},
        {"X", FileKind::kOther},
    };
    for (const auto& c : cases) EXPECT_EQ(FileKindOf(c.text), c.kind) << c.text;

    const char* letters[] = {"A", "E", "K", "L", "N", "R", "U"};
    for (int code = 0; code < 7; ++code)
        EXPECT_EQ(FileKindLetter(static_cast<FileKind>(code)).Bytes(), letters[code]) << code;
    for (int code : {7, 8, -1, 1000})
        EXPECT_TRUE(FileKindLetter(static_cast<FileKind>(code)).IsEmpty()) << code;
    // Every letter but E leads back to its code.
    for (int code : {0, 2, 3, 4, 5, 6})
        EXPECT_EQ(FileKindOf(FileKindLetter(static_cast<FileKind>(code))), static_cast<FileKind>(code));
}

TEST(FileStampTest, CutsTheTimeText) {
    const struct {
        const char* time;
        FileStamp stamp;
        bool valid;
    } cases[] = {
        {"2004-5-1 3:49:42", {2004, 5, 1, 3, 49, 42}, true},
        // Leading zeros change nothing.
        {"2004-05-01 03:49:42", {2004, 5, 1, 3, 49, 42}, true},
        {"2001-11-11 19:11:12", {2001, 11, 11, 19, 11, 12}, true},
        // Text after the seconds: the number at the start of what follows the second colon.
        {"2004-5-1 3:49:42 PM and more", {2004, 5, 1, 3, 49, 42}, true},
        {"2004-5-1 3:49:42.999", {2004, 5, 1, 3, 49, 42}, true},
        {"2000-2-29 0:0:0", {2000, 2, 29, 0, 0, 0}, true},
        {"1601-1-1 0:0:0", {1601, 1, 1, 0, 0, 0}, true},
        {"2004-12-31 23:59:59", {2004, 12, 31, 23, 59, 59}, true},
        // Not a moment: each is left out.
        {"2004-13-1 3:49:42", {2004, 13, 1, 3, 49, 42}, false},
        {"2004-0-1 3:49:42", {2004, 0, 1, 3, 49, 42}, false},
        {"2001-2-29 3:49:42", {2001, 2, 29, 3, 49, 42}, false},
        {"1900-2-29 3:49:42", {1900, 2, 29, 3, 49, 42}, false},
        {"2004-4-31 3:49:42", {2004, 4, 31, 3, 49, 42}, false},
        {"2004-5-1 24:0:0", {2004, 5, 1, 24, 0, 0}, false},
        {"2004-5-1 3:60:0", {2004, 5, 1, 3, 60, 0}, false},
        {"2004-5-1 3:49:60", {2004, 5, 1, 3, 49, 60}, false},
        {"1600-12-31 23:59:59", {1600, 12, 31, 23, 59, 59}, false},
        // A missing separator: its part reads as 0 and the rest goes to the next part.
        {"2004-5-1", {2004, 5, 0, 0, 0, 1}, false},
        {"2004-5-1 3:49", {2004, 5, 1, 3, 0, 49}, true},
        {"", {0, 0, 0, 0, 0, 0}, false},
        {"garbage", {0, 0, 0, 0, 0, 0}, false},
        // Kept as 16-bit numbers: -1 becomes 65535, 67137 becomes 1601.
        {"2004-5--1 3:49:42", {2004, 5, 65535, 3, 49, 42}, false},
        {"67137-1-1 0:0:0", {1601, 1, 1, 0, 0, 0}, true},
    };
    for (const auto& c : cases) {
        const FileStamp s = ParseFileStamp(c.time);
        const std::vector<int> got = {s.year, s.month, s.day, s.hour, s.minute, s.second};
        const std::vector<int> want = {c.stamp.year, c.stamp.month,  c.stamp.day,
                                       c.stamp.hour, c.stamp.minute, c.stamp.second};
        EXPECT_EQ(got, want) << c.time;
        EXPECT_EQ(IsValidFileStamp(s), c.valid) << c.time;
    }
}

}  // namespace
}  // namespace tarv
