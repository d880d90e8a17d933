#include "transaction/earlier_installation.h"

#include <windows.h>

#include "sys/registry_key.h"
#include "uninstall/removal_plan.h"
#include "uninstall/uninstall_context.h"

namespace tarv {
namespace {

// The value of a key below HKEY_LOCAL_MACHINE, read without creating anything.
BoundString MachineValue(const BoundString& key, const char* name) {
    const OwnedKey open = OpenExistingKey(HKEY_LOCAL_MACHINE, key, KEY_QUERY_VALUE);
    return open ? ReadStringValue(open.Get(), name) : BoundString();
}

bool MachineKeyExists(const BoundString& key) {
    return static_cast<bool>(OpenExistingKey(HKEY_LOCAL_MACHINE, key, KEY_QUERY_VALUE));
}

std::vector<std::pair<BoundString, BoundString>> MachineStrings(const BoundString& key) {
    std::vector<std::pair<BoundString, BoundString>> values;
    const OwnedKey open = OpenExistingKey(HKEY_LOCAL_MACHINE, key, KEY_QUERY_VALUE);
    if (!open) return values;
    for (const BoundString& name : ValueNames(open.Get())) values.emplace_back(name, ReadStringValue(open.Get(), name));
    return values;
}

}  // namespace

BoundString UninstallLogPathOf(const BoundString& folder, const BoundString& title) {
    const bool root = folder.ReverseFind('\\') == folder.Length();
    return folder + (root ? "" : "\\") + "TarvInstall " + title + ".xml";
}

EarlierInstallation DetectEarlierInstallation(const BoundString& projectName) {
    EarlierInstallation earlier;
    if (projectName.IsEmpty()) return earlier;
    const BoundString nameKey = BoundString(kProductKey) + "\\" + projectName;
    earlier.folder = MachineValue(nameKey, kPathValue);
    earlier.version = MachineValue(nameKey, kVersionValue);
    if (earlier.folder.IsEmpty() || earlier.version.IsEmpty()) return EarlierInstallation();
    earlier.found = true;
    earlier.name = projectName;
    earlier.title = projectName + " " + earlier.version;
    earlier.logPath = UninstallLogPathOf(earlier.folder, earlier.title);
    earlier.logExists = GetFileAttributesA(earlier.logPath.CStr()) != INVALID_FILE_ATTRIBUTES;
    const BoundString versionKey = nameKey + "\\" + earlier.version;
    earlier.logDigest = MachineValue(versionKey, kLogDigestValue);
    earlier.programFolder = MachineValue(versionKey, kProgramFolderValue);
    earlier.uninstallLink = MachineValue(versionKey, kUninstallLinkValue);
    earlier.components = MachineStrings(versionKey + "\\RegisteredComponents");
    if (MachineKeyExists(BoundString(kUninstallListKey) + "\\" + earlier.title)) earlier.entryName = earlier.title;
    return earlier;
}

std::vector<JournalRecord> EarlierRecords(const EarlierInstallation& earlier, const BoundString& logCopy) {
    std::vector<JournalRecord> records;
    if (!earlier.found) return records;
    JournalRecord record;
    record.kind = RecordKind::kEarlier;
    record.fields = {earlier.name,      earlier.version,       earlier.title,         earlier.folder,
                     earlier.logPath,   logCopy,               earlier.logDigest,     earlier.programFolder,
                     earlier.uninstallLink, earlier.entryName};
    records.push_back(record);
    for (const auto& component : earlier.components) {
        JournalRecord c;
        c.kind = RecordKind::kEarlierComponent;
        c.fields = {component.first, component.second};
        records.push_back(c);
    }
    return records;
}

EarlierInstallation EarlierFromRecords(const std::vector<JournalRecord>& records, BoundString* logCopy) {
    EarlierInstallation earlier;
    for (const JournalRecord& r : records) {
        if (r.kind == RecordKind::kEarlier) {
            earlier.found = true;
            earlier.name = r.Field(0);
            earlier.version = r.Field(1);
            earlier.title = r.Field(2);
            earlier.folder = r.Field(3);
            earlier.logPath = r.Field(4);
            if (logCopy != nullptr) *logCopy = r.Field(5);
            earlier.logExists = !r.Field(5).IsEmpty();
            earlier.logDigest = r.Field(6);
            earlier.programFolder = r.Field(7);
            earlier.uninstallLink = r.Field(8);
            earlier.entryName = r.Field(9);
        } else if (r.kind == RecordKind::kEarlierComponent && earlier.found) {
            earlier.components.emplace_back(r.Field(0), r.Field(1));
        }
    }
    return earlier;
}

}  // namespace tarv
