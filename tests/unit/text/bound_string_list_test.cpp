/*
 * Checks how text is cut into lines at CR LF and how a list of such lines travels to a file and
 * back. Split results and lists read from files pass through Lines, which turns them into plain
 * byte strings for comparison. The file tests place their bytes around the 2048-byte pieces in
 * which ReadFile works, since that is where a terminator or a NUL byte could be mishandled.
 */
#include "text/bound_string_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarv {
namespace {

std::vector<std::string> Lines(const BoundStringList& list) {
    std::vector<std::string> out;
    for (const BoundString& s : list) out.push_back(s.Bytes());
    return out;
}

// CR LF ends a line rather than separating two, so "one\r\n" gives one line and "\r\n" one empty
// line, while empty text gives none.
TEST(SplitLinesTest, SplitsAtCrLfOnly) {
    struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\n", {"one"}},
        {"one\r\ntwo", {"one", "two"}},
        {"one\r\n\r\ntwo\r\n", {"one", "", "two"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        // A lone CR or LF is part of the line.
        {"a\nb\rc\r\nd", {"a\nb\rc", "d"}},
        {"a\r\r\nb", {"a\r", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(SplitLines(BoundString(c.text))), c.lines) << ::testing::PrintToString(c.text);
}

TEST(BoundStringListTest, ReadFileHonoursPiecesAndNulBytes) {
    test::TempDir dir;
    // A NUL byte ends its 2048-byte piece's text; the next piece is read again from its start.
    std::string bytes(2048, 'a');
    // Only the 10 bytes before the NUL survive from the first piece. The second piece opens with
    // CR LF, which ends that line, and "second" follows.
    bytes[10] = '\0';
    bytes += "\r\nsecond\r\n";
    test::WriteBytes(dir.File("zero-byte.txt"), bytes);
    BoundStringList list;
    ASSERT_TRUE(list.ReadFile(dir.File("zero-byte.txt").c_str()));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{std::string(10, 'a'), "second"}));

    // A CR LF pair that straddles two pieces still splits.
    std::string straddle(2047, 'b');
    // The CR is byte 2048, the last of the first piece, and the LF opens the second.
    straddle += "\r\nc";
    test::WriteBytes(dir.File("straddle.txt"), straddle);
    // The list still holds the previous file's lines, so this also shows that ReadFile replaces
    // the content instead of appending.
    ASSERT_TRUE(list.ReadFile(dir.File("straddle.txt").c_str()));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{std::string(2047, 'b'), "c"}));

    // Exactly one piece long, and several pieces long.
    const std::string big = std::string(4096, 'x') + "\r\n" + std::string(100, 'y');
    // The 4096 x's fill two pieces exactly, which puts the CR LF at the start of the third.
    test::WriteBytes(dir.File("big.txt"), big);
    ASSERT_TRUE(list.ReadFile(dir.File("big.txt").c_str()));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{std::string(4096, 'x'), std::string(100, 'y')}));
}

TEST(BoundStringListTest, MissingFileGivesEmptyList) {
    test::TempDir dir;
    BoundStringList list;
    // A failed read must drop this entry too. The return value alone tells a missing file from an
    // empty one, as both leave the list empty.
    list.Add("stale");
    EXPECT_FALSE(list.ReadFile(dir.File("absent.txt").c_str()));
    EXPECT_EQ(list.Count(), 0);
    test::WriteBytes(dir.File("empty.txt"), "");
    EXPECT_TRUE(list.ReadFile(dir.File("empty.txt").c_str()));
    EXPECT_EQ(list.Count(), 0);
}

TEST(BoundStringListTest, WriteFileEndsEveryEntryWithCrLf) {
    test::TempDir dir;
    BoundStringList list;
    list.Add("Key=Text");
    list.Add("");
    list.Add("\xB3\x5C=x");
    ASSERT_TRUE(list.WriteFile(dir.File("out.txt").c_str()));
    EXPECT_EQ(test::ReadBytes(dir.File("out.txt")), "Key=Text\r\n\r\n\xB3\x5C=x\r\n");

    BoundStringList back;
    ASSERT_TRUE(back.ReadFile(dir.File("out.txt").c_str()));
    // The closing CR LF adds no extra entry on reading, so the empty middle entry and the count
    // survive the round trip.
    EXPECT_EQ(Lines(back), Lines(list));

    // A file that cannot be created: nothing is written and the caller learns it.
    EXPECT_FALSE(list.WriteFile(dir.File("no-such-folder/out.txt").c_str()));
}

TEST(BoundStringListTest, JoinAndIndexing) {
    BoundStringList list;
    list.Add("a");
    list.Add("bc");
    list.Add("");
    EXPECT_EQ(list.Join(), BoundString("abc"));
    EXPECT_EQ(list.At(1), BoundString("bc"));
    // Three entries make 0 to 2 the valid indexes; both ends are checked.
    EXPECT_THROW(list.At(3), std::out_of_range);
    EXPECT_THROW(list.At(-1), std::out_of_range);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Join(), BoundString(""));
}

}  // namespace
}  // namespace tarv
