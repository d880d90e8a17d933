// PrefixSnapshot against the real file system and registry of the prefix that the test runs in:
// nothing done gives no difference; each kind of change shows as the line it should; names outside
// the code page come out as UTF-8; the registry and file views of a 32-bit program on 64-bit
// Windows; and ordinary programs run in the prefix change nothing.
#include "prefix_snapshot.h"

#include <windows.h>
// objbase.h and shlobj.h need windows.h first.
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarv::test {
namespace {

// The tests' own folder and key (under HKCU and HKLM), made before and removed after each test.
const wchar_t kFolder[] = L"C:\\tarv snapshot";
const wchar_t kKey[] = L"Software\\Tarv Snapshot Test";
const char kFolderText[] = "C:\\tarv snapshot";
const char kCurrentUserKey[] = "HKCU\\Software\\Tarv Snapshot Test";
const char kMachineKey[] = "HKLM\\Software\\Tarv Snapshot Test";

std::wstring In(const std::wstring& name) { return std::wstring(kFolder) + L"\\" + name; }
std::string InText(const std::string& name) { return std::string(kFolderText) + "\\" + name; }

// ---- Files ---------------------------------------------------------------------------------

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// Long paths go through "\\?\", which needs a full path with backslashes.
std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

void MakeFolder(const std::wstring& path) {
    ASSERT_TRUE(CreateDirectoryW(Long(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
}

void WriteFile(const std::wstring& path, const std::string& bytes) {
    FileHandle file(CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE) << "error " << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

// January 1st of the year, midnight UTC.
void SetWriteTime(const std::wstring& path, WORD year) {
    SYSTEMTIME date{};
    date.wYear = year;
    date.wMonth = 1;
    date.wDay = 1;
    FILETIME time;
    ASSERT_TRUE(SystemTimeToFileTime(&date, &time));
    FileHandle file(
        CreateFileW(Long(path).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(file.Get(), INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &time));
}

void RemoveTree(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(Long(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesW(Long(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(Long(path).c_str());
        return;
    }
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(Long(path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") names.push_back(name);
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    for (const std::wstring& name : names) RemoveTree(path + L"\\" + name);
    RemoveDirectoryW(Long(path).c_str());
}

// ---- Registry ------------------------------------------------------------------------------

class Key {
public:
    Key() = default;
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY Get() const { return key_; }
    HKEY* Receive() { return &key_; }

private:
    HKEY key_ = nullptr;
};

// The tests write the native view, as the snapshot reads it; only the view tests choose otherwise.
void MakeKey(HKEY root, const std::wstring& path, REGSAM view = KEY_WOW64_64KEY) {
    Key key;
    ASSERT_EQ(
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, key.Receive(), nullptr),
        ERROR_SUCCESS);
}

void SetValue(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type, const void* data,
              std::size_t size) {
    Key key;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                              key.Receive(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)),
        ERROR_SUCCESS);
}

// A REG_SZ value with its terminating zero.
void SetText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& text) {
    SetValue(root, path, name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

void SetNumber(HKEY root, const std::wstring& path, const wchar_t* name, DWORD number) {
    SetValue(root, path, name, REG_DWORD, &number, sizeof number);
}

void DeleteValue(HKEY root, const std::wstring& path, const wchar_t* name) {
    Key key;
    ASSERT_EQ(RegOpenKeyExW(root, path.c_str(), 0, KEY_WRITE | KEY_WOW64_64KEY, key.Receive()),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueW(key.Get(), name), ERROR_SUCCESS);
}

void DeleteKeyTree(HKEY root, const std::wstring& path, REGSAM view = KEY_WOW64_64KEY) {
    std::vector<std::wstring> children;
    {
        Key key;
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS) return;
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = 256;
            if (RegEnumKeyExW(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            children.emplace_back(name, length);
        }
    }
    for (const std::wstring& child : children) DeleteKeyTree(root, path + L"\\" + child, view);
    RegDeleteKeyExW(root, path.c_str(), view, 0);
}

// ---- Fixture -------------------------------------------------------------------------------

std::vector<std::string> Lines(const SnapshotDifference& difference) {
    std::vector<std::string> lines;
    for (const SnapshotChange& change : difference.Changes()) lines.push_back(change.Line());
    return lines;
}

// The lines without their states: what a change is, not how it looks.
std::vector<std::string> Identities(const SnapshotDifference& difference) {
    std::vector<std::string> lines;
    for (const SnapshotChange& change : difference.Changes()) {
        lines.push_back(std::string(1, change.sign) + ' ' + change.id.Text());
    }
    return lines;
}

SnapshotScope OwnScope() {
    SnapshotScope scope;
    scope.folders = {kFolderText};
    scope.keys = {kCurrentUserKey, kMachineKey, "HKU\\.DEFAULT\\Software\\Tarv Snapshot Test"};
    return scope;
}

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveAll();
        MakeFolder(kFolder);
        MakeKey(HKEY_CURRENT_USER, kKey);
        MakeKey(HKEY_LOCAL_MACHINE, kKey);
    }
    void TearDown() override { RemoveAll(); }

    static void RemoveAll() {
        RemoveTree(kFolder);
        DeleteKeyTree(HKEY_CURRENT_USER, kKey);
        DeleteKeyTree(HKEY_LOCAL_MACHINE, kKey);
        DeleteKeyTree(HKEY_USERS, std::wstring(L".DEFAULT\\") + kKey);
    }
};

// ---- Nothing done --------------------------------------------------------------------------

TEST_F(SnapshotTest, WholePrefixTwiceWithNothingBetweenIsEqual) {
    DWORD start = GetTickCount();
    PrefixSnapshot first = PrefixSnapshot::Take();
    DWORD taken = GetTickCount() - start;
    PrefixSnapshot second = PrefixSnapshot::Take();
    std::printf("whole prefix: %u folders, %u files, %u keys, %u values in %lu ms\n",
                static_cast<unsigned>(first.Count(EntryKind::kFolder)),
                static_cast<unsigned>(first.Count(EntryKind::kFile)),
                static_cast<unsigned>(first.Count(EntryKind::kKey)),
                static_cast<unsigned>(first.Count(EntryKind::kValue)), static_cast<unsigned long>(taken));

    SnapshotDifference difference = Compare(first, second);
    EXPECT_TRUE(difference.Empty()) << difference.Text();
    EXPECT_TRUE(first.Entries() == second.Entries());
}

// A snapshot that missed a part of the prefix would compare equal all the same: these entries from
// each part prove that it is there, in the form the lines use.
TEST_F(SnapshotTest, WholePrefixHoldsEachPart) {
    // A 32-bit program on 64-bit Windows is told SysWOW64; the snapshot records the real system32.
    const std::string system32 = "C:\\windows\\system32";

    PrefixSnapshot snapshot = PrefixSnapshot::Take();
    EXPECT_TRUE(snapshot.Find(EntryKind::kFolder, "C:\\"));
    EXPECT_TRUE(snapshot.Find(EntryKind::kFolder, "C:\\windows"));
    EXPECT_TRUE(snapshot.Find(EntryKind::kFolder, kFolderText));
    std::optional<std::string> kernel32 = snapshot.Find(EntryKind::kFile, system32 + "\\kernel32.dll");
    ASSERT_TRUE(kernel32);
    EXPECT_NE(kernel32->find(" bytes, written "), std::string::npos) << *kernel32;
    EXPECT_TRUE(snapshot.Find(EntryKind::kKey, "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion"));
    EXPECT_TRUE(snapshot.Find(EntryKind::kKey, "HKLM\\Software\\Classes\\CLSID"));
    EXPECT_TRUE(snapshot.Find(EntryKind::kKey, kCurrentUserKey));
    EXPECT_TRUE(snapshot.Find(EntryKind::kKey, kMachineKey));
    EXPECT_TRUE(snapshot.Find(EntryKind::kKey, "HKU\\.DEFAULT\\Software"));
    std::optional<std::string> program_files = snapshot.Find(
        EntryKind::kValue, "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
    ASSERT_TRUE(program_files);
    EXPECT_EQ(*program_files, "REG_SZ \"C:\\Program Files\"");
    // A registry link is recorded as itself, with its target, and not followed.
    const std::string time_zones = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Time Zones";
    EXPECT_EQ(snapshot.Find(EntryKind::kKey, time_zones), std::optional<std::string>("link"));
    std::optional<std::string> target = snapshot.Find(EntryKind::kValue, time_zones, "SymbolicLinkValue");
    ASSERT_TRUE(target);
    EXPECT_EQ(target->rfind("REG_LINK \"\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\", 0), 0u)
        << *target;
    EXPECT_FALSE(snapshot.Find(EntryKind::kKey, time_zones + "\\UTC"));

    EXPECT_GT(snapshot.Count(EntryKind::kFile), 500u);
    EXPECT_GT(snapshot.Count(EntryKind::kKey), 5000u);
}

// ---- Each kind of change -------------------------------------------------------------------

struct ChangeCase {
    const char* name;
    std::function<void()> before;       // done before the first snapshot
    std::function<void()> change;       // done between the snapshots
    std::vector<std::string> expected;  // the changes' lines without states, in order
    std::vector<std::string> details;   // texts that the difference's text must hold
};

const std::wstring kInUser = std::wstring(kKey) + L"\\Inner";
const std::string kInUserText = std::string(kCurrentUserKey) + "\\Inner";
const std::wstring kDefaultUserKey = std::wstring(L".DEFAULT\\") + kKey;
// A path longer than MAX_PATH, which only the "\\?\" form reaches.
const std::wstring kDeepName(200, L'd');

std::vector<ChangeCase> ChangeCases() {
    const HKEY user = HKEY_CURRENT_USER, machine = HKEY_LOCAL_MACHINE;
    return {
        {"FileAdded",
         [] {},
         [] { WriteFile(In(L"added.txt"), "abc"); },
         {"+ file " + InText("added.txt")},
         {}},
        {"FolderAddedWithFile",
         [] {},
         [] {
             MakeFolder(In(L"new"));
             WriteFile(In(L"new\\inner.txt"), "x");
         },
         {"+ folder " + InText("new"), "+ file " + InText("new\\inner.txt")},
         {}},
        {"DeepFolderAdded",
         [] {},
         [] {
             MakeFolder(In(kDeepName));
             MakeFolder(In(kDeepName + L"\\" + kDeepName));
             WriteFile(In(kDeepName + L"\\" + kDeepName + L"\\deep.txt"), "x");
         },
         {"+ folder " + InText(std::string(200, 'd')),
          "+ folder " + InText(std::string(200, 'd') + "\\" + std::string(200, 'd')),
          "+ file " + InText(std::string(200, 'd') + "\\" + std::string(200, 'd') + "\\deep.txt")},
         {}},
        {"KeyAddedWithValue",
         [] {},
         [=] { SetText(user, kInUser, L"Name", L"x"); },
         {"+ key " + kInUserText, "+ value " + kInUserText + "\\Name"},
         {"+ value " + kInUserText + "\\Name: REG_SZ \"x\""}},
        {"ValueAddedToMachineKey",
         [] {},
         [=] { SetNumber(machine, kKey, L"Count", 7); },
         {"+ value " + std::string(kMachineKey) + "\\Count"},
         {"Count: REG_DWORD 0x00000007 (7)"}},
        {"DefaultValueAdded",
         [] {},
         [=] { SetText(user, kKey, L"", L"d"); },
         {"+ value " + std::string(kCurrentUserKey) + "\\(default)"},
         {"(default): REG_SZ \"d\""}},
        {"DefaultUserKeyAdded",
         [] {},
         [=] { SetNumber(HKEY_USERS, kDefaultUserKey, L"N", 1); },
         {"+ key HKU\\.DEFAULT\\Software\\Tarv Snapshot Test",
          "+ value HKU\\.DEFAULT\\Software\\Tarv Snapshot Test\\N"},
         {}},
        {"FileRemoved",
         [] { WriteFile(In(L"gone.txt"), "abc"); },
         [] { DeleteFileW(In(L"gone.txt").c_str()); },
         {"- file " + InText("gone.txt")},
         {}},
        {"FolderRemovedWithFile",
         [] {
             MakeFolder(In(L"old"));
             WriteFile(In(L"old\\inner.txt"), "x");
         },
         [] { RemoveTree(In(L"old")); },
         {"- folder " + InText("old"), "- file " + InText("old\\inner.txt")},
         {}},
        {"KeyRemovedWithSubkeyAndValue",
         [=] {
             SetText(user, kInUser, L"Name", L"x");
             MakeKey(user, kInUser + L"\\Leaf");
         },
         [=] { DeleteKeyTree(user, kInUser); },
         {"- key " + kInUserText, "- value " + kInUserText + "\\Name", "- key " + kInUserText + "\\Leaf"},
         {"- value " + kInUserText + "\\Name: REG_SZ \"x\""}},
        {"ValueRemoved",
         [=] { SetNumber(machine, kKey, L"Count", 7); },
         [=] { DeleteValue(machine, kKey, L"Count"); },
         {"- value " + std::string(kMachineKey) + "\\Count"},
         {}},
        {"TextValueChanged",
         [=] { SetText(user, kKey, L"Name", L"old"); },
         [=] { SetText(user, kKey, L"Name", L"new"); },
         {"~ value " + std::string(kCurrentUserKey) + "\\Name"},
         {"~ value " + std::string(kCurrentUserKey) + "\\Name: REG_SZ \"old\" -> REG_SZ \"new\""}},
        {"ValueTypeChanged",
         [=] { SetText(user, kKey, L"Name", L"1"); },
         [=] { SetNumber(user, kKey, L"Name", 1); },
         {"~ value " + std::string(kCurrentUserKey) + "\\Name"},
         {"Name: REG_SZ \"1\" -> REG_DWORD 0x00000001 (1)"}},
        {"FileRewrittenLonger",
         [] { WriteFile(In(L"file.txt"), "abc"); },
         [] { WriteFile(In(L"file.txt"), "abcdef"); },
         {"~ file " + InText("file.txt")},
         {"file.txt: 3 bytes, written ", "-> 6 bytes, written "}},
        // Same size, same bytes: only the time tells, and it must. The file starts out dated in
        // the past: the file system's clock may not move between two quick writes.
        {"FileRewrittenSame",
         [] {
             WriteFile(In(L"file.txt"), "abc");
             SetWriteTime(In(L"file.txt"), 2001);
         },
         [] { WriteFile(In(L"file.txt"), "abc"); },
         {"~ file " + InText("file.txt")},
         {"file.txt: 3 bytes, written 2001-01-01 00:00:00.0000000 UTC, attributes 0x00000020 -> 3 bytes, "
          "written 20"}},
        {"FileMadeReadOnly",
         [] { WriteFile(In(L"file.txt"), "abc"); },
         [] {
             DWORD attributes = GetFileAttributesW(In(L"file.txt").c_str());
             SetFileAttributesW(In(L"file.txt").c_str(), attributes | FILE_ATTRIBUTE_READONLY);
         },
         {"~ file " + InText("file.txt")},
         {}},
    };
}

class SnapshotChangeTest : public SnapshotTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SnapshotChangeTest, ShowsAsItsLines) {
    const ChangeCase& c = GetParam();
    c.before();
    ASSERT_FALSE(HasFatalFailure());
    PrefixSnapshot before = PrefixSnapshot::Take(OwnScope());
    c.change();
    ASSERT_FALSE(HasFatalFailure());
    PrefixSnapshot after = PrefixSnapshot::Take(OwnScope());

    SnapshotDifference difference = Compare(before, after);
    EXPECT_EQ(Identities(difference), c.expected) << difference.Text();
    for (const std::string& detail : c.details) {
        EXPECT_NE(difference.Text().find(detail), std::string::npos) << detail << " in\n"
                                                                     << difference.Text();
    }
    // Backwards, each line turns round: what was added is removed.
    SnapshotDifference back = Compare(after, before);
    ASSERT_EQ(back.Changes().size(), difference.Changes().size());
    for (std::size_t i = 0; i < back.Changes().size(); ++i) {
        const SnapshotChange& forward = difference.Changes()[i];
        const SnapshotChange& backward = back.Changes()[i];
        EXPECT_EQ(backward.sign, forward.sign == '~' ? '~' : forward.sign == '+' ? '-' : '+');
        EXPECT_EQ(backward.before, forward.after);
        EXPECT_EQ(backward.after, forward.before);
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, SnapshotChangeTest, ::testing::ValuesIn(ChangeCases()),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// The scoped cases could miss what a whole snapshot sees twice or not at all: one change of each
// kind, deep in the system's own folders and keys, gives exactly its lines in a whole snapshot.
TEST_F(SnapshotTest, WholePrefixShowsExactlyTheChanges) {
    const std::wstring run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::wstring fonts = L"C:\\windows\\Fonts\\tarv snapshot.txt";
    WriteFile(In(L"rewritten.txt"), "abc");
    SetText(HKEY_CURRENT_USER, kKey, L"Gone", L"x");
    PrefixSnapshot before = PrefixSnapshot::Take();

    WriteFile(fonts, "x");
    WriteFile(In(L"rewritten.txt"), "abcd");
    SetText(HKEY_LOCAL_MACHINE, run, L"Tarv Snapshot", L"C:\\x.exe");
    DeleteValue(HKEY_CURRENT_USER, kKey, L"Gone");
    MakeKey(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.tarvsnapshot");
    PrefixSnapshot after = PrefixSnapshot::Take();
    DeleteFileW(fonts.c_str());
    DeleteValue(HKEY_LOCAL_MACHINE, run, L"Tarv Snapshot");
    DeleteKeyTree(HKEY_LOCAL_MACHINE, L"Software\\Classes\\.tarvsnapshot");
    SetText(HKEY_CURRENT_USER, kKey, L"Gone", L"x");

    const std::vector<std::string> expected = {
        "~ file C:\\tarv snapshot\\rewritten.txt",
        "+ file C:\\windows\\Fonts\\tarv snapshot.txt",
        "- value HKCU\\Software\\Tarv Snapshot Test\\Gone",
        "+ key HKLM\\Software\\Classes\\.tarvsnapshot",
        "+ value HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Tarv Snapshot",
    };
    SnapshotDifference difference = Compare(before, after);
    EXPECT_EQ(Identities(difference), expected) << difference.Text();
    // And once all is undone, nothing is left.
    SnapshotDifference undone = Compare(before, PrefixSnapshot::Take());
    EXPECT_EQ(Identities(undone), std::vector<std::string>{"~ file C:\\tarv snapshot\\rewritten.txt"})
        << undone.Text();
}

// ---- Value data ----------------------------------------------------------------------------

struct ValueCase {
    const char* name;
    DWORD type;
    std::string data;  // the raw bytes
    const char* expected;
};

std::string Utf16(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// What a value looks like in a snapshot: text where the data is clean text, hex wherever text would
// hide a difference (a stray zero, a control character, an odd length, a number of the wrong size).
const ValueCase kValueCases[] = {
    {"Text", REG_SZ, Utf16(std::wstring(L"C:\\Program Files\\A \"B\"") + L'\0'),
     "REG_SZ \"C:\\Program Files\\A \"B\"\""},
    {"EmptyText", REG_SZ, Utf16(std::wstring(1, L'\0')), "REG_SZ \"\""},
    {"NoData", REG_SZ, "", "REG_SZ \"\" (no terminating zero)"},
    {"TextWithoutZero", REG_SZ, Utf16(L"ab"), "REG_SZ \"ab\" (no terminating zero)"},
    {"TextWithInnerZero", REG_SZ, Utf16(std::wstring(L"a\0b\0", 4)), "REG_SZ hex 61 00 00 00 62 00 00 00"},
    {"TextWithTab", REG_SZ, Utf16(std::wstring(L"a\tb") + L'\0'), "REG_SZ hex 61 00 09 00 62 00 00 00"},
    {"TextOddLength", REG_SZ, std::string("a\0b", 3), "REG_SZ hex 61 00 62"},
    {"ChineseText", REG_SZ, Utf16(std::wstring(L"\u4e2d\u6587") + L'\0'),
     "REG_SZ \"\xe4\xb8\xad\xe6\x96\x87\""},
    {"ExpandableText", REG_EXPAND_SZ, Utf16(std::wstring(L"%windir%") + L'\0'), "REG_EXPAND_SZ \"%windir%\""},
    {"TextList", REG_MULTI_SZ, Utf16(std::wstring(L"a\0bc\0\0", 6)), "REG_MULTI_SZ [\"a\", \"bc\"]"},
    {"EmptyTextList", REG_MULTI_SZ, Utf16(std::wstring(1, L'\0')), "REG_MULTI_SZ []"},
    // As PendingFileRenameOperations has them: a file to delete, and no new name.
    {"TextListWithEmptyString", REG_MULTI_SZ, Utf16(std::wstring(L"\\??\\C:\\a\0\0b\0\0", 13)),
     "REG_MULTI_SZ [\"\\??\\C:\\a\", \"\", \"b\"]"},
    {"TextListWithEmptyStringOnly", REG_MULTI_SZ, Utf16(std::wstring(L"\0\0", 2)), "REG_MULTI_SZ [\"\"]"},
    {"TextListWithTab", REG_MULTI_SZ, Utf16(std::wstring(L"a\tb\0\0", 5)),
     "REG_MULTI_SZ hex 61 00 09 00 62 00 00 00 00 00"},
    {"TextListWithoutEnd", REG_MULTI_SZ, Utf16(std::wstring(L"a\0", 2)), "REG_MULTI_SZ hex 61 00 00 00"},
    {"Number", REG_DWORD, std::string("\x2a\x00\x00\x80", 4), "REG_DWORD 0x8000002a (2147483690)"},
    {"NumberTooShort", REG_DWORD, std::string("\x2a\x00", 2), "REG_DWORD hex 2a 00"},
    {"LargeNumber", REG_QWORD, std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8),
     "REG_QWORD 0x0000000200000001 (8589934593)"},
    {"Binary", REG_BINARY, std::string("\x00\xff\x10", 3), "REG_BINARY hex 00 ff 10"},
    {"EmptyBinary", REG_BINARY, "", "REG_BINARY hex"},
    {"None", REG_NONE, "\x01", "REG_NONE hex 01"},
    {"OtherType", 0x1234, "\x01", "type 0x1234 hex 01"},
};

class SnapshotValueTest : public SnapshotTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SnapshotValueTest, RecordsTypeAndData) {
    const ValueCase& c = GetParam();
    // Windows adds the terminating zero that a string value's size left out when the character
    // after the data is a zero; a guard that is not keeps the data as given.
    const std::string guarded = c.data + "\xff\xff";
    SetValue(HKEY_CURRENT_USER, kKey, L"V", c.type, guarded.data(), c.data.size());
    SnapshotScope scope;
    scope.keys = {kCurrentUserKey};
    PrefixSnapshot snapshot = PrefixSnapshot::Take(scope);
    EXPECT_EQ(snapshot.Find(EntryKind::kValue, kCurrentUserKey, "V"), std::optional<std::string>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Values, SnapshotValueTest, ::testing::ValuesIn(kValueCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// A change of a long value is cut short in its line, not in the snapshot.
TEST_F(SnapshotTest, LongValueLineIsShortened) {
    std::string data(1000, '\x11');
    SetValue(HKEY_CURRENT_USER, kKey, L"Blob", REG_BINARY, data.data(), data.size());
    PrefixSnapshot before = PrefixSnapshot::Take(OwnScope());
    data.back() = '\x22';
    SetValue(HKEY_CURRENT_USER, kKey, L"Blob", REG_BINARY, data.data(), data.size());
    SnapshotDifference difference = Compare(before, PrefixSnapshot::Take(OwnScope()));

    ASSERT_EQ(difference.Changes().size(), 1u);
    EXPECT_NE(difference.Changes()[0].after.find("11 22"), std::string::npos);
    const std::string line = difference.Changes()[0].Line();
    EXPECT_LT(line.size(), 600u);
    // Each side shows where the data differ.
    EXPECT_NE(line.find("Blob: ...11 11 "), std::string::npos) << line;
    EXPECT_NE(line.find(" 11 11 11 (3014 characters) -> ...11 11 "), std::string::npos) << line;
    const std::string end = " 11 11 22 (3014 characters)";
    EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
}

// ---- Names outside the code page -----------------------------------------------------------

// The process's code page (1252) has none of these; the snapshot reads them wide and writes UTF-8.
// The last one lies outside the 16-bit range (a surrogate pair in UTF-16).
TEST_F(SnapshotTest, NamesOutsideTheCodePageAreUtf8) {
    ASSERT_EQ(GetACP(), 1252u) << "run with LC_ALL=C.UTF-8";
    struct Name {
        const wchar_t* wide;
        const char* utf8;
    };
    const Name kNames[] = {
        {L"\u4e2d\u6587", "\xe4\xb8\xad\xe6\x96\x87"},  // 中文
        {L"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1",
         "\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1"},  // Ελλάδα
        {L"\U0001f600", "\xf0\x9f\x98\x80"},
    };
    PrefixSnapshot before = PrefixSnapshot::Take(OwnScope());
    std::vector<std::string> expected;
    for (const Name& name : kNames) {
        const std::wstring wide = name.wide;
        const std::string utf8 = name.utf8;
        WriteFile(In(wide + L".txt"), "x");
        MakeFolder(In(wide));
        WriteFile(In(wide + L"\\" + wide + L".txt"), "x");
        SetText(HKEY_CURRENT_USER, std::wstring(kKey) + L"\\" + wide, wide.c_str(), wide);
        expected.push_back("+ folder " + InText(utf8));
        expected.push_back("+ file " + InText(utf8 + "\\" + utf8 + ".txt"));
        expected.push_back("+ file " + InText(utf8 + ".txt"));
        expected.push_back("+ key " + std::string(kCurrentUserKey) + "\\" + utf8);
        expected.push_back("+ value " + std::string(kCurrentUserKey) + "\\" + utf8 + "\\" + utf8 +
                           ": REG_SZ \"" + utf8 + "\"");
    }
    PrefixSnapshot after = PrefixSnapshot::Take(OwnScope());
    std::vector<std::string> lines = Lines(Compare(before, after));
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

// ---- Scopes --------------------------------------------------------------------------------

TEST_F(SnapshotTest, ScopeHoldsItsRootsAndWhatIsBelowThemOnly) {
    MakeFolder(In(L"inside"));
    WriteFile(In(L"inside\\a.txt"), "a");
    WriteFile(In(L"outside.txt"), "a");
    SetText(HKEY_CURRENT_USER, kInUser, L"In", L"x");
    SetText(HKEY_CURRENT_USER, kKey, L"Out", L"x");
    SnapshotScope scope;
    // Spelt as callers might: a trailing backslash, the long root name.
    scope.folders = {InText("inside\\"), InText("not there")};
    scope.keys = {"HKEY_CURRENT_USER\\Software\\Tarv Snapshot Test\\Inner", "HKCU\\Software\\Not There"};

    PrefixSnapshot snapshot = PrefixSnapshot::Take(scope);
    std::vector<std::string> entries;
    for (const auto& entry : snapshot.Entries()) entries.push_back(entry.first.Text());
    const std::vector<std::string> expected = {
        "folder " + InText("inside"),
        "file " + InText("inside\\a.txt"),
        "key " + kInUserText,
        "value " + kInUserText + "\\In",
    };
    EXPECT_EQ(entries, expected);
}

// A misspelt root would make every snapshot empty, and so every comparison equal: it shows as a
// problem line in every difference instead.
TEST_F(SnapshotTest, UnusableRootsShowInTheDifference) {
    SnapshotScope good;
    good.folders = {kFolderText};
    good.keys = {kCurrentUserKey};
    SnapshotScope scope = good;
    scope.folders.insert(scope.folders.end(), {"tarv snapshot", "\\tarv snapshot"});
    scope.keys.insert(scope.keys.end(), {"HKCR\\.txt", "Software\\Tarv Snapshot Test"});
    PrefixSnapshot snapshot = PrefixSnapshot::Take(scope);
    PrefixSnapshot good_snapshot = PrefixSnapshot::Take(good);
    EXPECT_TRUE(snapshot.Entries() == good_snapshot.Entries());
    EXPECT_TRUE(good_snapshot.Problems().empty());

    // In path order, from either side.
    const std::vector<std::string> expected = {
        "! key HKCR\\.txt: not a registry root (HKLM, HKCU or HKU)",
        "! key Software\\Tarv Snapshot Test: not a registry root (HKLM, HKCU or HKU)",
        "! folder \\tarv snapshot: not a full path (C:\\...)",
        "! folder tarv snapshot: not a full path (C:\\...)",
    };
    EXPECT_EQ(Lines(Compare(snapshot, snapshot)), expected);
    EXPECT_EQ(Lines(Compare(good_snapshot, snapshot)), expected);
    EXPECT_EQ(Lines(Compare(snapshot, good_snapshot)), expected);
}

TEST_F(SnapshotTest, RootThatAppearsIsAdded) {
    SnapshotScope scope;
    scope.folders = {InText("later")};
    scope.keys = {kInUserText};
    PrefixSnapshot before = PrefixSnapshot::Take(scope);
    EXPECT_TRUE(before.Entries().empty());
    MakeFolder(In(L"later"));
    MakeKey(HKEY_CURRENT_USER, kInUser);
    const std::vector<std::string> expected = {"+ folder " + InText("later"), "+ key " + kInUserText};
    EXPECT_EQ(Identities(Compare(before, PrefixSnapshot::Take(scope))), expected);
}

// ---- Exclusions ----------------------------------------------------------------------------

HKEY RootOf(const std::string& path, std::wstring& rest) {
    const struct {
        const char* name;
        HKEY key;
    } kRoots[] = {{"HKCU\\", HKEY_CURRENT_USER}, {"HKLM\\", HKEY_LOCAL_MACHINE}, {"HKU\\", HKEY_USERS}};
    for (const auto& root : kRoots) {
        const std::string name = root.name;
        if (path.compare(0, name.size(), name) == 0) {
            const std::string tail = path.substr(name.size());
            rest.assign(tail.begin(), tail.end());  // the table's paths are ASCII
            return root.key;
        }
    }
    return nullptr;
}

// Each exclusion hides what is below it and nothing beside it: a sibling whose name merely
// begins like it, and its parent's own values, still show. (The exclusions are registry keys; a
// folder among them would need folders made here.)
TEST_F(SnapshotTest, ExclusionsHideTheirSubtreeOnly) {
    ASSERT_FALSE(SnapshotExclusions().empty());
    for (const Exclusion& exclusion : SnapshotExclusions()) {
        SCOPED_TRACE(exclusion.path);
        EXPECT_FALSE(exclusion.reason.empty());
        std::wstring path;
        const HKEY root = RootOf(exclusion.path, path);
        ASSERT_NE(root, nullptr);
        const std::string parent = exclusion.path.substr(0, exclusion.path.rfind('\\'));
        const std::wstring parent_path = path.substr(0, path.rfind(L'\\'));
        SnapshotScope scope;
        scope.keys = {parent};
        SnapshotScope unfiltered = scope;
        unfiltered.apply_exclusions = false;
        PrefixSnapshot before = PrefixSnapshot::Take(scope);
        PrefixSnapshot before_unfiltered = PrefixSnapshot::Take(unfiltered);

        {
            // Below a volatile key, only volatile keys can be made.
            Key inside;
            ASSERT_EQ(
                RegCreateKeyExW(root, (path + L"\\Tarv Inside").c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                                KEY_WRITE | KEY_WOW64_64KEY, nullptr, inside.Receive(), nullptr),
                ERROR_SUCCESS);
        }
        SetText(root, path + L" Tarv", L"Beside", L"x");
        SetText(root, parent_path, L"Tarv Parent", L"x");
        SnapshotDifference difference = Compare(before, PrefixSnapshot::Take(scope));
        SnapshotDifference unfiltered_difference =
            Compare(before_unfiltered, PrefixSnapshot::Take(unfiltered));
        DeleteValue(root, parent_path, L"Tarv Parent");
        DeleteKeyTree(root, path + L"\\Tarv Inside");
        DeleteKeyTree(root, path + L" Tarv");

        const std::vector<std::string> expected = {"+ value " + parent + "\\Tarv Parent",
                                                   "+ key " + exclusion.path + " Tarv",
                                                   "+ value " + exclusion.path + " Tarv\\Beside"};
        EXPECT_EQ(Identities(difference), expected) << difference.Text();
        // Without the exclusions, the change inside shows too.
        const std::string inside = "+ key " + exclusion.path + "\\Tarv Inside";
        EXPECT_NE(unfiltered_difference.Text().find(inside + "\n"), std::string::npos)
            << unfiltered_difference.Text();
    }
}

// ---- Leftover patterns ---------------------------------------------------------------------

struct PatternCase {
    const char* name;
    std::vector<std::string> patterns;
    std::vector<std::string> rest;
};

const std::string kA = "+ file " + InText("a.txt");
const std::string kSubFolder = "+ folder " + InText("sub");
const std::string kSubFile = "+ file " + InText("sub\\b.txt");
const std::string kValue = "+ value " + std::string(kCurrentUserKey) + "\\Name";

std::vector<PatternCase> PatternCases() {
    const std::vector<std::string> all = {kA, kSubFolder, kSubFile, kValue};
    return {
        {"None", {}, all},
        {"ExactLine", {kA}, {kSubFolder, kSubFile, kValue}},
        {"OtherCase", {"+ FILE C:\\TARV SNAPSHOT\\A.TXT"}, {kSubFolder, kSubFile, kValue}},
        {"WrongSign", {"- file " + InText("a.txt")}, all},
        {"PrefixIsNotAMatch", {"+ file " + InText("a")}, all},
        {"StarOverBackslashes", {"+ * " + InText("sub*")}, {kA, kValue}},
        {"StarForTheSignAndKind",
         {"* * " + std::string(kCurrentUserKey) + "\\*"},
         {kA, kSubFolder, kSubFile}},
        {"StarInTheMiddle", {"+ file C:\\*.txt"}, {kSubFolder, kValue}},
        {"Several", {kA, kValue}, {kSubFolder, kSubFile}},
        {"Everything", {"*"}, {}},
    };
}

class SnapshotPatternTest : public SnapshotTest, public ::testing::WithParamInterface<PatternCase> {};

TEST_P(SnapshotPatternTest, LeavesTheUnmatchedChanges) {
    PrefixSnapshot before = PrefixSnapshot::Take(OwnScope());
    WriteFile(In(L"a.txt"), "a");
    MakeFolder(In(L"sub"));
    WriteFile(In(L"sub\\b.txt"), "b");
    SetText(HKEY_CURRENT_USER, kKey, L"Name", L"x");
    SnapshotDifference difference = Compare(before, PrefixSnapshot::Take(OwnScope()));
    EXPECT_EQ(Identities(difference.Without(GetParam().patterns)), GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(Patterns, SnapshotPatternTest, ::testing::ValuesIn(PatternCases()),
                         [](const ::testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

// ---- Views of a 32-bit program on 64-bit Windows -------------------------------------------

bool SixtyFourBitSystem() {
    if (sizeof(void*) == 8) return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

// What a 32-bit program writes to HKLM\Software and to the system folder lands, on 64-bit
// Windows, in Wow6432Node and SysWOW64: the snapshot shows it there, once, whichever program takes
// it. On 32-bit Windows both are where they were written.
TEST_F(SnapshotTest, ThirtyTwoBitViewShowsWhereItLands) {
    const bool wide_system = SixtyFourBitSystem();
    const std::string file =
        wide_system ? "C:\\windows\\syswow64\\tarv snapshot.txt" : "C:\\windows\\system32\\tarv snapshot.txt";
    const std::string key = wide_system ? "HKLM\\Software\\Wow6432Node\\Tarv Snapshot Test"
                                        : "HKLM\\Software\\Tarv Snapshot Test";
    if (wide_system) {
        PrefixSnapshot snapshot = PrefixSnapshot::Take();
        EXPECT_TRUE(snapshot.Find(EntryKind::kFolder, "C:\\windows\\syswow64"));
        EXPECT_TRUE(snapshot.Find(EntryKind::kKey, "HKLM\\Software\\Wow6432Node"));
    }
    // Written before the first snapshot, so that only the 32-bit view's value shows as added.
    MakeKey(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY);
    PrefixSnapshot before = PrefixSnapshot::Take();

    // A 64-bit test program writes through the 32-bit view the way a 32-bit program writes.
    SetValue(HKEY_LOCAL_MACHINE, kKey, L"Native", REG_SZ, L"", sizeof(wchar_t));
    {
        Key view32;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_WRITE | KEY_WOW64_32KEY, view32.Receive()),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(view32.Get(), L"Wow", 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), 2),
                  ERROR_SUCCESS);
    }
    // A 32-bit program writes to its system folder (redirected to SysWOW64 on 64-bit Windows); a
    // 64-bit one writes to SysWOW64 itself.
    wchar_t system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring system_file =
        (sizeof(void*) == 8 ? std::wstring(L"C:\\windows\\syswow64") : std::wstring(system)) +
        L"\\tarv snapshot.txt";
    WriteFile(system_file, "x");
    PrefixSnapshot after = PrefixSnapshot::Take();
    DeleteFileW(system_file.c_str());
    DeleteKeyTree(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY);

    std::vector<std::string> expected = {"+ file " + file, "+ value " + std::string(kMachineKey) + "\\Native",
                                         "+ value " + key + "\\Wow"};
    if (!wide_system)
        expected = {"+ file " + file, "+ value " + key + "\\Native", "+ value " + key + "\\Wow"};
    SnapshotDifference difference = Compare(before, after);
    std::vector<std::string> identities = Identities(difference);
    std::sort(identities.begin(), identities.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(identities, expected) << difference.Text();
}

// ---- Ordinary programs ---------------------------------------------------------------------

int RunProgram(const std::string& command_line) {
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::string line = command_line;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return -1;
    }
    FileHandle process_handle(process.hProcess);
    FileHandle thread_handle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
}

struct Releaser {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename T>
using ComPointer = std::unique_ptr<T, Releaser>;

class ComApartment {
public:
    ComApartment() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComApartment() {
        if (ok_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    bool Ok() const { return ok_; }

private:
    bool ok_;
};

void SaveShortcut(const std::wstring& file) {
    ComApartment com;
    ASSERT_TRUE(com.Ok());
    IShellLinkA* raw_link = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                              reinterpret_cast<void**>(&raw_link)));
    ComPointer<IShellLinkA> link(raw_link);
    ASSERT_HRESULT_SUCCEEDED(link->SetPath("C:\\windows\\notepad.exe"));
    IPersistFile* raw_file = nullptr;
    ASSERT_HRESULT_SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&raw_file)));
    ComPointer<IPersistFile> persist(raw_file);
    ASSERT_HRESULT_SUCCEEDED(persist->Save(file.c_str(), TRUE));
}

std::string SampleFont() {
    std::string path = std::string("Z:") + TARV_SOURCE_DIR + "/examples/sample/fonts/DejaVuSansMono.ttf";
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// What a program does in any prefix, installer or not, must leave no difference: a console
// program, regsvr32, a shortcut saved through the shell (and deleted), a font added and removed,
// the double-click time asked for (as every click on a window does; Wine makes a key of its own
// for it). The files these make are the test's own and are deleted again; what is left would be
// Wine's.
TEST_F(SnapshotTest, OrdinaryProgramsChangeNothing) {
    PrefixSnapshot before = PrefixSnapshot::Take();

    EXPECT_EQ(RunProgram("C:\\windows\\system32\\cmd.exe /c echo x"), 0);
    // No file to register: regsvr32 says so (exit code 1) and ends.
    EXPECT_EQ(RunProgram("C:\\windows\\system32\\regsvr32.exe /s"), 1);
    SaveShortcut(In(L"notepad.lnk"));
    EXPECT_NE(GetFileAttributesW(In(L"notepad.lnk").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileW(In(L"notepad.lnk").c_str()));
    const std::string font = std::string(kFolderText) + "\\snapshot.ttf";
    ASSERT_TRUE(CopyFileA(SampleFont().c_str(), font.c_str(), FALSE)) << SampleFont();
    EXPECT_EQ(AddFontResourceA(font.c_str()), 1);
    // Wine 8 cannot remove a font resource by its file name (it returns 0); nothing of the font
    // stays in the prefix either way.
    RemoveFontResourceA(font.c_str());
    EXPECT_TRUE(DeleteFileA(font.c_str()));
    GetDoubleClickTime();

    SnapshotDifference difference = Compare(before, PrefixSnapshot::Take());
    EXPECT_TRUE(difference.Empty()) << difference.Text();
}

// Closes the message box of that caption once it shows, from a thread of its own.
DWORD WINAPI CloseMessageBox(void* caption) {
    for (int tries = 0; tries < 6000; ++tries) {
        if (HWND box = FindWindowA("#32770", static_cast<const char*>(caption))) {
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(10);
    }
    return 1;
}

int ShowMessageBox(HWND owner) {
    static const char kCaption[] = "Tarv Snapshot";
    FileHandle closer(CreateThread(nullptr, 0, CloseMessageBox, const_cast<char*>(kCaption), 0, nullptr));
    int answer = MessageBoxA(owner, "A message", kCaption, MB_OK | MB_ICONINFORMATION);
    WaitForSingleObject(closer.Get(), INFINITE);
    return answer;
}

// Windows need a display: this runs in a ctest entry of its own, on an X server. A setup's
// windows, shown and clicked, change nothing either.
TEST_F(SnapshotTest, WindowsShownAndClickedChangeNothing) {
    PrefixSnapshot before = PrefixSnapshot::Take();
    HWND window = CreateWindowExA(0, "BUTTON", "Tarv", WS_OVERLAPPEDWINDOW | WS_VISIBLE | BS_PUSHBUTTON, 10,
                                  10, 200, 100, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) GTEST_SKIP() << "no display";
    SendMessageA(window, BM_CLICK, 0, 0);
    EXPECT_EQ(ShowMessageBox(window), IDOK);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    DestroyWindow(window);

    SnapshotDifference difference = Compare(before, PrefixSnapshot::Take());
    EXPECT_TRUE(difference.Empty()) << difference.Text();
}

}  // namespace
}  // namespace tarv::test
