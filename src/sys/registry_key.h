// RegistryKey: the one way both programs reach the registry. It keeps a root (one of the
// five predefined keys) and at most one open key below it, opens key paths (creating what is
// missing when asked), reads and writes string and number values, and deletes keys and values.
// Key paths begin with a backslash, which is dropped before Windows sees them.
// Beside it, the plain calls that read the registry and make the uninstaller's checked changes:
// opening with just the rights asked for, listing subkeys and values, counting a key's entries.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/bound_string.h"
#include "text/event_log.h"

namespace tarv {

// Owns one open registry key handle and closes it when replaced or destroyed. Not copyable.
class OwnedKey {
public:
    OwnedKey() = default;
    explicit OwnedKey(HKEY key) : key_(key) {}
    ~OwnedKey() { Reset(); }
    OwnedKey(const OwnedKey&) = delete;
    OwnedKey& operator=(const OwnedKey&) = delete;
    OwnedKey(OwnedKey&& other) noexcept : key_(other.Release()) {}
    OwnedKey& operator=(OwnedKey&& other) noexcept;

    HKEY Get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }
    // Closes the key held so far and takes `key` (or nothing).
    void Reset(HKEY key = nullptr);
    HKEY Release();
    // Closes the key held so far and gives the address that an opening call fills.
    HKEY* Receive();

private:
    HKEY key_ = nullptr;
};

// The whole data of a value and its type (`type` may be null); false when it cannot be read.
bool ReadValueBytes(HKEY key, const BoundString& value_name, DWORD* type, std::string* data);

// The data of a value as text: the bytes up to the first zero byte, whatever the value's type
// (a value of any length is read whole). Empty text when the key or the value cannot be read.
BoundString ReadStringValue(HKEY key, const BoundString& value_name);

// The key `path` (without a leading backslash) under `root`, opened with `access` and never
// created; an empty key when it cannot be opened. `status`, when given, receives Windows' answer.
OwnedKey OpenExistingKey(HKEY root, const BoundString& path, REGSAM access = KEY_READ, LONG* status = nullptr);
// The key `path` under `root`, opened with `access` or created with every missing level; an
// empty key when neither can be done (Windows' answer in `status`).
OwnedKey OpenOrCreateKey(HKEY root, const BoundString& path, REGSAM access, LONG* status);
// Deletes the key `path` under `root` (on the NT family only when it has no subkeys).
LONG DeleteKeyPath(HKEY root, const BoundString& path);

// The names of the subkeys of an open key, and the names of its values, in Windows' order.
std::vector<BoundString> SubKeyNames(HKEY key);
std::vector<BoundString> ValueNames(HKEY key);

struct KeyCounts {
    DWORD subKeys = 0;
    DWORD values = 0;
};
// How many subkeys and values an open key holds (none, when Windows cannot say).
KeyCounts CountsOf(HKEY key);

// True when the open key has the value; its type in `type` when given.
bool HasValue(HKEY key, const BoundString& value_name, DWORD* type = nullptr);
// The value's data as a 32-bit number; false when it cannot be read.
bool ReadNumberValue(HKEY key, const BoundString& value_name, DWORD* number);
// Writes `data` as the value's bytes, of type `type`.
LONG WriteValueBytes(HKEY key, const BoundString& value_name, DWORD type, const std::string& data);
LONG DeleteValueOf(HKEY key, const BoundString& value_name);

// A value read and written in UTF-16 (the restart's list of moves is held so): its type and its
// data, with two zero characters after it whatever Windows gives.
bool ReadWideValue(HKEY key, const wchar_t* value_name, DWORD* type, std::vector<wchar_t>* data);
LONG WriteWideValue(HKEY key, const wchar_t* value_name, DWORD type, const std::vector<wchar_t>& data);
LONG DeleteWideValue(HKEY key, const wchar_t* value_name);

// The full name of one of the five roots ("HKEY_LOCAL_MACHINE"); empty for any other handle.
const char* RootNameOf(HKEY root);

// Told of each change that a RegistryKey (or the registry file import) is about to make, before
// it makes it: the install journal records what the change will destroy. Key paths are without
// their leading backslash. A false answer means the change must not be made (it could not be
// recorded); the change then fails as if Windows had refused it.
class RegistryChangeObserver {
public:
    // The key `path` does not exist and is about to be created (its parent exists).
    virtual bool BeforeKeyCreate(HKEY root, const BoundString& path) = 0;
    // Value `name` of the key `keyPath` is about to be written or deleted.
    virtual bool BeforeValueChange(HKEY root, const BoundString& keyPath, const BoundString& name) = 0;
    // The key `path` is about to be deleted, with whatever it holds.
    virtual bool BeforeKeyDelete(HKEY root, const BoundString& path) = 0;

protected:
    ~RegistryChangeObserver() = default;
};

// The root that a full root name ("HKEY_LOCAL_MACHINE") names; null for any other text.
HKEY RootByName(const BoundString& name);

class RegistryKey {
public:
    explicit RegistryKey(HKEY root = HKEY_LOCAL_MACHINE) : root_(root) {}
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Every write and delete is written down in `log` with its result (none: nowhere).
    void SetLog(EventLog* log) { log_ = log; }
    // Every key created, value written or deleted and key deleted is announced to `observer`
    // first (none: to nobody).
    void SetObserver(RegistryChangeObserver* observer) { observer_ = observer; }

    HKEY Root() const { return root_; }
    void SetRoot(HKEY root) { root_ = root; }
    // Upper-cases the name and selects the root it names ("HKEY_CLASSES_ROOT",
    // "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_CONFIG"); any other
    // text, an empty or abbreviated one included, leaves the root as it was.
    void SetRootByName(const BoundString& name);

    // Opens the key path (its first character dropped) under the root with full access. When
    // that fails and `create` is set, walks the path from the root, opening each level with write
    // access or creating it. True when the key is open afterwards. The key open before is closed
    // in any case; when the key cannot be reached, no key is open afterwards (and the writes
    // that follow fail and are logged, which is how the setup passes over such a key).
    bool Open(const BoundString& key_path, bool create);
    void Close() { key_.Reset(); }
    bool IsOpen() const { return static_cast<bool>(key_); }
    HKEY OpenKey() const { return key_.Get(); }

    // The value's data as text (see ReadStringValue); empty when no key is open.
    BoundString ReadString(const BoundString& value_name) const;
    // A REG_SZ value holding the text and its terminating zero; false when no key is open or
    // Windows refuses. An empty name is the key's default value.
    bool WriteString(const BoundString& value_name, const BoundString& text);
    // A REG_DWORD value; false when no key is open or Windows refuses.
    bool WriteNumber(const BoundString& value_name, uint32_t number);

    // Opens (creating) the key path before the last backslash, which stays the open key, and
    // deletes the subkey named after it. Where Windows refuses to delete a key that has subkeys
    // (the NT family), that key stays.
    void DeleteKey(const BoundString& key_path);
    // Opens (creating) the key path before the last backslash, which stays the open key, and
    // deletes the value named after it (an empty name: the default value).
    void DeleteValue(const BoundString& value_path);

private:
    // Opens the path (already without its first character) with write access, the root itself
    // for an empty path.
    OwnedKey OpenForWrite(const BoundString& path) const;
    void OpenByWalk(const BoundString& path);

    // The run log's line for a write to the key opened last: its full name, the value and data.
    void NoteWrite(const BoundString& value_name, const char* data, bool quoted, LONG status);
    void NoteDelete(const char* what, const BoundString& path, LONG status);

    // The observer's word on a change of value `name` of the open key: ERROR_SUCCESS, or the error
    // the change then fails with.
    LONG ValueChangeAllowed(const BoundString& name) const;

    HKEY root_;
    OwnedKey key_;
    EventLog* log_ = nullptr;
    RegistryChangeObserver* observer_ = nullptr;
    BoundString openPath_;
    LONG openStatus_ = ERROR_SUCCESS;
};

}  // namespace tarv
