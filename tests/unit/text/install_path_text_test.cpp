// The install path page's texts and path rules, without a window.
#include "text/install_path_text.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

// Test row: sizeText is a size in bytes as text, megabytes the digits expected in front of " MB".
struct SizeCase {
    const char* sizeText;
    const char* megabytes;
};

class RequiredSpace : public ::testing::TestWithParam<SizeCase> {};

// A megabyte here is 1048576 bytes, so "1572864" gives 1.5. The expected text is glued from the
// caption, the number and the unit words, with one blank between them.
TEST_P(RequiredSpace, IsCutTwoDigitsAfterThePointAndKeepsThePointOfAWholeNumber) {
    const SizeCase c = GetParam();
    EXPECT_EQ(RequiredSpaceText("Needs", c.sizeText, "of space").Bytes(),
              std::string("Needs ") + c.megabytes + " MB of space");
}

// Text without leading digits, and a negative number, count as zero and print "0.". The last row
// expects 17592186044416, which is 2^64 / 2^20: an exact 2^64 - 1 would be cut to
// 17592186044415.99, so the saturated value must be rounded up to 2^64, as a conversion to double
// does.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RequiredSpace,
    ::testing::Values(SizeCase{"671088640", "640."},
                      SizeCase{"34132064", "32.55"},  // cut, not rounded (32.5516...)
                      SizeCase{"", "0."}, SizeCase{"0", "0."}, SizeCase{"abc", "0."}, SizeCase{"-5", "0."},
                      SizeCase{"  1048576", "1."}, SizeCase{"1572864", "1.5"},  // no trailing zero
                      SizeCase{"1049624", "1.00"},  // 1.0009995: the cut keeps the zeros before it
                      SizeCase{"1", "0.00"},        // 0.00000095...: plain notation, no exponent
                      SizeCase{"12x", "0.00"},      // digits up to the first other character
                      SizeCase{"107374182400", "102400."},
                      // Beyond 64 bits: saturates instead of wrapping.
                      SizeCase{"99999999999999999999999", "17592186044416."}));

// The blanks around the number and "MB" belong to the fixed pattern, so empty captions still leave
// "D 0 MB " with its trailing blank.
TEST(DriveEntryText, ReadsLikeTheDriveListEntry) {
    EXPECT_EQ(DriveEntryText("Disk ", 'C', ":", 1234, "free space").Bytes(), "Disk C: 1234 MB free space");
    EXPECT_EQ(DriveEntryText("", 'D', "", 0, "").Bytes(), "D 0 MB ");
}

struct TailCase {
    const char* initial;
    const char* tail;
    bool underProgramFiles;
};

class FolderTailRule : public ::testing::TestWithParam<TailCase> {};

// The tail comes back without a leading backslash. The flag tells whether it was cut after the
// Program Files folder (true) or after the drive root (false).
TEST_P(FolderTailRule, FollowsTheProgramFilesFolderOrTheDriveRoot) {
    const TailCase c = GetParam();
    const FolderTail t = FolderTailOf(c.initial, "C:\\Program Files");
    EXPECT_EQ(t.tail.Bytes(), c.tail);
    EXPECT_EQ(t.underProgramFiles, c.underProgramFiles);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FolderTailRule,
    ::testing::Values(TailCase{"C:\\Program Files\\Vendor\\Product", "Vendor\\Product", true},
                      TailCase{"D:\\Tools\\Product", "Tools\\Product", false},
                      TailCase{"C:\\Program Files", "", true},  // the folder itself: an empty tail
                      TailCase{"C:\\Program Files\\", "", true},
                      // Byte comparison: another case is another folder.
                      TailCase{"c:\\program files\\Vendor", "program files\\Vendor", false},
                      // Only a whole folder name counts.
                      TailCase{"C:\\Program Files2\\Vendor", "Program Files2\\Vendor", false},
                      TailCase{"C:\\", "", false}, TailCase{"C:", "", false}, TailCase{"", "", false}));

// An empty folder name is a prefix of any path, so a bare prefix test would set the flag here. The
// path must be cut after the drive root instead.
TEST(FolderTailRule, AnUnknownProgramFilesFolderPutsNothingUnderIt) {
    const FolderTail t = FolderTailOf("C:\\Apps\\Product", "");
    EXPECT_EQ(t.tail.Bytes(), "Apps\\Product");
    EXPECT_FALSE(t.underProgramFiles);
}

// The tail and the flag are the two fields of a FolderTail; written is the full path expected for
// the picked folder.
struct PickCase {
    const char* picked;
    const char* tail;
    bool underProgramFiles;
    const char* written;
};

class PickedFolder : public ::testing::TestWithParam<PickCase> {};

// The flag matters when a bare drive is picked: the Program Files folder's own name then goes
// between drive and tail. With a deeper folder such as "D:\Apps" the tail follows directly.
TEST_P(PickedFolder, GetsTheTailAppended) {
    const PickCase c = GetParam();
    EXPECT_EQ(
        PathForPickedFolder(c.picked, FolderTail{c.tail, c.underProgramFiles}, "C:\\Program Files").Bytes(),
        c.written);
}

// "D:" with no tail and no flag becomes "D:\", because to Win32 a bare "D:" means the current
// folder of that drive, not its root.
INSTANTIATE_TEST_SUITE_P(
    Picks, PickedFolder,
    ::testing::Values(PickCase{"D:", "Vendor\\Product", true, "D:\\Program Files\\Vendor\\Product"},
                      PickCase{"D:\\Apps", "Vendor\\Product", true, "D:\\Apps\\Vendor\\Product"},
                      PickCase{"D:", "Tools\\Product", false, "D:\\Tools\\Product"},
                      PickCase{"D:\\Apps\\Old", "Tools\\Product", false, "D:\\Apps\\Old\\Tools\\Product"},
                      // An empty tail: the picked folder alone.
                      PickCase{"D:\\Apps", "", true, "D:\\Apps"},
                      PickCase{"D:", "", true, "D:\\Program Files"}, PickCase{"D:", "", false, "D:\\"}));

}  // namespace
}  // namespace tarv
