#include "uninstall/removal_rules.h"

#include <string>

namespace tarv {
namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Hands each component of `text` (split at backslashes that start a character: a Big5 trail byte
// 0x5C is no separator) to `take` as a piece of the text; stops at the first that `take` refuses.
template <typename Take>
bool EveryComponent(const std::string& text, Take take) {
    std::size_t start = 0;
    for (int i = 0; i < static_cast<int>(text.size());) {
        const int next = NextCharIndex(text, i);
        if (next == i + 1 && text[static_cast<std::size_t>(i)] == '\\') {
            if (!take(text.data() + start, static_cast<std::size_t>(i) - start)) return false;
            start = static_cast<std::size_t>(next);
        }
        i = next;
    }
    return take(text.data() + start, text.size() - start);
}

bool SameLetters(const char* text, std::size_t length, const char* upper) {
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
        if (upper[i] == '\0' || c != upper[i]) return false;
    }
    return upper[length] == '\0';
}

// A device name (CON, NUL, COM1, ...) that Win32 opens whatever the folder and extension.
bool IsDeviceName(const char* base, std::size_t length) {
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (SameLetters(base, length, device)) return true;
    }
    return length == 4 && (SameLetters(base, 3, "COM") || SameLetters(base, 3, "LPT")) && base[3] >= '0' &&
           base[3] <= '9';
}

// A file-system name that Win32 takes for what it says: not empty, not dots alone, not ending in
// a dot or blank (Win32 strips those, so ".. " would be ".."), no wildcard, colon or slash, and no
// device name.
bool IsPlainName(const char* name, std::size_t length) {
    if (length == 0) return false;
    const char last = name[length - 1];
    if (last == '.' || last == ' ') return false;
    const std::string text(name, length);
    std::size_t base = length;
    for (int i = 0; i < static_cast<int>(length);) {
        const int next = NextCharIndex(text, i);
        if (next == i + 1) {
            const char c = name[i];
            if (c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
                c == '|' || static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c == '.' && base == length) base = static_cast<std::size_t>(i);
        }
        i = next;
    }
    return !IsDeviceName(name, base);
}

bool IsPlainName(const std::string& name) { return IsPlainName(name.data(), name.size()); }

// The length of the root: 3 for "X:\", the length of "\\server\share\" for a share; 0 when the
// path has no such root.
std::size_t RootLength(const std::string& path) {
    if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && path[2] == '\\') return 3;
    if (path.size() < 2 || path[0] != '\\' || path[1] != '\\') return 0;
    // \\server\share\: two names, neither of them "?" or "." (device namespaces).
    std::vector<std::string> parts;
    EveryComponent(path.substr(2), [&parts](const char* part, std::size_t length) {
        parts.emplace_back(part, length);
        return parts.size() < 2;
    });
    if (parts.size() < 2 || !IsPlainName(parts[0]) || !IsPlainName(parts[1])) return 0;
    // "\\server\share" without its last backslash is the root as well.
    const std::size_t length = 2 + parts[0].size() + 1 + parts[1].size() + 1;
    return length < path.size() ? length : path.size();
}

std::string UpperOf(const BoundString& text) { return text.Upper().Bytes(); }

// One trailing backslash of a folder below its root goes; a root keeps its own, and a second one
// ("C:\\\\", "C:\\a\\\\") stays, to be refused as an empty name.
std::string WithoutTrailingBackslash(const BoundString& path) {
    std::string text = path.Bytes();
    if (text.size() > RootLength(text) + 1 && text.back() == '\\' &&
        BoundString(text).ReverseFind('\\') == static_cast<int>(text.size()))
        text.pop_back();
    return text;
}

// Keys (below any root but HKEY_CLASSES_ROOT, whose classes live in SOFTWARE\Classes) that are
// never deleted. The Windows, Windows NT and Explorer keys are covered with all their keys
// except the entries below the named lists, which a product may own (Run\<value> is a value; an
// Uninstall\<product> or App Paths\<program> key is the product's).
const char* const kWellKnown[] = {
    "SOFTWARE\\MICROSOFT",
    "SOFTWARE\\MICROSOFT\\WINDOWS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUNONCE",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUNSERVICES",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\UNINSTALL",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\APP PATHS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\SHELL FOLDERS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\USER SHELL FOLDERS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\FONTS",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\POLICIES",
    "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\SHAREDDLLS",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\FONTS",
    "SOFTWARE\\MICROSOFT\\WINDOWS NT\\CURRENTVERSION\\WINLOGON",
    "SOFTWARE\\POLICIES",
    "SOFTWARE\\CLASSES",
    "SOFTWARE\\CLASSES\\CLSID",
    "SOFTWARE\\CLASSES\\INTERFACE",
    "SOFTWARE\\CLASSES\\TYPELIB",
    "SOFTWARE\\CLASSES\\APPID",
    "SOFTWARE\\CLASSES\\*",
    "SOFTWARE\\CLASSES\\DIRECTORY",
    "SOFTWARE\\CLASSES\\FOLDER",
    "SOFTWARE\\WOW6432NODE",
    "SOFTWARE\\TARVSOFT\\TARVINSTALL",
    "SYSTEM\\CURRENTCONTROLSET",
    "SYSTEM\\CURRENTCONTROLSET\\SERVICES",
    "SYSTEM\\CURRENTCONTROLSET\\CONTROL",
    "CONTROL PANEL\\DESKTOP",
    "CONTROL PANEL\\INTERNATIONAL",
};

// The same for HKEY_CLASSES_ROOT, whose first level holds the products' extensions and classes.
const char* const kWellKnownClasses[] = {"CLSID", "INTERFACE", "TYPELIB", "APPID",
                                         "*",     "DIRECTORY", "FOLDER",  "WOW6432NODE"};

}  // namespace

bool IsPlainFullPath(const BoundString& path) {
    const std::string text = WithoutTrailingBackslash(path);
    const std::size_t root = RootLength(text);
    if (root == 0) return false;
    if (text.size() == root) return true;
    return EveryComponent(text.substr(root),
                          [](const char* name, std::size_t length) { return IsPlainName(name, length); });
}

BoundString PathRoot(const BoundString& path) {
    if (!IsPlainFullPath(path)) return BoundString();
    return path.Left(static_cast<int>(RootLength(path.Bytes())));
}

bool IsInsideFolder(const BoundString& path, const BoundString& folder) {
    if (!IsPlainFullPath(path) || !IsPlainFullPath(folder)) return false;
    std::string prefix = UpperOf(BoundString(WithoutTrailingBackslash(folder)));
    if (prefix.size() != RootLength(prefix)) prefix += '\\';
    const std::string upper = UpperOf(path);
    return upper.size() > prefix.size() && upper.compare(0, prefix.size(), prefix) == 0;
}

bool IsSameFolder(const BoundString& a, const BoundString& b) {
    return UpperOf(BoundString(WithoutTrailingBackslash(a))) ==
           UpperOf(BoundString(WithoutTrailingBackslash(b)));
}

BoundString ParentFolder(const BoundString& path) {
    const int last = path.ReverseFind('\\');
    if (last == 0) return BoundString();
    const std::size_t root = RootLength(path.Bytes());
    if (root != 0 && static_cast<std::size_t>(last) <= root) return path.Left(static_cast<int>(root));
    return path.Left(last - 1);
}

BoundString RefusalOf(const BoundString& installFolder, const std::vector<BoundString>& protectedFolders) {
    if (!IsPlainFullPath(installFolder)) return "the install folder is not a plain full path";
    if (IsSameFolder(installFolder, PathRoot(installFolder)))
        return "the install folder is a drive or share root";
    for (const BoundString& guarded : protectedFolders) {
        if (guarded.IsEmpty()) continue;
        if (IsSameFolder(installFolder, guarded))
            return "the install folder is the system's folder " + guarded;
        if (IsInsideFolder(guarded, installFolder))
            return "the install folder holds the system's folder " + guarded;
    }
    return BoundString();
}

bool IsWellKnownKey(RegistryRoot root, const BoundString& keyPath) {
    std::string key = UpperOf(keyPath);
    // A last byte 0x5C may be the trail byte of a double-byte character: only a backslash that
    // is a character of its own is dropped.
    while (!key.empty() && BoundString(key).ReverseFind('\\') == static_cast<int>(key.size())) key.pop_back();
    while (!key.empty() && key.front() == '\\') key.erase(0, 1);
    if (key.empty()) return true;  // the root itself
    if (root == RegistryRoot::kClassesRoot) {
        for (const char* known : kWellKnownClasses) {
            if (key == known) return true;
        }
        return false;
    }
    if (root == RegistryRoot::kUsers) {
        // HKEY_USERS\<user>\... is a user's own HKEY_CURRENT_USER.
        const int user = BoundString(key).Find("\\");
        if (user == 0) return true;
        key.erase(0, static_cast<std::size_t>(user));
    }
    if (BoundString(key).Find("\\") == 0) return true;  // SOFTWARE, SYSTEM, Control Panel, ...
    for (const char* known : kWellKnown) {
        if (key == known) return true;
    }
    return false;
}

}  // namespace tarv
