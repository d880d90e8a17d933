// Registry scripts imported into the real registry of a throw-away Wine prefix.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "sys/registry_file_import.h"
#include "sys/registry_key.h"

namespace tarv {
namespace {

// The other fields count only when `exists` is true.
struct Value {
    bool exists = false;
    DWORD type = 0;
    std::string bytes;  // the stored data, its terminating zero included
};

// A missing key, a missing value and data of more than 1024 bytes all come back with `exists`
// false.
Value ReadValue(HKEY root, const std::string& keyPath, const std::string& name) {
    Value value;
    OwnedKey key;
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return value;
    char data[1024];
    DWORD size = sizeof data;
    if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, &value.type, reinterpret_cast<BYTE*>(data),
                         &size) != ERROR_SUCCESS)
        return value;
    value.exists = true;
    // Copied by size, since the data holds zero bytes; the terminator stays in, so that
    // ExpectString can check it.
    value.bytes.assign(data, size);
    return value;
}

bool KeyExists(HKEY root, const std::string& keyPath) {
    OwnedKey key;
    return RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
}

// Gives 0 both for a key without values and for one that cannot be opened, so a 0 alone does not
// show that the key exists. A default value that is set is counted too.
DWORD ValueCount(HKEY root, const std::string& keyPath) {
    OwnedKey key;
    DWORD values = 0;
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return 0;
    RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                     nullptr, nullptr, nullptr);
    return values;
}

// Each test works below HKEY_CURRENT_USER\Software\TarvTest\<test name>.
class RegistryFileTest : public ::testing::Test {
protected:
    // A key per test name keeps one test's values out of another's counts. Nothing is deleted
    // afterwards.
    void SetUp() override {
        base_ = std::string("Software\\TarvTest\\") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    // Writes the script to a file and imports it.
    void Import(const std::string& script) {
        const std::string path = dir_.File("script.reg");
        test::WriteBytes(path, script);
        // The import reports nothing that is checked here; the tests judge it by the registry
        // alone.
        ImportRegistryFile(path.c_str());
    }
    // `subPath` brings its own leading backslash: "\One" names a key below the test's key, and an
    // empty one names that key itself.
    std::string KeyLine(const std::string& subPath) const {
        return "[HKEY_CURRENT_USER\\" + base_ + subPath + "]\r\n";
    }
    Value Read(const std::string& subPath, const std::string& name) const {
        return ReadValue(HKEY_CURRENT_USER, base_ + subPath, name);
    }

    test::TempDir dir_;
    std::string base_;
};

// Demands exactly one terminating zero: "Value" has to be stored as 6 bytes.
void ExpectString(const Value& value, const std::string& text) {
    EXPECT_TRUE(value.exists);
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(value.bytes, text + std::string(1, '\0'));
}

TEST_F(RegistryFileTest, CreatesTheMissingLevelsOfADeepKey) {
    OwnedKey first;
    // The first level exists beforehand, so the import has to open one level and create the two
    // below it.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, (base_ + "\\One").c_str(), first.Receive()), ERROR_SUCCESS);
    first.Reset();
    Import(KeyLine("\\One\\Two\\Three") + "\"Name\"=\"Value\"\r\n");
    ExpectString(Read("\\One\\Two\\Three", "Name"), "Value");
    // The levels on the way must not receive the value meant for the deepest key.
    EXPECT_EQ(ValueCount(HKEY_CURRENT_USER, base_ + "\\One"), 0u);
    EXPECT_EQ(ValueCount(HKEY_CURRENT_USER, base_ + "\\One\\Two"), 0u);
}

TEST_F(RegistryFileTest, StoresTheDataAsWritten) {
    // Only the outer quotes are taken off. Unlike in regedit, a doubled backslash stays doubled,
    // "\n" stays two characters and inner quotes need no escape.
    const struct {
        const char* line;
        const char* name;
        const char* data;
    } cases[] = {
        {"\"Empty\"=\"\"", "Empty", ""},
        {"\"Path\"=\"C:\\\\Program Files\\\\App\"", "Path", "C:\\\\Program Files\\\\App"},
        {"\"Quoted\"=\"\"C:\\x.exe\" /s\"", "Quoted", "\"C:\\x.exe\" /s"},
        {"\"Escape\"=\"a\\nb\"", "Escape", "a\\nb"},
        {"\"With blank\"=\" x \"", "With blank", " x "},
        {"\"\"=\"the default value\"", "", "the default value"},
    };
    std::string script = KeyLine("");
    for (const auto& c : cases) script += std::string(c.line) + "\r\n";
    Import(script);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The empty name in the last row addresses the default value of the key.
        ExpectString(Read("", c.name), c.data);
    }
}

TEST_F(RegistryFileTest, ValuesGoToTheNearestKeyLineAbove) {
    // The first \First line is followed at once by another key line and gets no value. Both keys
    // are then named again, so the import has to return to existing keys and overwrite x.
    Import(KeyLine("\\First") + KeyLine("\\Second") + "\"x\"=\"2\"\r\n\r\n" + KeyLine("\\First") +
           "\"y\"=\"1\"\r\n" + KeyLine("\\Second") + "\"x\"=\"replaced\"\r\n");
    EXPECT_FALSE(Read("\\First", "x").exists);
    ExpectString(Read("\\First", "y"), "1");
    ExpectString(Read("\\Second", "x"), "replaced");
}

// A bad key line still ends the key above it; otherwise the values below it would land in the
// wrong key.
TEST_F(RegistryFileTest, LinesThatNameNoUsableKeyOpenNone) {
    const struct {
        const char* what;
        const char* head;  // the line is head + <case key>\Other + tail, or head alone
        const char* tail;
    } cases[] = {
        {"lower-case root", "[hkey_current_user\\", "]\r\n"},
        {"short root", "[HKCU\\", "]\r\n"},
        {"no closing bracket", "[HKEY_CURRENT_USER\\", "\r\n"},
        {"LF without CR", "[HKEY_CURRENT_USER\\", "]\n"},
        {"no key path", "[HKEY_CURRENT_USER]\r\n", nullptr},
        {"empty key path", "[HKEY_CURRENT_USER\\]\r\n", nullptr},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a numbered key of its own, so the count of one value is not disturbed by
        // the cases before it.
        const std::string key = base_ + "\\" + std::to_string(++number);
        // With a null tail the head is the whole line, as in the two cases that have no usable key
        // path.
        const std::string line = c.tail ? c.head + key + "\\Other" + c.tail : c.head;
        Import("[HKEY_CURRENT_USER\\" + key + "]\r\n\"before\"=\"1\"\r\n" + line + "\"after\"=\"2\"\r\n");
        ExpectString(ReadValue(HKEY_CURRENT_USER, key, "before"), "1");
        // The value below the line lands nowhere: not in the key above it, not in another.
        EXPECT_EQ(ValueCount(HKEY_CURRENT_USER, key), 1u);
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key + "\\Other"));
    }
}

TEST_F(RegistryFileTest, SkipsWhatItDoesNotUnderstand) {
    // In turn: a value before any key line, a dword, the @ form, hex data, a line ended by LF
    // alone and a name of 500 letters. The good value comes last to show that the import goes on
    // after all of them.
    Import("REGEDIT4\r\n\"early\"=\"0\"\r\n\r\n" + KeyLine("") +
           "\"Number\"=dword:00000001\r\n@=\"default\"\r\n\"Bytes\"=hex:01,02\r\n\"lf\"=\"only\"\n"
           "\"" +
           std::string(500, 'n') + "\"=\"long\"\r\n\"kept\"=\"yes\"\r\n");
    // One count covers every skipped line, the default value included.
    EXPECT_EQ(ValueCount(HKEY_CURRENT_USER, base_), 1u);
    ExpectString(Read("", "kept"), "yes");
}

TEST_F(RegistryFileTest, ALastLineWithoutLineEndIsNotImported) {
    // The last value is complete except for its CR LF, which alone keeps it out.
    Import(KeyLine("") + "\"first\"=\"1\"\r\n\"last\"=\"2\"");
    ExpectString(Read("", "first"), "1");
    EXPECT_FALSE(Read("", "last").exists);

    // A key line as the last line creates nothing either.
    Import(KeyLine("") + "\"a\"=\"1\"\r\n[HKEY_CURRENT_USER\\" + base_ + "\\Unread]");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_ + "\\Unread"));
}

TEST_F(RegistryFileTest, AMissingFileImportsNothing) {
    ImportRegistryFile("C:\\nowhere\\missing.reg");
    ImportRegistryFile("");
    // Neither the missing file nor the empty path may leave even an empty key behind.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_));
}

TEST(RegistryFileRoots, EachOfTheFiveRoots) {
    // Under HKEY_USERS the path starts at .DEFAULT, because the level directly below that root
    // holds whole user hives.
    const struct {
        const char* name;
        HKEY root;
        const char* path;
    } cases[] = {
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT, "TarvTest.Document"},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER, "Software\\TarvTest\\Roots"},
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE, "Software\\TarvTest\\Roots"},
        {"HKEY_USERS", HKEY_USERS, ".DEFAULT\\Software\\TarvTest\\Roots"},
        {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG, "Software\\TarvTest\\Roots"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("roots.reg");
        // The data is the name of the root. Three roots share the same path, so a value written
        // under the wrong one would show.
        test::WriteBytes(path,
                         "[" + std::string(c.name) + "\\" + c.path + "]\r\n\"Root\"=\"" + c.name + "\"\r\n");
        ImportRegistryFile(path.c_str());
        ExpectString(ReadValue(c.root, c.path, "Root"), c.name);
    }
}

// Needs LC_ALL=zh_TW.UTF-8 (code page 950).
TEST(TaiwanRegistryFile, KeepsDoubleByteNamesWhole) {
    // Under another code page these bytes would not pair up into characters, and the test would
    // check something else.
    ASSERT_EQ(GetACP(), 950u);
    // 許 (B3 5C) ends in the code of "\", 功 (A5 5D) in that of "]".
    const std::string xu = "\xB3\x5C";
    const std::string gong = "\xA5\x5D";
    // In bytes the end reads B3 5C 5C A5 5D: only the second 5C separates keys. In the file
    // another 5D follows, and only that one closes the line.
    const std::string keyPath = "Software\\TarvTest\\" + xu + "\\" + gong;
    test::TempDir dir;
    const std::string path = dir.File("big5.reg");
    test::WriteBytes(path, "[HKEY_CURRENT_USER\\" + keyPath + "]\r\n\"" + xu + "\"=\"" + gong + "\"\r\n");
    ImportRegistryFile(path.c_str());
    ExpectString(ReadValue(HKEY_CURRENT_USER, keyPath, xu), gong);
    // Had the name been split at its own 5C, this level would not exist under its full name.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\TarvTest\\" + xu));
}

}  // namespace
}  // namespace tarv
