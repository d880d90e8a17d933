// RegistryKey and the project's registry operations against the real registry of a throw-away
// Wine prefix. Everything happens below Software\TarvRegistryTest of HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE, emptied before each test and checked with the plain registry functions.
// ctest runs the suite under several emulated Windows versions (TARV_WINE_VERSION): deleting a key
// that has subkeys succeeds on the 9x family only.
#include <windows.h>

#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "project/project_model.h"
#include "sys/registry_key.h"
#include "sys/registry_operations.h"

namespace tarv {

// GoogleTest finds this printer by argument-dependent lookup when a comparison of BoundStrings
// fails, so it stands outside the unnamed namespace, where that lookup would not see it. The
// quotes make an empty text or one ending in blanks visible in the message.
void PrintTo(const BoundString& text, std::ostream* os) { *os << '"' << text.Bytes() << '"'; }

namespace {

// Without a leading backslash, as the plain registry functions expect a path relative to a root.
const char kTestKey[] = "Software\\TarvRegistryTest";
// The same key as the code under test is given it: with its leading backslash.
const std::string kBase = std::string("\\") + kTestKey;

// GetVersion sets its top bit on the 9x family and clears it on the NT family.
bool NineXFamily() { return (GetVersion() & 0x80000000u) != 0; }

// The call returns the length without the terminator on success, 0 for an unset variable and the
// size needed when the buffer is too small. A result below 64 therefore covers both a value that
// fits and an unset one, and a longer value is treated like an unset one: empty.
std::string EmulatedVersion() {
    char value[64] = {};
    const DWORD length = GetEnvironmentVariableA("TARV_WINE_VERSION", value, sizeof value);
    return length < sizeof value ? std::string(value, length) : std::string();
}

// `path` is empty for the test key itself or starts with a backslash: Sub("\\App") is
// Software\TarvRegistryTest\App.
std::string Sub(const std::string& path) { return std::string(kTestKey) + path; }

// Any failure to open counts as absent, not just a missing key.
bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The defaults describe a missing value. Check relies on this: REG_NONE differs from the types it
// expects, so a missing value fails there as well.
struct Value {
    bool exists = false;
    DWORD type = REG_NONE;
    std::string data;  // the raw bytes, a string's terminating zero included
};

// A missing key and a missing value both come back with `exists` false, so a caller that must tell
// them apart also asks KeyExists. An empty `name` reads the key's default value.
Value ReadValue(HKEY root, const std::string& path, const char* name) {
    Value value;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return value;
    char data[1024];
    // Passed in as the capacity, handed back as the number of bytes stored. Data of more than 1024
    // bytes makes the query fail and would be reported as a missing value.
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
        value.exists = true;
        // Copying by size keeps zero bytes inside the data, which numbers such as 7 (07 00 00 00)
        // contain.
        value.data.assign(data, size);
    }
    RegCloseKey(key);
    return value;
}

// Writes the bytes exactly as given, with no terminator added, so that tests can also store data
// that is not well-formed text. Missing levels of the path are created on the way.
void PutValue(HKEY root, const std::string& path, const char* name, DWORD type, const std::string& data) {
    HKEY key = nullptr;
    // A failed assertion leaves this helper alone, not the test that called it; it keeps the calls
    // below from using a null key.
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The size given for a REG_SZ must count the terminating zero, hence the extra character: "x" is
// stored as two bytes.
void PutString(HKEY root, const std::string& path, const char* name, const std::string& text) {
    PutValue(root, path, name, REG_SZ, text + '\0');
}

// The number's bytes in memory order, lowest first on this platform: 7 gives 07 00 00 00. The
// explicit length keeps the zeros, at which a plain C string would end.
std::string Dword(DWORD number) { return std::string(reinterpret_cast<const char*>(&number), sizeof number); }

// Turns the predefined root handles into short names, so that a failed comparison or a trace shows
// HKCU rather than a handle value.
const char* RootName(HKEY root) {
    if (root == HKEY_CURRENT_USER) return "HKCU";
    if (root == HKEY_LOCAL_MACHINE) return "HKLM";
    if (root == HKEY_CLASSES_ROOT) return "HKCR";
    if (root == HKEY_USERS) return "HKU";
    if (root == HKEY_CURRENT_CONFIG) return "HKCC";
    return "?";
}

// Cleaning before a test removes what an aborted run may have left; cleaning after it leaves
// nothing for the next one. Table tests call Clean again for each row, because SetUp runs once per
// test and not once per row.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }
    // SHDeleteKeyA removes a key with all its subkeys on both Windows families, which RegDeleteKey
    // does not. The results are ignored because the key is often not there.
    static void Clean() {
        SHDeleteKeyA(HKEY_CURRENT_USER, kTestKey);
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, kTestKey);
    }
};

// --- RegistryKey ---

TEST_F(RegistryTest, OpenWithoutCreateFindsOnlyExistingKeys) {
    RegistryKey key(HKEY_CURRENT_USER);
    EXPECT_FALSE(key.Open(kBase + "\\Missing", false));
    EXPECT_FALSE(key.IsOpen());
    // The failed open must leave no trace: without the create flag no level of the path may
    // appear.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Sub("\\Missing")));
    // With no key open a read gives an empty text and a write reports false, so callers need not
    // test IsOpen first.
    EXPECT_EQ(key.ReadString("Name"), BoundString());
    EXPECT_FALSE(key.WriteString("Name", "x"));
    EXPECT_FALSE(key.WriteNumber("Name", 1));

    // From here on the same object is used again, to show that a failed open does not spoil a
    // later one.
    PutString(HKEY_CURRENT_USER, Sub("\\There"), "Name", "here");
    EXPECT_TRUE(key.Open(kBase + "\\There", false));
    EXPECT_TRUE(key.IsOpen());
    EXPECT_EQ(key.ReadString("Name"), BoundString("here"));
    // A failed open leaves no key open, so nothing can be written to the key of before.
    EXPECT_FALSE(key.Open(kBase + "\\Missing", false));
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.WriteString("Other", "x"));
    // Looks past the return value: the write must not have reached the key that was open earlier.
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, Sub("\\There"), "Other").exists);
}

TEST_F(RegistryTest, OpenWithCreateMakesEveryLevel) {
    RegistryKey key(HKEY_CURRENT_USER);
    EXPECT_TRUE(key.Open(kBase + "\\A\\B\\C", true));
    ASSERT_TRUE(key.IsOpen());
    // Each level is checked by itself, as the plain open of the deepest key would not say which
    // level went wrong.
    for (const char* level : {"\\A", "\\A\\B", "\\A\\B\\C"}) {
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Sub(level))) << level;
    }
    EXPECT_TRUE(key.WriteString("Name", "deep"));
    const Value value = ReadValue(HKEY_CURRENT_USER, Sub("\\A\\B\\C"), "Name");
    EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
    // The length of 5 keeps the terminating zero in the expected bytes; built from the literal
    // alone, the string would stop after "deep".
    EXPECT_EQ(value.data, std::string("deep\0", 5));
    // The keys must appear under the root given to the constructor and not under the default one,
    // HKEY_LOCAL_MACHINE.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kTestKey));

    // Opening another key closes the first: what follows goes to the new one.
    EXPECT_TRUE(key.Open(kBase + "\\D", true));
    EXPECT_TRUE(key.WriteNumber("Count", 7));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, Sub("\\D"), "Count").data, Dword(7));
    // The number went to D alone, so the handle of the deep key was really replaced.
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, Sub("\\A\\B\\C"), "Count").exists);

    // After an explicit Close the object behaves as after a failed open: writes return false.
    key.Close();
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.WriteString("Name", "x"));
}

// A key that cannot be made: the open says so and leaves no key open, so the writes that follow
// fail instead of landing in the key above.
TEST_F(RegistryTest, OpenWithCreateFailsWhereNoKeyCanBeMade) {
    // Below a volatile key only volatile keys can be made, and the walk makes lasting ones. (The
    // levels above it are made first: RegCreateKeyExA would make them volatile too.)
    PutString(HKEY_CURRENT_USER, Sub("\\There"), "Other", "");
    HKEY volatile_key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Sub("\\Volatile").c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &volatile_key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(volatile_key);
    const struct {
        const char* what;
        std::string path;
    } kTable[] = {
        {"below a volatile key", kBase + "\\Volatile\\Lasting"},
        {"a level longer than a key name may be", kBase + "\\" + std::string(300, 'N')},
    };
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.what);
        RegistryKey key(HKEY_CURRENT_USER);
        ASSERT_TRUE(key.Open(kBase + "\\There", true));
        EXPECT_FALSE(key.Open(row.path, true));
        EXPECT_FALSE(key.IsOpen());
        EXPECT_FALSE(key.WriteString("Name", "x"));
        EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, Sub("\\There"), "Name").exists);
        EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, Sub("\\Volatile"), "Name").exists);
    }
}

// The plain calls beside RegistryKey: opening without creating, listing, counting, reading and
// deleting.
TEST_F(RegistryTest, PlainCallsReadListCountAndDelete) {
    EXPECT_FALSE(OpenExistingKey(HKEY_CURRENT_USER, Sub("\\Plain")));
    LONG status = ERROR_SUCCESS;
    EXPECT_FALSE(OpenExistingKey(HKEY_CURRENT_USER, Sub("\\Plain"), KEY_READ, &status));
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Sub("\\Plain")));

    {
        const OwnedKey made = OpenOrCreateKey(HKEY_CURRENT_USER, Sub("\\Plain\\Deep"), KEY_SET_VALUE, &status);
        ASSERT_TRUE(made);
        EXPECT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(WriteValueBytes(made.Get(), "Bytes", REG_BINARY, std::string("a\0b", 3)), ERROR_SUCCESS);
    }
    PutString(HKEY_CURRENT_USER, Sub("\\Plain"), "Text", "t");
    PutValue(HKEY_CURRENT_USER, Sub("\\Plain"), "Number", REG_DWORD, Dword(42));
    PutString(HKEY_CURRENT_USER, Sub("\\Plain\\Other"), "", "");

    OwnedKey plain = OpenExistingKey(HKEY_CURRENT_USER, Sub("\\Plain"), KEY_READ | KEY_SET_VALUE);
    ASSERT_TRUE(plain);
    std::vector<BoundString> keys = SubKeyNames(plain.Get());
    std::vector<BoundString> values = ValueNames(plain.Get());
    std::sort(keys.begin(), keys.end(), [](const BoundString& a, const BoundString& b) { return a.Bytes() < b.Bytes(); });
    std::sort(values.begin(), values.end(),
              [](const BoundString& a, const BoundString& b) { return a.Bytes() < b.Bytes(); });
    EXPECT_EQ(keys, (std::vector<BoundString>{"Deep", "Other"}));
    EXPECT_EQ(values, (std::vector<BoundString>{"Number", "Text"}));
    const KeyCounts counts = CountsOf(plain.Get());
    EXPECT_EQ(counts.subKeys, 2u);
    EXPECT_EQ(counts.values, 2u);

    DWORD type = REG_NONE;
    EXPECT_TRUE(HasValue(plain.Get(), "Number", &type));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_FALSE(HasValue(plain.Get(), "Missing"));
    DWORD number = 0;
    EXPECT_TRUE(ReadNumberValue(plain.Get(), "Number", &number));
    EXPECT_EQ(number, 42u);
    EXPECT_FALSE(ReadNumberValue(plain.Get(), "Missing", &number));
    std::string bytes;
    EXPECT_FALSE(ReadValueBytes(plain.Get(), "Missing", &type, &bytes));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, Sub("\\Plain\\Deep"), "Bytes").data, std::string("a\0b", 3));

    const wchar_t kList[] = L"PendingList";
    EXPECT_EQ(WriteWideValue(plain.Get(), kList, REG_MULTI_SZ, {L'a', L'\0', L'b', L'\0', L'\0'}), ERROR_SUCCESS);
    std::vector<wchar_t> list;
    ASSERT_TRUE(ReadWideValue(plain.Get(), kList, &type, &list));
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(list, (std::vector<wchar_t>{L'a', L'\0', L'b', L'\0', L'\0', L'\0', L'\0'}));
    EXPECT_EQ(DeleteWideValue(plain.Get(), kList), ERROR_SUCCESS);
    EXPECT_FALSE(ReadWideValue(plain.Get(), kList, &type, &list));

    EXPECT_EQ(DeleteValueOf(plain.Get(), "Text"), ERROR_SUCCESS);
    EXPECT_EQ(DeleteValueOf(plain.Get(), "Text"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteKeyPath(HKEY_CURRENT_USER, Sub("\\Plain\\Other")), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Sub("\\Plain\\Other")));
    EXPECT_NE(DeleteKeyPath(HKEY_CURRENT_USER, Sub("\\Plain\\Missing")), ERROR_SUCCESS);
}

// Empty levels, from a doubled or a trailing backslash, stand for the key above them.
TEST_F(RegistryTest, OpenWithCreateAcceptsEmptyLevels) {
    // `path` is what the code under test is given after kBase, `written_to` the plain path where
    // the value must then be found. The last row ends in two empty levels, and both fall away.
    const struct {
        const char* path;
        const char* written_to;
    } kTable[] = {
        {"\\A\\\\B", "\\A\\B"},
        {"\\C\\", "\\C"},
        {"\\D\\E\\\\", "\\D\\E"},
    };
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.path);
        // A new object for each row, so that a failed open cannot be hidden by the key of the row
        // before.
        RegistryKey key(HKEY_CURRENT_USER);
        EXPECT_TRUE(key.Open(kBase + row.path, true));
        EXPECT_TRUE(key.WriteString("Name", "x"));
        // Reading through the plain functions shows which key was really opened, which the return
        // value of Open does not tell.
        EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, Sub(row.written_to), "Name").exists);
    }
}

// The first character is dropped whatever it is, and an empty path opens the root itself.
TEST_F(RegistryTest, OpenDropsTheFirstCharacter) {
    RegistryKey key(HKEY_CURRENT_USER);
    // The slash replaces the usual leading backslash. Once it is dropped,
    // Software\TarvRegistryTest\Slash is left, the same form the plain functions use.
    EXPECT_TRUE(key.Open(std::string("/") + kTestKey + "\\Slash", true));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Sub("\\Slash")));
    // There is no first character to drop here, so the empty path must be handled without reading
    // one.
    EXPECT_TRUE(key.Open("", false));
    EXPECT_TRUE(key.IsOpen());
}

TEST_F(RegistryTest, ReadStringGivesTheDataAsText) {
    // The expected text passes through BoundString too, so whatever that type does with 300
    // characters happens on both sides of the comparison.
    const std::string long_text(300, 'L');
    const std::string path = Sub("\\Read");
    PutString(HKEY_CURRENT_USER, path, "Text", "Value text");
    PutString(HKEY_CURRENT_USER, path, "", "Default text");
    PutString(HKEY_CURRENT_USER, path, "Empty", "");
    PutString(HKEY_CURRENT_USER, path, "Long", long_text);
    // Nine bytes are the eight characters and the terminating zero. The variable reference must
    // come back as it is stored, not expanded.
    PutValue(HKEY_CURRENT_USER, path, "Expand", REG_EXPAND_SZ, std::string("%TEMP%\\x", 9));
    // Lowest byte first, the number is stored as 41 42 43 00, which read as text is "ABC" with its
    // terminator. ReadString does not look at the type.
    PutValue(HKEY_CURRENT_USER, path, "Number", REG_DWORD, Dword(0x00434241));
    // Three bytes without a terminating zero: the text has to end where the data ends, not at the
    // next zero in the buffer.
    PutValue(HKEY_CURRENT_USER, path, "Unended", REG_BINARY, "abc");
    const struct {
        const char* name;
        std::string expected;
    } kTable[] = {
        {"Text", "Value text"},  {"", "Default text"}, {"Empty", ""},      {"Long", long_text},
        {"Expand", "%TEMP%\\x"}, {"Number", "ABC"},    {"Unended", "abc"}, {"Missing", ""},
    };
    RegistryKey key(HKEY_CURRENT_USER);
    ASSERT_TRUE(key.Open(kBase + "\\Read", true));
    for (const auto& row : kTable) {
        // A missing value reads the same as an empty one, so ReadString cannot be used to ask
        // whether a value exists.
        EXPECT_EQ(key.ReadString(row.name), BoundString(row.expected)) << '"' << row.name << '"';
    }
}

TEST_F(RegistryTest, SetRootByName) {
    // Starting from HKEY_USERS, which is not the default root, shows that an unknown name keeps
    // the current root rather than resetting it. Names match in any letter case but must match
    // completely: a blank or backslash too many makes them unknown.
    const struct {
        const char* name;
        HKEY root;  // from a key whose root was HKEY_USERS
    } kTable[] = {
        {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"hkey_current_user", HKEY_CURRENT_USER},
        {"Hkey_Local_Machine", HKEY_LOCAL_MACHINE},
        {"HKEY_USERS", HKEY_USERS},
        {"hkey_current_config", HKEY_CURRENT_CONFIG},
        // Anything else keeps the root.
        {"HKCU", HKEY_USERS},
        {"HKLM", HKEY_USERS},
        {"", HKEY_USERS},
        {" HKEY_CURRENT_USER", HKEY_USERS},
        {"HKEY_CURRENT_USER\\", HKEY_USERS},
        {"HKEY_LOCAL_MACHINE ", HKEY_USERS},
    };
    for (const auto& row : kTable) {
        RegistryKey key(HKEY_USERS);
        key.SetRootByName(row.name);
        // Wrapping one side in std::string makes the comparison one of text instead of two
        // pointers.
        EXPECT_EQ(RootName(key.Root()), std::string(RootName(row.root))) << '"' << row.name << '"';
    }
    // The root of a key built without an argument. The sub-task tests below depend on it: a
    // sub-task with no usable root name on a new key lands in HKEY_LOCAL_MACHINE.
    RegistryKey key;
    EXPECT_EQ(key.Root(), HKEY_LOCAL_MACHINE);
    key.SetRoot(HKEY_CURRENT_USER);
    EXPECT_EQ(key.Root(), HKEY_CURRENT_USER);
}

TEST_F(RegistryTest, DeleteValue) {
    const std::string path = Sub("\\Values");
    PutString(HKEY_CURRENT_USER, path, "Name", "x");
    PutString(HKEY_CURRENT_USER, path, "Other", "y");
    PutString(HKEY_CURRENT_USER, path, "", "default");
    RegistryKey key(HKEY_CURRENT_USER);

    // The text after the last backslash names the value and the text before it the key, so this
    // deletes Name in the key Values.
    key.DeleteValue(kBase + "\\Values\\Name");
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, path, "Name").exists);
    EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, path, "Other").exists);
    // The default value has an empty name and must survive the deletion of a named one.
    EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, path, "").exists);
    // The key part stays the open key.
    EXPECT_EQ(key.ReadString("Other"), BoundString("y"));

    // An empty value name: the default value.
    key.DeleteValue(kBase + "\\Values\\");
    // The path ended in a backslash, so the value name was empty; the key itself stays.
    EXPECT_FALSE(ReadValue(HKEY_CURRENT_USER, path, "").exists);
    EXPECT_TRUE(ReadValue(HKEY_CURRENT_USER, path, "Other").exists);

    // A missing key part is created, and nothing is deleted.
    key.DeleteValue(kBase + "\\New\\Key\\Name");
    // The path is opened with creation before the deletion is tried, so deleting something absent
    // can still add keys. The sub-task tests expect the same.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Sub("\\New\\Key")));
}

TEST_F(RegistryTest, DeleteKey) {
    RegistryKey key(HKEY_CURRENT_USER);
    // Creates Keys and Leaf together. The value in Leaf does not stand in the way of deleting it;
    // only subkeys do, and only on the NT family.
    PutString(HKEY_CURRENT_USER, Sub("\\Keys\\Leaf"), "Name", "x");
    key.DeleteKey(kBase + "\\Keys\\Leaf");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Sub("\\Keys\\Leaf")));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Sub("\\Keys")));

    // A missing parent is created; the key named last is not.
    key.DeleteKey(kBase + "\\New\\Parent\\Child");
    // As with DeleteValue, everything before the last backslash is opened with creation.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Sub("\\New\\Parent")));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, Sub("\\New\\Parent\\Child")));
}

// The run is the emulated version that ctest asked for, so that the family checks below see both.
TEST(EmulatedFamily, IsTheOneAskedFor) {
    // Without the variable the version is empty, matches none of the three names, and the run is
    // expected to be of the NT family.
    const std::string version = EmulatedVersion();
    EXPECT_EQ(NineXFamily(), version == "win95" || version == "win98" || version == "winme") << version;
}

// Windows 95, 98 and Me delete a key with everything below it; the NT family refuses.
TEST_F(RegistryTest, DeleteKeyWithSubkeysDependsOnTheFamily) {
    PutString(HKEY_CURRENT_USER, Sub("\\Tree\\Branch\\Twig"), "Name", "x");
    RegistryKey key(HKEY_CURRENT_USER);
    key.DeleteKey(kBase + "\\Tree\\Branch");
    // Both levels share one fate: gone on the 9x family, untouched on the NT family. A
    // half-deleted tree would fail one of these two checks.
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, Sub("\\Tree\\Branch")), !NineXFamily());
    EXPECT_EQ(KeyExists(HKEY_CURRENT_USER, Sub("\\Tree\\Branch\\Twig")), !NineXFamily());
    // The level above the named key stays on both families.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, Sub("\\Tree")));
}

// --- RunRegistrySubTask ---

using Fields = std::vector<std::pair<FieldCode, const char*>>;

// Adds the fields in the order given and keeps repeated ones, which the test of repeated fields
// needs. The id is the same for all sub-tasks, and no test looks at it.
SubTask MakeSubTask(const Fields& fields) {
    SubTask sub_task("10001", SubTaskType::kRegistry);
    for (const auto& field : fields) sub_task.AddField(Field(field.first, field.second));
    return sub_task;
}

// A write of one string value under HKEY_CURRENT_USER, with some fields replaced or added.
Fields WriteFields(const Fields& changes) {
    // Operation type 0 writes and 1 deletes; data type 0 is a string and 1 a number; IsOnlyToKey
    // other than 0 addresses the key instead of a value.
    Fields fields = {
        {FieldCode::kRegRootKey, "HKEY_CURRENT_USER"},
        {FieldCode::kRegSubKey, "\\Software\\TarvRegistryTest\\App"},
        {FieldCode::kRegVarName, "Name"},
        {FieldCode::kRegVarValue, "Tarv"},
        {FieldCode::kRegDataType, "0"},
        {FieldCode::kRegOperType, "0"},
        {FieldCode::kIsOnlyToKey, "0"},
        {FieldCode::kIsToDelete, "0"},
    };
    // A change to a field in the list keeps its place, so the root stays in front; a new field
    // goes to the end. Changing kRegDataType to "1" and kRegVarValue to "42abc" leaves the other
    // six fields as they are. A field cannot be removed this way, so the case of missing fields
    // spells out its own list.
    for (const auto& change : changes) {
        bool replaced = false;
        for (auto& field : fields) {
            if (field.first == change.first) {
                field.second = change.second;
                replaced = true;
            }
        }
        if (!replaced) fields.push_back(change);
    }
    return fields;
}

// What a case expects afterwards. `name` nullptr: the key itself.
struct Expect {
    // The kind decides which of the members below count: the key kinds use root and path,
    // kValueMissing also the name, kString and kNumber the data too.
    enum Kind { kKeyExists, kKeyMissing, kString, kNumber, kValueMissing };
    Kind kind;
    HKEY root;
    const char* path;  // below Software\TarvRegistryTest
    // An empty name is the default value and must not be confused with nullptr.
    const char* name;
    // In the raw form that ReadValue returns, so the two can be compared directly.
    std::string data;
};

// Adds the terminating zero, because the comparison is with the stored bytes: "Tarv" is expected
// as five bytes.
Expect String(HKEY root, const char* path, const char* name, std::string text) {
    return {Expect::kString, root, path, name, text + '\0'};
}
Expect Number(HKEY root, const char* path, const char* name, DWORD number) {
    return {Expect::kNumber, root, path, name, Dword(number)};
}
// This also holds when the whole key is missing. A case that wants the key without the value
// therefore adds HasKey.
Expect NoValue(HKEY root, const char* path, const char* name) {
    return {Expect::kValueMissing, root, path, name, ""};
}
Expect HasKey(HKEY root, const char* path) { return {Expect::kKeyExists, root, path, nullptr, ""}; }
// With an empty path this says that nothing at all was created below the test key of that root.
Expect NoKey(HKEY root, const char* path) { return {Expect::kKeyMissing, root, path, nullptr, ""}; }

// Uses non-fatal checks, so one run reports every expectation of a case that fails.
void Check(const Expect& expect) {
    const std::string path = Sub(expect.path);
    SCOPED_TRACE(testing::Message() << RootName(expect.root) << "\\" << path << " "
                                    << (expect.name ? expect.name : "(key)"));
    // The key kinds have no name to read and get an empty Value, which their branches do not use.
    const Value value = expect.name ? ReadValue(expect.root, path, expect.name) : Value();
    switch (expect.kind) {
    case Expect::kKeyExists:
        EXPECT_TRUE(KeyExists(expect.root, path));
        break;
    case Expect::kKeyMissing:
        EXPECT_FALSE(KeyExists(expect.root, path));
        break;
    case Expect::kValueMissing:
        EXPECT_FALSE(value.exists);
        break;
    case Expect::kString:
        // The type is checked first because the bytes alone could agree by chance between a text
        // and a number.
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(value.data, expect.data);
        break;
    case Expect::kNumber:
        EXPECT_EQ(value.type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(value.data, expect.data);
        break;
    }
}

const HKEY kCu = HKEY_CURRENT_USER;
const HKEY kLm = HKEY_LOCAL_MACHINE;

TEST_F(RegistryTest, RunRegistrySubTaskCases) {
    // Each row runs one sub-task on a new key. The number rows show how text is converted: "42abc"
    // stops at the first letter and gives 42, "  -7" wraps to 4294967289 (0xFFFFFFF9), and
    // 99999999999 is held at the largest signed 32-bit number.
    const struct {
        const char* what;
        Fields fields;
        // Empty means that the sub-task's own value is written.
        const char* override_text;
        // Rows often also name the other root, to show that nothing was written there by mistake.
        std::vector<Expect> expect;
    } kTable[] = {
        {"a string value", WriteFields({}), "", {String(kCu, "\\App", "Name", "Tarv"), NoKey(kLm, "")}},
        {"a root name in lower case",
         WriteFields({{FieldCode::kRegRootKey, "hkey_current_user"}}),
         "",
         {String(kCu, "\\App", "Name", "Tarv"), NoKey(kLm, "")}},
        {"a short root name keeps the first root",
         WriteFields({{FieldCode::kRegRootKey, "HKCU"},
                      {FieldCode::kRegSubKey, "\\SOFTWARE\\TarvRegistryTest\\App"}}),
         "",
         {String(kLm, "\\App", "Name", "Tarv"), NoKey(kCu, "")}},
        {"an empty root name keeps the first root",
         WriteFields({{FieldCode::kRegRootKey, ""}}),
         "",
         {String(kLm, "\\App", "Name", "Tarv"), NoKey(kCu, "")}},
        {"a key path of several missing levels",
         WriteFields({{FieldCode::kRegSubKey, "\\Software\\TarvRegistryTest\\A\\B\\C\\D"}}),
         "",
         {String(kCu, "\\A\\B\\C\\D", "Name", "Tarv")}},
        {"the default value",
         WriteFields({{FieldCode::kRegVarName, ""}}),
         "",
         {String(kCu, "\\App", "", "Tarv"), NoValue(kCu, "\\App", "Name")}},
        {"a number from digits and letters",
         WriteFields({{FieldCode::kRegDataType, "1"}, {FieldCode::kRegVarValue, "42abc"}}),
         "",
         {Number(kCu, "\\App", "Name", 42)}},
        {"a number from an empty text",
         WriteFields({{FieldCode::kRegDataType, "1"}, {FieldCode::kRegVarValue, ""}}),
         "",
         {Number(kCu, "\\App", "Name", 0)}},
        {"a number with blanks and a sign",
         WriteFields({{FieldCode::kRegDataType, "1"}, {FieldCode::kRegVarValue, "  -7"}}),
         "",
         {Number(kCu, "\\App", "Name", 0xFFFFFFF9u)}},
        {"a number beyond 32 bits",
         WriteFields({{FieldCode::kRegDataType, "1"}, {FieldCode::kRegVarValue, "99999999999"}}),
         "",
         {Number(kCu, "\\App", "Name", 0x7FFFFFFFu)}},
        {"an unknown data type creates the key alone",
         WriteFields({{FieldCode::kRegDataType, "2"}}),
         "",
         {HasKey(kCu, "\\App"), NoValue(kCu, "\\App", "Name")}},
        {"IsOnlyToKey creates the key alone",
         WriteFields(
             {{FieldCode::kIsOnlyToKey, "1"}, {FieldCode::kRegSubKey, "\\Software\\TarvRegistryTest\\K\\L"}}),
         "",
         {HasKey(kCu, "\\K\\L"), NoValue(kCu, "\\K\\L", "Name")}},
        {"any IsOnlyToKey but 0 means the key",
         WriteFields({{FieldCode::kIsOnlyToKey, "-3"}}),
         "",
         {HasKey(kCu, "\\App"), NoValue(kCu, "\\App", "Name")}},
        {"an unknown operation does nothing",
         WriteFields({{FieldCode::kRegOperType, "2"}}),
         "",
         {NoKey(kCu, "")}},
        {"the override text replaces the value",
         WriteFields({}),
         "typed",
         {String(kCu, "\\App", "Name", "typed")}},
        {"the override text becomes a number",
         WriteFields({{FieldCode::kRegDataType, "1"}}),
         "12",
         {Number(kCu, "\\App", "Name", 12)}},
        {"missing number fields count as 0",
         {{FieldCode::kRegRootKey, "HKEY_CURRENT_USER"},
          {FieldCode::kRegSubKey, "\\Software\\TarvRegistryTest\\App"},
          {FieldCode::kRegVarName, "Name"},
          {FieldCode::kRegVarValue, "Tarv"}},
         "",
         {String(kCu, "\\App", "Name", "Tarv")}},
        {"IsToDelete is not read",
         WriteFields({{FieldCode::kIsToDelete, "1"}}),
         "",
         {String(kCu, "\\App", "Name", "Tarv")}},
    };
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.what);
        // Without this, a row expecting a missing key or value would meet what the row before had
        // written.
        Clean();
        // New for each row because the root outlives a sub-task: on a shared key, the rows with an
        // unknown root name would inherit the root of an earlier row.
        RegistryKey key;
        RunRegistrySubTask(key, MakeSubTask(row.fields), row.override_text);
        for (const Expect& expect : row.expect) Check(expect);
    }
}

// A repeated field: the last value counts, also for the root.
TEST_F(RegistryTest, RunRegistrySubTaskRepeatedFields) {
    RegistryKey key;
    RunRegistrySubTask(key,
                       MakeSubTask({{FieldCode::kRegRootKey, "HKEY_LOCAL_MACHINE"},
                                    {FieldCode::kRegSubKey, "\\Software\\TarvRegistryTest\\One"},
                                    {FieldCode::kRegVarName, "Name"},
                                    {FieldCode::kRegVarValue, "first"},
                                    {FieldCode::kRegVarValue, "second"},
                                    {FieldCode::kRegRootKey, "HKEY_CURRENT_USER"},
                                    {FieldCode::kRegSubKey, "\\Software\\TarvRegistryTest\\Two"}}),
                       "");
    // The operation runs once, after all fields are read. Acting on each field as it came would
    // have left the key One or the text "first" behind.
    Check(String(kCu, "\\Two", "Name", "second"));
    Check(NoKey(kCu, "\\One"));
    Check(NoKey(kLm, ""));
}

TEST_F(RegistryTest, RunRegistrySubTaskDeletes) {
    // The state each row starts from: App with two named values and a default one, plus a subkey
    // Leaf. This lets a row show both what is deleted and what must survive beside it.
    const auto given = [] {
        PutString(kCu, Sub("\\App"), "Name", "x");
        PutString(kCu, Sub("\\App"), "Other", "y");
        PutString(kCu, Sub("\\App"), "", "default");
        PutString(kCu, Sub("\\App\\Leaf"), "Name", "z");
    };
    // IsOnlyToKey chooses between deleting a value and deleting the key. In the last row App is
    // missing under HKEY_LOCAL_MACHINE, so it is created there while the values under
    // HKEY_CURRENT_USER stay.
    const struct {
        const char* what;
        Fields fields;
        std::vector<Expect> expect;
    } kTable[] = {
        {"a named value",
         WriteFields({{FieldCode::kRegOperType, "1"}}),
         {NoValue(kCu, "\\App", "Name"), String(kCu, "\\App", "Other", "y"),
          String(kCu, "\\App", "", "default")}},
        {"the default value",
         WriteFields({{FieldCode::kRegOperType, "1"}, {FieldCode::kRegVarName, ""}}),
         {NoValue(kCu, "\\App", ""), String(kCu, "\\App", "Name", "x")}},
        {"a key without subkeys",
         WriteFields({{FieldCode::kRegOperType, "1"},
                      {FieldCode::kIsOnlyToKey, "1"},
                      {FieldCode::kRegSubKey, "\\Software\\TarvRegistryTest\\App\\Leaf"}}),
         {NoKey(kCu, "\\App\\Leaf"), String(kCu, "\\App", "Name", "x")}},
        {"a value of a missing key path creates the path",
         WriteFields(
             {{FieldCode::kRegOperType, "1"}, {FieldCode::kRegSubKey, "\\Software\\TarvRegistryTest\\N\\M"}}),
         {HasKey(kCu, "\\N\\M"), String(kCu, "\\App", "Name", "x")}},
        {"a missing key creates all but its last level",
         WriteFields({{FieldCode::kRegOperType, "1"},
                      {FieldCode::kIsOnlyToKey, "1"},
                      {FieldCode::kRegSubKey, "\\Software\\TarvRegistryTest\\N\\M\\O"}}),
         {HasKey(kCu, "\\N\\M"), NoKey(kCu, "\\N\\M\\O")}},
        {"the value's data does not matter",
         WriteFields({{FieldCode::kRegOperType, "1"}, {FieldCode::kRegVarValue, "other"}}),
         {NoValue(kCu, "\\App", "Name")}},
        {"under the root of the sub-task alone",
         WriteFields({{FieldCode::kRegOperType, "1"}, {FieldCode::kRegRootKey, "HKEY_LOCAL_MACHINE"}}),
         {String(kCu, "\\App", "Name", "x"), HasKey(kLm, "\\App")}},
    };
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.what);
        // The order matters: emptying comes first, then the starting state is built again, since
        // the previous row has deleted parts of it.
        Clean();
        given();
        RegistryKey key;
        RunRegistrySubTask(key, MakeSubTask(row.fields), "");
        for (const Expect& expect : row.expect) Check(expect);
    }
}

TEST_F(RegistryTest, RunRegistrySubTaskDeletesAKeyWithSubkeysOnlyOn9x) {
    PutString(kCu, Sub("\\App\\Leaf"), "Name", "z");
    RegistryKey key;
    RunRegistrySubTask(
        key,
        MakeSubTask(WriteFields({{FieldCode::kRegOperType, "1"},
                                 {FieldCode::kIsOnlyToKey, "1"},
                                 {FieldCode::kRegSubKey, "\\Software\\TarvRegistryTest\\App"}})),
        "");
    // On the NT family the value deep in Leaf is checked, which shows that the refused deletion
    // left the whole tree as it was.
    Check(NineXFamily() ? NoKey(kCu, "\\App") : String(kCu, "\\App\\Leaf", "Name", "z"));
    // On either family the deletion must not reach above the named key.
    Check(HasKey(kCu, ""));
}

// Consecutive operations on one key share its root: an operation without a recognised root name
// runs under the root of the one before.
TEST_F(RegistryTest, ConsecutiveOperationsShareTheRoot) {
    // Traced through: A sets HKEY_CURRENT_USER, and B, C and D keep it; E changes to
    // HKEY_LOCAL_MACHINE, and F, with its misspelt name, stays there; G changes back. The value
    // names in the checks below follow from this.
    const struct {
        const char* root;  // nullptr: no RegRootKey field
        const char* name;
    } kSteps[] = {
        {"HKEY_CURRENT_USER", "A"},
        {"HKCU", "B"},
        {"", "C"},
        {nullptr, "D"},
        {"hkey_local_machine", "E"},
        {"HKEY_CURRENT_USR", "F"},
        {"Hkey_Current_User", "G"},
    };
    // Outside the loop on purpose: the root is carried from step to step in this object.
    RegistryKey key;
    for (const auto& step : kSteps) {
        Fields fields = {{FieldCode::kRegSubKey, "\\Software\\TarvRegistryTest\\Shared"},
                         {FieldCode::kRegVarName, step.name},
                         {FieldCode::kRegVarValue, step.name},
                         {FieldCode::kRegDataType, "0"},
                         {FieldCode::kRegOperType, "0"},
                         {FieldCode::kIsOnlyToKey, "0"}};
        // A null root leaves the field out, while "" adds an empty one. Both must keep the root,
        // but they are different inputs. It goes in front so that it is read before the key path.
        if (step.root != nullptr) fields.insert(fields.begin(), {FieldCode::kRegRootKey, step.root});
        RunRegistrySubTask(key, MakeSubTask(fields), "");
    }
    for (const char* name : {"A", "B", "C", "D", "G"}) {
        // Each value holds its own name as data, so a value written by the wrong step would show.
        Check(String(kCu, "\\Shared", name, name));
        Check(NoValue(kLm, "\\Shared", name));
    }
    for (const char* name : {"E", "F"}) {
        Check(String(kLm, "\\Shared", name, name));
        Check(NoValue(kCu, "\\Shared", name));
    }
}

// The user information page's use: one key for several sub-tasks, the typed text replacing the
// value unless it is empty.
TEST_F(RegistryTest, OverrideTextsOnASharedKey) {
    const Fields user =
        WriteFields({{FieldCode::kRegVarName, "User"}, {FieldCode::kRegVarValue, "Default user"}});
    // Its root name is not recognised, so it depends on the sub-task before it for
    // HKEY_CURRENT_USER.
    const Fields company = WriteFields({{FieldCode::kRegRootKey, "unrecognised"},
                                        {FieldCode::kRegVarName, "Company"},
                                        {FieldCode::kRegVarValue, "Default company"}});
    RegistryKey key;
    // This one has to run first. With the two calls swapped, Company would be written under the
    // default root, HKEY_LOCAL_MACHINE.
    RunRegistrySubTask(key, MakeSubTask(user), "Ada");
    RunRegistrySubTask(key, MakeSubTask(company), "");
    Check(String(kCu, "\\App", "User", "Ada"));
    Check(String(kCu, "\\App", "Company", "Default company"));
}

}  // namespace
}  // namespace tarv
