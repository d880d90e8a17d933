#include "sys/registry_key.h"

#include <utility>

namespace tarv {

OwnedKey& OwnedKey::operator=(OwnedKey&& other) noexcept {
    // The source gives up its handle before this object closes its own, so no handle has two
    // owners that would both close it.
    if (this != &other) Reset(other.Release());
    return *this;
}

// Must not be given the handle already held: it would be closed first and then kept.
void OwnedKey::Reset(HKEY key) {
    if (key_ != nullptr) RegCloseKey(key_);
    key_ = key;
}

HKEY OwnedKey::Release() {
    HKEY key = key_;
    key_ = nullptr;
    return key;
}

HKEY* OwnedKey::Receive() {
    // The opening call overwrites the slot, so a handle still in it would be lost without being
    // closed.
    Reset();
    return &key_;
}

bool ReadValueBytes(HKEY key, const BoundString& value_name, DWORD* type, std::string* data) {
    data->assign(256, '\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(data->size());
        const LONG status = RegQueryValueExA(key, value_name.CStr(), nullptr, type,
                                             reinterpret_cast<BYTE*>(&(*data)[0]), &size);
        if (status == ERROR_MORE_DATA && size > data->size()) {
            // Room for the value as it is now; it may have grown since, then ask again.
            data->assign(size + 1, '\0');
            continue;
        }
        if (status != ERROR_SUCCESS) {
            data->clear();
            return false;
        }
        data->resize(size);
        return true;
    }
}

BoundString ReadStringValue(HKEY key, const BoundString& value_name) {
    if (key == nullptr) return BoundString();
    std::string data;
    if (!ReadValueBytes(key, value_name, nullptr, &data)) return BoundString();
    const std::size_t end = data.find('\0');
    if (end != std::string::npos) data.resize(end);
    return BoundString(std::move(data));
}

OwnedKey OpenExistingKey(HKEY root, const BoundString& path, REGSAM access, LONG* status) {
    OwnedKey key;
    const LONG result = RegOpenKeyExA(root, path.CStr(), 0, access, key.Receive());
    if (result != ERROR_SUCCESS) key.Reset();
    if (status != nullptr) *status = result;
    return key;
}

OwnedKey OpenOrCreateKey(HKEY root, const BoundString& path, REGSAM access, LONG* status) {
    OwnedKey key;
    *status = RegCreateKeyExA(root, path.CStr(), 0, nullptr, 0, access, nullptr, key.Receive(), nullptr);
    if (*status != ERROR_SUCCESS) key.Reset();
    return key;
}

LONG DeleteKeyPath(HKEY root, const BoundString& path) { return RegDeleteKeyA(root, path.CStr()); }

std::vector<BoundString> SubKeyNames(HKEY key) {
    std::vector<BoundString> names;
    char name[1024];  // key names are at most 255 characters
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name);
    }
    return names;
}

std::vector<BoundString> ValueNames(HKEY key) {
    std::vector<BoundString> names;
    char name[2048];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name);
    }
    return names;
}

KeyCounts CountsOf(HKEY key) {
    KeyCounts counts;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &counts.subKeys, nullptr, nullptr, &counts.values, nullptr,
                     nullptr, nullptr, nullptr);
    return counts;
}

bool HasValue(HKEY key, const BoundString& value_name, DWORD* type) {
    return RegQueryValueExA(key, value_name.CStr(), nullptr, type, nullptr, nullptr) == ERROR_SUCCESS;
}

bool ReadNumberValue(HKEY key, const BoundString& value_name, DWORD* number) {
    DWORD size = sizeof *number;
    return RegQueryValueExA(key, value_name.CStr(), nullptr, nullptr, reinterpret_cast<BYTE*>(number), &size) ==
           ERROR_SUCCESS;
}

LONG WriteValueBytes(HKEY key, const BoundString& value_name, DWORD type, const std::string& data) {
    return RegSetValueExA(key, value_name.CStr(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

LONG DeleteValueOf(HKEY key, const BoundString& value_name) { return RegDeleteValueA(key, value_name.CStr()); }

bool ReadWideValue(HKEY key, const wchar_t* value_name, DWORD* type, std::vector<wchar_t>* data) {
    DWORD size = 0;
    if (RegQueryValueExW(key, value_name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return false;
    data->assign(size / sizeof(wchar_t) + 2, L'\0');
    if (RegQueryValueExW(key, value_name, nullptr, type, reinterpret_cast<BYTE*>(data->data()), &size) !=
        ERROR_SUCCESS)
        return false;
    // What was read, and the two zeros that end a list of texts.
    data->resize(size / sizeof(wchar_t));
    data->push_back(L'\0');
    data->push_back(L'\0');
    return true;
}

LONG WriteWideValue(HKEY key, const wchar_t* value_name, DWORD type, const std::vector<wchar_t>& data) {
    return RegSetValueExW(key, value_name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size() * sizeof(wchar_t)));
}

LONG DeleteWideValue(HKEY key, const wchar_t* value_name) { return RegDeleteValueW(key, value_name); }

namespace {

// Read in both directions, handle to name and name to handle. The names must stay upper case
// because SetRootByName compares them with upper-cased input.
const struct {
    const char* name;
    HKEY root;
} kRoots[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {"HKEY_USERS", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
};

}  // namespace

HKEY RootByName(const BoundString& name) {
    for (const auto& entry : kRoots) {
        if (name == BoundString(entry.name)) return entry.root;
    }
    return nullptr;
}

const char* RootNameOf(HKEY root) {
    for (const auto& entry : kRoots) {
        if (entry.root == root) return entry.name;
    }
    return "";
}

void RegistryKey::SetRootByName(const BoundString& name) {
    const BoundString upper = name.Upper();
    for (const auto& entry : kRoots) {
        if (upper == BoundString(entry.name)) {
            root_ = entry.root;
            return;
        }
    }
}

bool RegistryKey::Open(const BoundString& key_path, bool create) {
    key_.Reset();
    openPath_ = key_path;
    const BoundString path = key_path.Mid(2);
    openStatus_ = RegOpenKeyExA(root_, path.CStr(), 0, KEY_ALL_ACCESS, key_.Receive());
    if (openStatus_ == ERROR_SUCCESS) return true;
    key_.Reset();
    if (!create) return false;
    OpenByWalk(path);
    return static_cast<bool>(key_);
}

// Callers check log_ before calling. The root name and openPath_ join without a separator because
// the path brings its own backslash; strings are shown in quotes, numbers bare.
void RegistryKey::NoteWrite(const BoundString& value_name, const char* data, bool quoted, LONG status) {
    const char* quote = quoted ? "\"" : "";
    if (status == ERROR_SUCCESS) {
        LogLine(log_, "registry %s%s [%s] = %s%s%s", RootNameOf(root_), openPath_.CStr(), value_name.CStr(),
                quote, data, quote);
    } else {
        LogFailure(log_, static_cast<unsigned long>(status),
                   "registry %s%s [%s] = %s%s%s could not be written", RootNameOf(root_), openPath_.CStr(),
                   value_name.CStr(), quote, data, quote);
    }
}

void RegistryKey::NoteDelete(const char* what, const BoundString& path, LONG status) {
    if (log_ == nullptr) return;
    // A key or value that was already absent counts as an ordinary outcome and is logged as a
    // plain line, not as a failure.
    const char* result = status == ERROR_SUCCESS          ? " deleted"
                         : status == ERROR_FILE_NOT_FOUND ? " was not there"
                                                          : " could not be deleted";
    if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
        LogLine(log_, "registry %s %s%s%s", what, RootNameOf(root_), path.CStr(), result);
    } else {
        LogFailure(log_, static_cast<unsigned long>(status), "registry %s %s%s%s", what, RootNameOf(root_),
                   path.CStr(), result);
    }
}

// KEY_WRITE covers setting values and creating subkeys but not reading values, so it can succeed
// on a key that refuses the full access Open tries first.
OwnedKey RegistryKey::OpenForWrite(const BoundString& path) const {
    OwnedKey key;
    if (RegOpenKeyExA(root_, path.CStr(), 0, KEY_WRITE, key.Receive()) != ERROR_SUCCESS) key.Reset();
    return key;
}

namespace {

// Only a key that is not there is created: one that could not be opened for writing (access
// denied) is someone else's and is never announced as this run's.
bool KeyIsMissing(HKEY root, const BoundString& path) {
    OwnedKey key;
    return RegOpenKeyExA(root, path.CStr(), 0, KEY_QUERY_VALUE, key.Receive()) == ERROR_FILE_NOT_FOUND;
}

}  // namespace

LONG RegistryKey::ValueChangeAllowed(const BoundString& name) const {
    if (observer_ == nullptr || !key_) return ERROR_SUCCESS;
    return observer_->BeforeValueChange(root_, openPath_.Mid(2), name) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Each level is opened from the root, or created under its parent; the level before is closed as
// soon as the next one is reached, and only the last stays open.
void RegistryKey::OpenByWalk(const BoundString& path) {
    const BoundString separator("\\");
    BoundString so_far;
    int start = 0;  // 0-based byte where the next component begins
    for (;;) {
        const int next = path.Find(separator, start);  // 1-based, 0 for none
        const int end = next == 0 ? path.Length() : next - 1;
        const BoundString component = path.Mid(start + 1, end - start);
        const BoundString parent_path = so_far;
        if (!so_far.IsEmpty()) so_far += separator;
        so_far += component;

        OwnedKey level = OpenForWrite(so_far);
        if (!level) {
            OwnedKey parent = OpenForWrite(parent_path);
            if (component.IsEmpty()) {
                // An empty level (a doubled or trailing backslash) is the key above it; creating
                // it would give back the parent's own handle, to be closed twice.
                level = std::move(parent);
            } else if (parent && observer_ != nullptr && KeyIsMissing(root_, so_far) &&
                       !observer_->BeforeKeyCreate(root_, so_far)) {
                openStatus_ = ERROR_WRITE_FAULT;
                level.Reset();
            } else {
                openStatus_ =
                    parent ? RegCreateKeyA(parent.Get(), component.CStr(), level.Receive()) : openStatus_;
                if (!parent || openStatus_ != ERROR_SUCCESS) level.Reset();
            }
        }
        key_ = std::move(level);
        if (next == 0) return;
        start = next;
    }
}

BoundString RegistryKey::ReadString(const BoundString& value_name) const {
    return ReadStringValue(key_.Get(), value_name);
}

bool RegistryKey::WriteString(const BoundString& value_name, const BoundString& text) {
    LONG status = !key_ ? (openStatus_ != ERROR_SUCCESS ? openStatus_ : ERROR_INVALID_HANDLE)
                        : ValueChangeAllowed(value_name);
    if (key_ && status == ERROR_SUCCESS)
        status = RegSetValueExA(key_.Get(), value_name.CStr(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.CStr()),
                                static_cast<DWORD>(text.Length() + 1));
    if (log_ != nullptr) NoteWrite(value_name, text.CStr(), true, status);
    return key_ && status == ERROR_SUCCESS;
}

bool RegistryKey::WriteNumber(const BoundString& value_name, uint32_t number) {
    const DWORD data = number;
    LONG status = !key_ ? (openStatus_ != ERROR_SUCCESS ? openStatus_ : ERROR_INVALID_HANDLE)
                        : ValueChangeAllowed(value_name);
    if (key_ && status == ERROR_SUCCESS)
        status = RegSetValueExA(key_.Get(), value_name.CStr(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                                sizeof data);
    if (log_ != nullptr) NoteWrite(value_name, FormatLogLine("%u", number).CStr(), false, status);
    return key_ && status == ERROR_SUCCESS;
}

namespace {

// The text before the last backslash and the text after it (everything, when there is none).
std::pair<BoundString, BoundString> SplitAtLastBackslash(const BoundString& path) {
    // "\A\B" has its last backslash at 3 and gives "\A" and "B". Without a backslash the position
    // is 0: Left(-1) is empty and Mid(1) is the whole text.
    const int last = path.ReverseFind('\\');
    return {path.Left(last - 1), path.Mid(last + 1)};
}

}  // namespace

void RegistryKey::DeleteKey(const BoundString& key_path) {
    const auto parts = SplitAtLastBackslash(key_path);
    Open(parts.first, true);
    LONG status = key_ ? ERROR_SUCCESS : openStatus_;
    if (key_ && observer_ != nullptr) {
        const BoundString parent = parts.first.Mid(2);
        const BoundString path = parent.IsEmpty() ? parts.second : parent + "\\" + parts.second;
        if (!observer_->BeforeKeyDelete(root_, path)) status = ERROR_WRITE_FAULT;
    }
    if (status == ERROR_SUCCESS) status = RegDeleteKeyA(key_.Get(), parts.second.CStr());
    NoteDelete("key", key_path, status);
}

void RegistryKey::DeleteValue(const BoundString& value_path) {
    const auto parts = SplitAtLastBackslash(value_path);
    Open(parts.first, true);
    LONG status = key_ ? ValueChangeAllowed(parts.second) : openStatus_;
    if (status == ERROR_SUCCESS) status = RegDeleteValueA(key_.Get(), parts.second.CStr());
    NoteDelete("value", value_path, status);
}

}  // namespace tarv
