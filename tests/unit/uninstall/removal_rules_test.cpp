// The uninstaller's safety rules: which paths are plain, which lie inside the product's folder,
// which install folders it refuses, which registry keys it never deletes. The rows marked
// "hostile" are what a changed uninstall log could try.
#include <gtest/gtest.h>

#include <vector>

#include "support/bound_string_print.h"
#include "text/code_page.h"
#include "uninstall/removal_rules.h"

namespace tarv {
namespace {

// A plain path has one reading: it starts at a drive or share root and holds no dot-only names,
// wildcards, forward slashes, streams or device names. "C:Games\x.txt" fails because it depends on
// the drive's current folder, "\Games\x.txt" because it depends on the current drive. An extension
// does not free a device name, so "com1.txt" fails, while COM10 is no reserved name. One trailing
// backslash is accepted, two are not.
TEST(RemovalRulesTest, PlainFullPaths) {
    struct {
        const char* path;
        bool plain;
    } cases[] = {
        {"C:\\Games\\Viewer\\bin\\viewer.exe", true},
        {"C:\\", true},
        {"d:\\a b\\c d.txt", true},
        {"\\\\server\\share\\App\\x.dll", true},
        {"\\\\server\\share\\", true},
        {"C:\\Games\\Viewer\\..\\..\\Windows\\system32\\kernel32.dll", false},  // hostile
        {"C:\\Games\\Viewer\\.\\x.txt", false},
        {"C:\\Games\\Viewer\\...\\x.txt", false},
        {"C:\\Games\\Viewer\\.. \\x.txt", false},  // Win32 strips the blank: ".."
        {"C:\\Games\\Viewer\\x.txt.", false},
        {"C:\\Games\\\\x.txt", false},
        {"C:\\Games\\x.txt:stream", false},
        {"C:\\Games/x.txt", false},
        {"C:\\Games\\*.txt", false},
        {"C:\\Games\\NUL", false},
        {"C:\\Games\\com1.txt", false},
        {"C:\\Games\\COM10.txt", true},
        {"C:\\Games\\console.txt", true},
        {"\\\\?\\C:\\Windows\\x", false},
        {"\\\\.\\PhysicalDrive0", false},
        {"Games\\x.txt", false},
        {"C:Games\\x.txt", false},
        {"\\Games\\x.txt", false},
        {"", false},
        {"[InstallDir]\\x.txt", false},
        {"C:\\Games\\", true},
        {"C:\\\\", false},  // found by fuzzing: a doubled backslash after a root was taken for the root
        {"\\\\srv\\share\\\\", false},
        {"C:\\Games\\\\", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPlainFullPath(c.path), c.plain) << c.path;
}

// Whole folder names are compared, without regard to case, and a trailing backslash on the folder
// changes nothing. "Viewer2" therefore is not inside "Viewer", although the text begins the same.
// A path with ".." is refused even when it starts with the folder's text, since it can lead out
// again.
TEST(RemovalRulesTest, InsideAFolder) {
    struct {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"C:\\Games\\Viewer\\x.txt", "C:\\Games\\Viewer", true},
        {"c:\\games\\viewer\\sub\\x.txt", "C:\\Games\\Viewer\\", true},
        {"C:\\Games\\Viewer", "C:\\Games\\Viewer", false},  // the folder itself is not inside
        {"C:\\Games\\Viewer2\\x.txt", "C:\\Games\\Viewer", false},
        {"C:\\Games\\x.txt", "C:\\Games\\Viewer", false},
        {"C:\\Games\\Viewer\\..\\x.txt", "C:\\Games\\Viewer", false},  // hostile
        {"D:\\x.txt", "D:\\", true},
        {"\\\\srv\\share\\App\\x", "\\\\srv\\share\\App", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInsideFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

// The same rules under Big5, where a byte-wise search for backslashes would split the character in
// two.
TEST(RemovalRulesTest, Big5TrailBytesAreNoSeparators) {
    CodePageScope big5(950);
    // 許 is B3 5C. "C:\許" is a folder of its own, not "C:\" followed by an empty name.
    EXPECT_TRUE(IsPlainFullPath("C:\\\xB3\x5C\\\xB3\x5C.txt"));
    EXPECT_TRUE(IsInsideFolder("C:\\\xB3\x5C\\x.txt", "C:\\\xB3\x5C"));
    // The two folder names share the trail byte 5C and differ in the lead byte, so they are
    // different folders.
    EXPECT_FALSE(IsInsideFolder("C:\\\xB3\x5C\\x.txt", "C:\\\xA4\x5C"));
    EXPECT_EQ(ParentFolder("C:\\\xB3\x5C\\x.txt"), BoundString("C:\\\xB3\x5C"));
    // A byte-wise search would take the last byte for a trailing separator and miss that the
    // parent is the drive root.
    EXPECT_EQ(ParentFolder("C:\\\xB3\x5C"), BoundString("C:\\"));
    // The drive letter may differ in case; the double-byte name has to match as a whole character.
    EXPECT_TRUE(IsSameFolder("C:\\\xB3\x5C", "c:\\\xB3\x5C"));
    // One level below SOFTWARE the name is a product's own key and may go. Directly under
    // HKEY_LOCAL_MACHINE, in the next line, the same name is a top-level key and is protected.
    EXPECT_FALSE(IsWellKnownKey(RegistryRoot::kLocalMachine, "SOFTWARE\\\xB3\x5C"));
    EXPECT_TRUE(IsWellKnownKey(RegistryRoot::kLocalMachine, "\xB3\x5C"));
}

// The result has no trailing backslash unless it is a root. A root is its own parent, so code that
// climbs upwards has to stop when the path no longer changes. The root of a network path is
// "\\srv\share\", and a bare name has an empty parent.
TEST(RemovalRulesTest, ParentFolders) {
    EXPECT_EQ(ParentFolder("C:\\a\\b.txt"), BoundString("C:\\a"));
    EXPECT_EQ(ParentFolder("C:\\a"), BoundString("C:\\"));
    EXPECT_EQ(ParentFolder("C:\\"), BoundString("C:\\"));
    EXPECT_EQ(ParentFolder("\\\\srv\\share\\a"), BoundString("\\\\srv\\share\\"));
    EXPECT_EQ(ParentFolder("name"), BoundString());
}

// RefusalOf returns a text that is empty when the folder is accepted. A folder is refused when it
// is a root, is not a plain full path, equals a guarded folder or contains one.
TEST(RemovalRulesTest, RefusedInstallFolders) {
    // The guarded folders are passed in, so the result does not depend on the machine running the
    // test. Their case differs from some rows on purpose of the comparison: "C:\Windows" must
    // match "C:\windows".
    const std::vector<BoundString> guarded = {"C:\\windows", "C:\\windows\\system32", "C:\\Program Files",
                                              "C:\\users\\ada",
                                              "C:\\ProgramData\\Microsoft\\Windows\\Start Menu"};
    // Containment counts in one direction: "C:\ProgramData" is refused because the guarded Start
    // Menu lies below it, while "C:\Program Files\TarvSoft\Viewer" is accepted although it lies
    // below a guarded folder.
    struct {
        const char* folder;
        bool refused;
    } cases[] = {
        {"C:\\Games\\Viewer", false},
        {"C:\\Program Files\\TarvSoft\\Viewer", false},
        {"C:\\windows\\Viewer", false},  // a folder of its own inside the Windows folder
        {"C:\\", true},
        {"d:\\", true},
        {"\\\\srv\\share", true},
        {"C:\\Windows", true},
        {"C:\\WINDOWS\\System32\\", true},
        {"C:\\program files", true},
        {"C:\\Users\\Ada", true},
        {"C:\\Users", true},  // holds a profile
        {"C:\\ProgramData", true},
        {"C:\\ProgramData\\Microsoft\\Windows\\Start Menu", true},
        {"C:\\Games\\..\\Windows", true},
        {"Games", true},
        {"", true},
    };
    // An empty refusal means accepted, hence the negation before the comparison with the refused
    // column.
    for (const auto& c : cases) EXPECT_EQ(!RefusalOf(c.folder, guarded).IsEmpty(), c.refused) << c.folder;
}

// A known key is one that must not be deleted as a whole; keys below it can still belong to a
// product. So "Uninstall" is known and "Uninstall\Viewer 2.0" is not. Case and outer backslashes
// are ignored, and an empty key, which means the root itself, is known.
TEST(RemovalRulesTest, WellKnownKeys) {
    using R = RegistryRoot;
    // The root decides how a name is judged: "CLSID" is known directly under the classes root, and
    // below SOFTWARE\Classes in the machine root. Under the users root the first name is a user,
    // so ".DEFAULT\Software" is known as "Software" is for the current user.
    struct {
        R root;
        const char* key;
        bool known;
    } cases[] = {
        {R::kLocalMachine, "SOFTWARE", true},  // hostile: HKLM\SOFTWARE
        {R::kLocalMachine, "\\software\\", true},
        {R::kLocalMachine, "SYSTEM", true},
        {R::kLocalMachine, "", true},
        {R::kLocalMachine, "SOFTWARE\\Microsoft", true},
        {R::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", true},
        {R::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", true},
        {R::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Viewer 2.0", false},
        {R::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\viewer.exe", false},
        {R::kLocalMachine, "SOFTWARE\\Classes\\CLSID", true},
        {R::kLocalMachine, "SOFTWARE\\Classes\\.tiv", false},
        {R::kLocalMachine, "SOFTWARE\\TarvSoft\\TarvInstall", true},
        {R::kLocalMachine, "SOFTWARE\\TarvSoft\\TarvInstall\\Viewer", false},
        {R::kLocalMachine, "SOFTWARE\\TarvSoft", false},
        {R::kLocalMachine, "SOFTWARE\\Sample Notes\\Defaults", false},
        {R::kCurrentUser, "Software", true},
        {R::kCurrentUser, "Control Panel\\Desktop", true},
        {R::kCurrentUser, "Software\\Sample Notes", false},
        {R::kClassesRoot, "CLSID", true},
        {R::kClassesRoot, "clsid", true},
        {R::kClassesRoot, ".tiv", false},
        {R::kClassesRoot, "TarvViewer.Image", false},
        {R::kClassesRoot, "CLSID\\{12345678-1234-1234-1234-123456789012}", false},
        {R::kUsers, ".DEFAULT", true},
        {R::kUsers, ".DEFAULT\\Software", true},
        {R::kUsers, ".DEFAULT\\Software\\Viewer", false},
        {R::kCurrentConfig, "Software", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWellKnownKey(c.root, c.key), c.known) << c.key;
}

}  // namespace
}  // namespace tarv
