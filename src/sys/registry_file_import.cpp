#include "sys/registry_file_import.h"

#include <windows.h>

#include <utility>

#include "payload/stdio_file.h"
#include "sys/registry_key.h"
#include "text/registry_script.h"

namespace tarv {
namespace {

HKEY RootHandle(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::kClassesRoot:
        return HKEY_CLASSES_ROOT;
    case RegistryRoot::kCurrentUser:
        return HKEY_CURRENT_USER;
    case RegistryRoot::kLocalMachine:
        return HKEY_LOCAL_MACHINE;
    case RegistryRoot::kUsers:
        return HKEY_USERS;
    case RegistryRoot::kCurrentConfig:
        return HKEY_CURRENT_CONFIG;
    }
    return HKEY_LOCAL_MACHINE;
}

// Opens `path` under `root` with write access; an empty path opens the root itself.
OwnedKey OpenForWrite(HKEY root, const BoundString& path) { return OpenExistingKey(root, path, KEY_WRITE); }

class RegistryTarget : public RegistryScriptTarget {
public:
    explicit RegistryTarget(RegistryChangeObserver* observer) : observer_(observer) {}

    // Walks the levels from the first: each is opened with write access, or created under the
    // level before it when it cannot be opened. Only write access is asked for, also of keys that
    // exist, so that a script can write where full access would be refused.
    bool OpenKey(RegistryRoot root, const BoundString& keyPath) override {
        const HKEY rootKey = RootHandle(root);
        BoundString pathSoFar;
        OwnedKey level;
        for (const BoundString& name : RegistryKeyLevels(keyPath)) {
            const BoundString parentPath = pathSoFar;
            if (!pathSoFar.IsEmpty()) pathSoFar += "\\";
            pathSoFar += name;
            level = OpenForWrite(rootKey, pathSoFar);
            if (level) continue;
            OwnedKey parent = OpenForWrite(rootKey, parentPath);
            if (name.IsEmpty()) {
                // An empty level (a doubled backslash) names the key above it; creating it would
                // hand back that same handle a second time.
                level = std::move(parent);
                continue;
            }
            if (!parent || !Announced(rootKey, pathSoFar) ||
                RegCreateKeyA(parent.Get(), name.CStr(), level.Receive()) != ERROR_SUCCESS)
                level.Reset();
        }
        current_ = std::move(level);
        currentRoot_ = rootKey;
        currentPath_ = pathSoFar;
        return static_cast<bool>(current_);
    }

    void CloseKey() override { current_.Reset(); }

    void SetString(const BoundString& name, const BoundString& data) override {
        if (!current_) return;
        if (observer_ != nullptr && !observer_->BeforeValueChange(currentRoot_, currentPath_, name)) return;
        RegSetValueExA(current_.Get(), name.CStr(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.CStr()),
                       static_cast<DWORD>(data.Length() + 1));
    }

private:
    // A key about to be created that is not there yet is announced first.
    bool Announced(HKEY root, const BoundString& path) const {
        if (observer_ == nullptr) return true;
        LONG status = ERROR_SUCCESS;
        OpenExistingKey(root, path, KEY_QUERY_VALUE, &status);
        if (status != ERROR_FILE_NOT_FOUND) return true;
        return observer_->BeforeKeyCreate(root, path);
    }

    RegistryChangeObserver* observer_;
    OwnedKey current_;
    HKEY currentRoot_ = nullptr;
    BoundString currentPath_;
};

}  // namespace

void ImportRegistryFile(const BoundString& path, RegistryChangeObserver* observer) {
    UniqueFile file = OpenFile(path.CStr(), "rb");
    if (!file) return;
    RegistryTarget target(observer);
    RunRegistryScript(file.get(), target);
}

}  // namespace tarv
