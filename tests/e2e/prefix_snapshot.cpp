// Walks drive C: and the registry through the wide functions, records each entry's state as UTF-8
// text, and compares two snapshots.
#include "prefix_snapshot.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace tarv::test {

namespace {

// ---- Texts ---------------------------------------------------------------------------------

std::string Utf8(const wchar_t* text, std::size_t length) {
    if (length == 0) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], size, nullptr, nullptr);
    return out;
}

std::string Utf8(const std::wstring& text) { return Utf8(text.data(), text.size()); }

std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    return out;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Windows compares names without regard to case; the exclusions and the leftover patterns are
// ASCII, so folding ASCII letters is enough.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// "hex 01 ab ...", or "hex" alone for no bytes.
std::string Hex(const std::vector<unsigned char>& data) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out = "hex";
    out.reserve(3 + data.size() * 3);
    for (unsigned char byte : data) {
        out += ' ';
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

std::string Format(const char* format, unsigned long long a, unsigned long long b = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// "2024-05-01 10:00:00.1234567 UTC": the full 100 ns resolution, so that a rewrite within the same
// millisecond still shows.
std::string TimeText(const FILETIME& time) {
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&time, &st)) return "time ?";
    uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%07u UTC", st.wYear, st.wMonth,
                  st.wDay, st.wHour, st.wMinute, st.wSecond, static_cast<unsigned>(ticks % 10000000));
    return buffer;
}

// ---- Value data as text --------------------------------------------------------------------

// UTF-16 data as UTF-8 between quotes, when it is clean text: an even number of bytes and no
// control characters apart from the terminating zero. Otherwise nothing, and the caller shows hex,
// so that two different data never give the same text.
std::optional<std::string> CleanText(const std::vector<unsigned char>& data, std::size_t begin,
                                     std::size_t end) {
    std::wstring text;
    for (std::size_t i = begin; i + 1 < end; i += 2) {
        wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c < 0x20) return std::nullopt;
        text += c;
    }
    return '"' + Utf8(text) + '"';
}

std::string StringValueText(const std::vector<unsigned char>& data) {
    std::size_t size = data.size();
    if (size % 2 != 0) return Hex(data);
    bool terminated = size >= 2 && data[size - 2] == 0 && data[size - 1] == 0;
    std::optional<std::string> text = CleanText(data, 0, terminated ? size - 2 : size);
    if (!text) return Hex(data);
    return terminated ? *text : *text + " (no terminating zero)";
}

// Each string with its zero, then one more zero: "a\0\0" is ["a"], "\0" is [], "a\0\0b\0\0" is
// ["a", "", "b"] (PendingFileRenameOperations holds such empty strings). Anything else is hex.
std::string MultiStringText(const std::vector<unsigned char>& data) {
    const std::size_t size = data.size();
    const bool ends_with_zero = size % 2 == 0 && size >= 2 && data[size - 2] == 0 && data[size - 1] == 0;
    if (!ends_with_zero) return Hex(data);
    const std::size_t strings_end = size - 2;
    std::string out = "[";
    for (std::size_t begin = 0; begin < strings_end;) {
        std::size_t end = begin;
        while (end < strings_end && (data[end] != 0 || data[end + 1] != 0)) end += 2;
        std::optional<std::string> text = CleanText(data, begin, end);
        // A last string without its zero, or a control character.
        if (end == strings_end || !text) return Hex(data);
        if (out.size() > 1) out += ", ";
        out += *text;
        begin = end + 2;
    }
    return out + "]";
}

std::string ValueText(DWORD type, const std::vector<unsigned char>& data) {
    switch (type) {
    case REG_SZ:
        return "REG_SZ " + StringValueText(data);
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ " + StringValueText(data);
    case REG_LINK:
        return "REG_LINK " + StringValueText(data);
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ " + MultiStringText(data);
    case REG_DWORD:
        if (data.size() == 4) {
            uint32_t n = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
            return Format("REG_DWORD 0x%08llx (%llu)", n, n);
        }
        return "REG_DWORD " + Hex(data);
    case REG_QWORD:
        if (data.size() == 8) {
            uint64_t n = 0;
            for (int i = 7; i >= 0; --i) n = (n << 8) | data[static_cast<std::size_t>(i)];
            return Format("REG_QWORD 0x%016llx (%llu)", n, n);
        }
        return "REG_QWORD " + Hex(data);
    case REG_BINARY:
        return "REG_BINARY " + Hex(data);
    case REG_NONE:
        return "REG_NONE " + Hex(data);
    default:
        return Format("type 0x%llx ", type) + Hex(data);
    }
}

// ---- Exclusions ----------------------------------------------------------------------------

// Found by snapshots around ordinary programs (a console program, regsvr32, a shortcut saved, a
// font added and removed, windows shown and clicked, a whole setup run by the robot): these are
// all that changed without an installer's doing. Keep it so: a wider exclusion hides leftovers.
const std::vector<Exclusion>& ExclusionTable() {
    static const std::vector<Exclusion> table = {
        {"HKCU\\Software\\Wine\\Temporary System Parameters",
         "a volatile key (gone when the Wine session ends) where Wine's user32 keeps the system "
         "parameters set for the session only, and whose subkeys it makes when a program first reads "
         "some of them (GetDoubleClickTime makes Control Panel\\Mouse)"},
    };
    return table;
}

// The path is the excluded one or below it ("...\Parameters Old" is neither).
bool Excluded(bool active, const std::string& path) {
    if (!active) return false;
    for (const Exclusion& rule : ExclusionTable()) {
        const std::size_t size = rule.path.size();
        if (path.size() >= size && SameText(path.substr(0, size), rule.path) &&
            (path.size() == size || path[size] == '\\')) {
            return true;
        }
    }
    return false;
}

// ---- Handles -------------------------------------------------------------------------------

class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    ~FindHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// A 32-bit program on 64-bit Windows sees C:\windows\system32 as SysWOW64 unless it turns the
// redirection off (for its own thread). Off, the walk sees every folder where it really is, once,
// as the registry walk does with the native view.
class FileSystemRedirectionOff {
public:
    FileSystemRedirectionOff() : off_(Wow64DisableWow64FsRedirection(&old_value_) != FALSE) {}
    ~FileSystemRedirectionOff() {
        if (off_) Wow64RevertWow64FsRedirection(old_value_);
    }
    FileSystemRedirectionOff(const FileSystemRedirectionOff&) = delete;
    FileSystemRedirectionOff& operator=(const FileSystemRedirectionOff&) = delete;

private:
    PVOID old_value_ = nullptr;
    bool off_;
};

class KeyHandle {
public:
    KeyHandle() = default;
    ~KeyHandle() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    HKEY Get() const { return key_; }
    HKEY* Receive() { return &key_; }

private:
    HKEY key_ = nullptr;
};

// The native view (see the header); links are opened as themselves, not followed, so that a linked
// tree (HKLM\System\CurrentControlSet) is recorded once, where it really is.
LONG OpenKey(HKEY parent, const std::wstring& name, KeyHandle& key) {
    return RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, KEY_READ | KEY_WOW64_64KEY,
                         key.Receive());
}

struct Root {
    const char* name;
    HKEY key;
};

const Root kRoots[] = {
    {"HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCU", HKEY_CURRENT_USER},  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKU", HKEY_USERS},          {"HKEY_USERS", HKEY_USERS},
};

}  // namespace

// ---- The walk ------------------------------------------------------------------------------

class SnapshotWalker {
public:
    SnapshotWalker(PrefixSnapshot& snapshot, bool exclusions)
        : entries_(snapshot.entries_), problems_(snapshot.problems_), exclusions_(exclusions) {}

    void Folder(std::string path) {
        FileSystemRedirectionOff redirection_off;
        if (!FullPath(path)) {
            problems_[EntryId{path, EntryKind::kFolder, {}}] = "not a full path (C:\\...)";
            return;
        }
        while (path.size() > 3 && path.back() == '\\') path.pop_back();
        if (Excluded(exclusions_, path)) return;
        std::wstring wide = LongPath(path);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) return;
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
        Record(EntryKind::kFolder, path, AttributesText(data.dwFileAttributes));
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) WalkFolder(path, wide);
    }

    void Key(const std::string& path) {
        std::size_t slash = path.find('\\');
        std::string root_name = path.substr(0, slash);
        std::string rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
        while (!rest.empty() && rest.back() == '\\') rest.pop_back();
        for (const Root& root : kRoots) {
            if (!SameText(root.name, root_name)) continue;
            // Recorded under the short root name, however the caller spelt it.
            std::string shown = ShortRoot(root.key);
            if (!rest.empty()) shown += '\\' + rest;
            if (Excluded(exclusions_, shown)) return;
            KeyHandle key;
            LONG status = OpenKey(root.key, Wide(rest), key);
            if (status == ERROR_FILE_NOT_FOUND) return;
            WalkKey(key.Get(), status, shown);
            return;
        }
        problems_[EntryId{path, EntryKind::kKey, {}}] = "not a registry root (HKLM, HKCU or HKU)";
    }

private:
    static bool FullPath(const std::string& path) {
        return path.size() >= 3 &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
               path[2] == '\\';
    }

    static const char* ShortRoot(HKEY key) {
        if (key == HKEY_LOCAL_MACHINE) return "HKLM";
        if (key == HKEY_CURRENT_USER) return "HKCU";
        return "HKU";
    }

    // "\\?\" lifts the MAX_PATH limit for deep install folders.
    static std::wstring LongPath(const std::string& path) { return L"\\\\?\\" + Wide(path); }

    static std::string AttributesText(DWORD attributes) { return Format("attributes 0x%08llx", attributes); }

    static std::string ErrorText(LONG status) {
        return Format("unreadable (error %llu)", static_cast<DWORD>(status));
    }

    void Record(EntryKind kind, const std::string& path, std::string state, const std::string& name = {}) {
        entries_[EntryId{path, kind, name}] = std::move(state);
    }

    void WalkFolder(const std::string& path, const std::wstring& wide) {
        WIN32_FIND_DATAW found;
        std::wstring pattern = wide + (wide.back() == L'\\' ? L"*" : L"\\*");
        FindHandle find(FindFirstFileW(pattern.c_str(), &found));
        if (find.Get() == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND)
                Record(EntryKind::kFolder, path, ErrorText(static_cast<LONG>(error)));
            return;
        }
        std::string prefix = path.back() == '\\' ? path : path + '\\';
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::string child = prefix + Utf8(name);
            if (Excluded(exclusions_, child)) continue;
            DWORD attributes = found.dwFileAttributes;
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                // A folder's own time changes with every entry added or removed in it, which the
                // entries themselves already show.
                Record(EntryKind::kFolder, child, AttributesText(attributes));
                if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    WalkFolder(child, wide + (wide.back() == L'\\' ? L"" : L"\\") + name);
                }
                continue;
            }
            uint64_t size = (static_cast<uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
            Record(EntryKind::kFile, child,
                   Format("%llu bytes, written ", size) + TimeText(found.ftLastWriteTime) + ", " +
                       AttributesText(attributes));
        } while (FindNextFileW(find.Get(), &found));
    }

    void WalkKey(HKEY key, LONG open_status, const std::string& path) {
        if (open_status != ERROR_SUCCESS) {
            Record(EntryKind::kKey, path, ErrorText(open_status));
            return;
        }
        DWORD subkeys = 0, longest_subkey = 0, values = 0, longest_name = 0, longest_data = 0;
        LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longest_subkey, nullptr,
                                       &values, &longest_name, &longest_data, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            Record(EntryKind::kKey, path, ErrorText(status));
            return;
        }
        bool link = WalkValues(key, path, longest_name, longest_data);
        Record(EntryKind::kKey, path, link ? "link" : "");
        if (link) return;
        std::vector<wchar_t> name(longest_subkey + 2);
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(name.size());
            status = RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_MORE_DATA) {
                // A subkey added since the count was taken; read this index again.
                name.resize(name.size() * 2 + 256);
                --index;
                continue;
            }
            if (status != ERROR_SUCCESS) break;
            std::wstring child_name(name.data(), length);
            std::string child = path + '\\' + Utf8(child_name);
            if (Excluded(exclusions_, child)) continue;
            KeyHandle child_key;
            LONG opened = OpenKey(key, child_name, child_key);
            WalkKey(child_key.Get(), opened, child);
        }
    }

    // Records the values of a key; true when the key is a link (Wine's registry has a few, such as
    // HKLM\System\CurrentControlSet), whose target is its SymbolicLinkValue.
    bool WalkValues(HKEY key, const std::string& path, DWORD longest_name, DWORD longest_data) {
        bool link = false;
        std::vector<wchar_t> name(longest_name + 2);
        std::vector<unsigned char> data(longest_data + 2);
        for (DWORD index = 0;; ++index) {
            DWORD name_length = static_cast<DWORD>(name.size());
            DWORD data_size = static_cast<DWORD>(data.size());
            DWORD type = 0;
            LONG status =
                RegEnumValueW(key, index, name.data(), &name_length, nullptr, &type, data.data(), &data_size);
            if (status == ERROR_MORE_DATA) {
                name.resize(name.size() * 2 + 256);
                data.resize(std::max<std::size_t>(data.size() * 2, data_size + 2));
                --index;
                continue;
            }
            if (status != ERROR_SUCCESS) break;
            std::string value_name = Utf8(name.data(), name_length);
            if (type == REG_LINK && value_name == "SymbolicLinkValue") link = true;
            std::vector<unsigned char> bytes(data.begin(), data.begin() + data_size);
            Record(EntryKind::kValue, path, ValueText(type, bytes), value_name);
        }
        return link;
    }

    std::map<EntryId, std::string>& entries_;
    std::map<EntryId, std::string>& problems_;
    bool exclusions_;
};

// ---- Snapshots -----------------------------------------------------------------------------

SnapshotScope SnapshotScope::WholePrefix() {
    SnapshotScope scope;
    scope.folders = {"C:\\"};
    scope.keys = {"HKLM", "HKCU", "HKU\\.DEFAULT"};
    return scope;
}

const std::vector<Exclusion>& SnapshotExclusions() { return ExclusionTable(); }

std::string EntryId::Text() const {
    switch (kind) {
    case EntryKind::kFolder:
        return "folder " + path;
    case EntryKind::kFile:
        return "file " + path;
    case EntryKind::kKey:
        return "key " + path;
    case EntryKind::kValue:
        return "value " + path + '\\' + (value_name.empty() ? "(default)" : value_name);
    }
    return path;
}

PrefixSnapshot PrefixSnapshot::Take(const SnapshotScope& scope) {
    // The first program of a Wine session that touches the desktop makes Wine set up its display
    // devices, which writes a few dozen keys and values (HKLM\Hardware\DEVICEMAP\VIDEO,
    // HKLM\System\CurrentControlSet\Control\Video, ...). Done here, before the first snapshot, that
    // happens on no program's account, and no exclusion has to hide those keys.
    GetDesktopWindow();
    PrefixSnapshot snapshot;
    SnapshotWalker walker(snapshot, scope.apply_exclusions);
    for (const std::string& folder : scope.folders) walker.Folder(folder);
    for (const std::string& key : scope.keys) walker.Key(key);
    return snapshot;
}

std::optional<std::string> PrefixSnapshot::Find(EntryKind kind, const std::string& path,
                                                const std::string& value_name) const {
    auto found = entries_.find(EntryId{path, kind, value_name});
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

std::size_t PrefixSnapshot::Count(EntryKind kind) const {
    std::size_t count = 0;
    for (const auto& entry : entries_) count += entry.first.kind == kind;
    return count;
}

// ---- Differences ---------------------------------------------------------------------------

namespace {

// A binary value of a few kilobytes would bury the message: a long state is cut to a piece around
// `from` (where a changed state starts to differ), with its length.
std::string Excerpt(const std::string& state, std::size_t from) {
    const std::size_t kLimit = 200, kBefore = 40;
    if (state.size() <= kLimit) return state;
    std::size_t start = std::min(from > kBefore ? from - kBefore : 0, state.size() - kLimit);
    return (start > 0 ? "..." : "") + state.substr(start, kLimit) +
           (start + kLimit < state.size() ? "..." : "") + Format(" (%llu characters)", state.size());
}

// '*' stands for any run of characters; letters match either case.
bool GlobMatches(const std::string& pattern, const std::string& text) {
    std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && Lower(pattern[p]) == Lower(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::string SnapshotChange::Line() const {
    std::string line = std::string(1, sign) + ' ' + id.Text();
    if (sign == '!') return line + ": " + after;
    if (sign == '~') {
        std::size_t from = 0;
        while (from < before.size() && from < after.size() && before[from] == after[from]) ++from;
        return line + ": " + Excerpt(before, from) + " -> " + Excerpt(after, from);
    }
    // A value's data tells what wrote it; a file's size and time rarely do.
    const std::string& state = sign == '+' ? after : before;
    if (id.kind == EntryKind::kValue || state.rfind("unreadable", 0) == 0) line += ": " + Excerpt(state, 0);
    return line;
}

std::string SnapshotDifference::Text() const {
    std::string text;
    for (const SnapshotChange& change : changes_) text += change.Line() + '\n';
    return text;
}

SnapshotDifference SnapshotDifference::Without(const std::vector<std::string>& patterns) const {
    SnapshotDifference rest;
    for (const SnapshotChange& change : changes_) {
        std::string line = std::string(1, change.sign) + ' ' + change.id.Text();
        bool expected = false;
        for (const std::string& pattern : patterns) expected = expected || GlobMatches(pattern, line);
        if (!expected) rest.changes_.push_back(change);
    }
    return rest;
}

SnapshotDifference Compare(const PrefixSnapshot& before, const PrefixSnapshot& after) {
    SnapshotDifference difference;
    auto& changes = difference.changes_;
    std::map<EntryId, std::string> problems = before.Problems();
    problems.insert(after.Problems().begin(), after.Problems().end());
    for (const auto& problem : problems) changes.push_back({'!', problem.first, {}, problem.second});
    auto old_entry = before.Entries().begin(), old_end = before.Entries().end();
    auto new_entry = after.Entries().begin(), new_end = after.Entries().end();
    while (old_entry != old_end || new_entry != new_end) {
        if (new_entry == new_end || (old_entry != old_end && old_entry->first < new_entry->first)) {
            changes.push_back({'-', old_entry->first, old_entry->second, {}});
            ++old_entry;
        } else if (old_entry == old_end || new_entry->first < old_entry->first) {
            changes.push_back({'+', new_entry->first, {}, new_entry->second});
            ++new_entry;
        } else {
            if (old_entry->second != new_entry->second) {
                changes.push_back({'~', old_entry->first, old_entry->second, new_entry->second});
            }
            ++old_entry;
            ++new_entry;
        }
    }
    return difference;
}

}  // namespace tarv::test
