#include "uninstall/uninstall_context.h"

#include <windows.h>

#include <shlobj.h>

#include <string>

#include "paths/folder_variables.h"
#include "payload/file_entry.h"
#include "program/command_line.h"
#include "project/project_ids.h"
#include "sys/registry_key.h"
#include "text/sha256.h"
#include "uninstall/removal_rules.h"

namespace tarv {

namespace {

// The install folder is passed empty, so this suits only variables that do not depend on it;
// `ClaimsOfLog` passes a product's folder instead.
BoundString Variable(FolderVariable variable, const char* tail = "") {
    return ExpandFolderVariable(FolderVariableName(variable) + tail, BoundString());
}

// The names of the subkeys of a key.
std::vector<BoundString> SubKeys(HKEY root, const BoundString& path) {
    const OwnedKey key = OpenExistingKey(root, path);
    return key ? SubKeyNames(key.Get()) : std::vector<BoundString>();
}

// The named values of a key with their text.
std::vector<std::pair<BoundString, BoundString>> StringValues(HKEY root, const BoundString& path) {
    std::vector<std::pair<BoundString, BoundString>> values;
    const OwnedKey key = OpenExistingKey(root, path);
    if (!key) return values;
    for (const BoundString& name : ValueNames(key.Get())) values.emplace_back(name, ReadStringValue(key.Get(), name));
    return values;
}

BoundString ValueOf(const BoundString& path, const char* name, bool* exists = nullptr) {
    const OwnedKey key = OpenExistingKey(HKEY_LOCAL_MACHINE, path);
    if (!key) {
        if (exists) *exists = false;
        return BoundString();
    }
    if (exists) *exists = HasValue(key.Get(), name);
    return ReadStringValue(key.Get(), name);
}

// Digits of either case pass and an empty name does not: "409" is accepted, "german" fails at its
// first letter.
bool IsHexName(const BoundString& name) {
    const std::string& bytes = name.Bytes();
    if (bytes.empty()) return false;
    for (char c : bytes) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The language section files the setups left: "<hexadecimal code>.ini".
std::vector<BoundString> LanguageFiles(const BoundString& folder) {
    std::vector<BoundString> files;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*.ini").CStr(), &found);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        const BoundString name(found.cFileName);
        // In a do-while loop, `continue` goes to the condition, so the next file is still fetched.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const int dot = name.ReverseFind('.');
        // Positions count from 1 and 0 means not found. In "409.ini" the dot is at 4, so `Left(3)`
        // is "409" and `Mid(4)` is ".ini". The extension is compared again because the search
        // pattern can also match longer extensions through a file's short name.
        if (dot > 1 && IsHexName(name.Left(dot - 1)) && name.Mid(dot).Upper() == ".INI")
            files.push_back(folder + "\\" + name);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return files;
}

// The files another product's log installs into the fonts folder, and the registry values its
// project writes.
void ClaimsOfLog(const BoundString& logPath, const BoundString& fontsFolder, PlanContext* c) {
    const UninstallLog other = ReadUninstallLog(logPath);
    // An unreadable log adds no claims, but the caller has already marked the shared files as in
    // use.
    if (other.state != LogState::kReadable) return;
    // The other product's paths are expanded against its own folder, not the one being removed.
    const BoundString folder = ParentFolder(logPath);
    BoundStringList lines;
    other.project.GetFieldValues(TaskIdOfIndex(TaskIndex::kExtractFiles), SubTaskType::kFileList,
                                 FieldCode::kFile, lines);
    for (const BoundString& line : lines) {
        FileEntry entry;
        ParseFileListLine(entry, line,
                          [&folder](const BoundString& path) { return ExpandFolderVariable(path, folder); });
        if (IsSameFolder(ParentFolder(entry.destination), fontsFolder))
            c->fontsOfOthers.push_back(entry.destination);
    }
    for (RegistryValueRef& value : RegistryValuesOf(other.project))
        c->valuesOfOthers.push_back(std::move(value));
}

}  // namespace

void FindRegistration(const UninstallLog& log, const BoundString& installFolder, PlanContext* c) {
    // The product's name and version as the registration's key names give them: the log's texts
    // could be split otherwise ("Foo" + "Bar 2.0" makes the same title as "Foo Bar" + "2.0").
    // Among the registrations of the log's title, the one that recorded this log's digest; a
    // changed log has none, and then only the one whose Path is this folder and whose Version
    // is its own, when there is exactly one.
    const std::string digest = Sha256Hex(log.bytes);
    std::vector<std::pair<BoundString, BoundString>> here;
    for (const BoundString& name : SubKeys(HKEY_LOCAL_MACHINE, kProductKey)) {
        const BoundString nameKey = BoundString(kProductKey) + "\\" + name;
        for (const BoundString& version : SubKeys(HKEY_LOCAL_MACHINE, nameKey)) {
            if (!((name + " " + version).Upper() == log.title.Upper())) continue;
            const BoundString versionKey = nameKey + "\\" + version;
            const BoundString recorded = ValueOf(versionKey, kLogDigestValue);
            if (!recorded.IsEmpty() && recorded.Bytes() == digest) {
                c->nameKey = nameKey;
                c->versionKey = versionKey;
                c->trusted = true;
                return;
            }
            const BoundString path = ValueOf(nameKey, kPathValue);
            if (!path.IsEmpty() && IsSameFolder(CanonicalPath(path), installFolder) &&
                ValueOf(nameKey, kVersionValue).Upper() == version.Upper())
                here.emplace_back(nameKey, versionKey);
        }
    }
    c->trusted = false;
    if (here.size() == 1) {
        c->nameKey = here[0].first;
        c->versionKey = here[0].second;
    }
}

std::vector<BoundString> ProtectedFolders() {
    // The variables and the shell folders overlap, so a folder can appear twice, and one that the
    // system does not know can appear as an empty string. Whoever uses the list must cope with
    // both.
    std::vector<BoundString> folders = {
        Variable(FolderVariable::kWindowsDirectory), Variable(FolderVariable::kSystemDirectory),
        Variable(FolderVariable::kProgramFiles),     Variable(FolderVariable::kStartMenu),
        Variable(FolderVariable::kStartup),          Variable(FolderVariable::kDesktopDirectory),
        Variable(FolderVariable::kTempFileDir),
    };
    const int kShellFolders[] = {
        CSIDL_PROGRAM_FILES,
        CSIDL_PROGRAM_FILESX86,
        CSIDL_PROGRAM_FILES_COMMON,
        CSIDL_PROFILE,
        CSIDL_COMMON_PROGRAMS,
        CSIDL_COMMON_STARTMENU,
        CSIDL_PROGRAMS,
        CSIDL_STARTMENU,
        CSIDL_STARTUP,
        CSIDL_COMMON_STARTUP,
        CSIDL_DESKTOPDIRECTORY,
        CSIDL_COMMON_DESKTOPDIRECTORY,
        CSIDL_APPDATA,
        CSIDL_COMMON_APPDATA,
        CSIDL_LOCAL_APPDATA,
        CSIDL_PERSONAL,
        CSIDL_FONTS,
        CSIDL_WINDOWS,
        CSIDL_SYSTEM,
    };
    for (int csidl : kShellFolders) folders.push_back(SpecialFolder(csidl));
    // The folder that holds the profiles: every user's profile is in it.
    const BoundString profile = SpecialFolder(CSIDL_PROFILE);
    // With a profile of "C:\Users\me" this adds "C:\Users".
    if (!profile.IsEmpty()) folders.push_back(ParentFolder(profile));
    // The install folder comes from a canonical log path, so these need the same form for the two
    // to compare as equal.
    for (BoundString& folder : folders) folder = CanonicalPath(folder);
    return folders;
}

BoundString LanguageFolder() { return Variable(FolderVariable::kSystemDirectory, "\\TarvInstall"); }

BoundString CanonicalPath(const BoundString& path) {
    if (path.IsEmpty()) return path;
    char full[MAX_PATH * 2] = {};
    // On success the call returns the length without the terminator, and for a buffer that is too
    // small the size it needs. One test against the 520 bytes therefore covers both: a result of
    // 600 leaves the path as it was given.
    DWORD n = GetFullPathNameA(path.CStr(), sizeof full, full, nullptr);
    BoundString result = n > 0 && n < sizeof full ? BoundString(full) : path;
    // Looked up at run time: Windows 95 and NT 4 lack it, and have no long names to find either.
    using GetLongPathNameAFn = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
    const auto get_long_path = reinterpret_cast<GetLongPathNameAFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetLongPathNameA")));
    char longer[MAX_PATH * 2] = {};
    // Returns 0 for a path that does not exist; the full path from the first step then stands.
    n = get_long_path ? get_long_path(result.CStr(), longer, sizeof longer) : 0;
    if (n > 0 && n < sizeof longer) result = BoundString(longer);
    return result;
}

BoundString LogOfUninstallString(const BoundString& uninstallString, const BoundString& uninstallerPath) {
    // The tail is the end of the string, so taking off its length leaves the program part with its
    // quotes and blanks.
    const BoundString tail = CommandLineTail(uninstallString, uninstallerPath);
    // The line must start the shared uninstaller itself, quoted or not.
    const BoundString program = uninstallString.Left(uninstallString.Length() - tail.Length());
    BoundString bare = program;
    // The test for emptiness comes first because `back()` must not be called on an empty string.
    while (!bare.IsEmpty() && (bare.Bytes().back() == ' ' || bare.Bytes().back() == '\t'))
        bare = bare.Left(bare.Length() - 1);
    // `At` counts from 0 but `Mid` from 1. A quoted "C:\WINDOWS\Tarv-UnInstall.exe" has 31
    // characters, and `Mid(2, 29)` takes what is between the quotes.
    if (bare.Length() >= 2 && bare.At(0) == '"' && bare.At(bare.Length() - 1) == '"')
        bare = bare.Mid(2, bare.Length() - 2);
    if (!IsSameFolder(bare, uninstallerPath)) return BoundString();
    // The uninstaller's own parser reads the tail, so options ahead of the log are understood as
    // they would be in a real run. A line it rejects names no log.
    const CommandLineOptions options = ParseCommandLine(tail, ProgramKind::kUninstaller);
    return options.Ok() ? options.target : BoundString();
}

std::vector<BoundString> EntriesNamingLog(const BoundString& logPath, const BoundString& uninstallerPath) {
    std::vector<BoundString> entries;
    for (const BoundString& name : SubKeys(HKEY_LOCAL_MACHINE, kUninstallListKey)) {
        const BoundString command = ValueOf(BoundString(kUninstallListKey) + "\\" + name, kUninstallStringValue);
        const BoundString log = LogOfUninstallString(command, uninstallerPath);
        if (!log.IsEmpty() && IsSameFolder(CanonicalPath(log), logPath)) entries.push_back(name);
    }
    return entries;
}

PlanContext ReadPlanContext(const UninstallLog& log, const BoundString& installFolder,
                            std::vector<BoundString> protectedFolders, const BoundString& notOther) {
    PlanContext c;
    c.installFolder = installFolder;
    c.windowsFolder = Variable(FolderVariable::kWindowsDirectory);
    c.systemFolder = Variable(FolderVariable::kSystemDirectory);
    c.fontsFolder = SpecialFolder(CSIDL_FONTS);
    if (c.fontsFolder.IsEmpty()) c.fontsFolder = c.windowsFolder + "\\Fonts";
    c.commonPrograms = Variable(FolderVariable::kStartMenu);
    c.userPrograms = SpecialFolder(CSIDL_PROGRAMS);
    c.desktop = Variable(FolderVariable::kDesktopDirectory);
    c.startup = Variable(FolderVariable::kStartup);
    c.uninstallerPath = Variable(FolderVariable::kWindowsDirectory, "\\Tarv-UnInstall.exe");
    c.protectedFolders = std::move(protectedFolders);

    FindRegistration(log, installFolder, &c);
    if (!c.versionKey.IsEmpty()) {
        c.programGroup = ValueOf(c.versionKey, kProgramFolderValue);
        c.uninstallLink = ValueOf(c.versionKey, kUninstallLinkValue);
        c.componentDigests = StringValues(HKEY_LOCAL_MACHINE, c.versionKey + "\\RegisteredComponents");
    }

    // The product installed again elsewhere later: its Path and version key are that
    // installation's, as long as it is still there.
    const BoundString path = c.nameKey.IsEmpty() ? BoundString() : ValueOf(c.nameKey, kPathValue);
    if (!path.IsEmpty() && !IsSameFolder(CanonicalPath(path), installFolder)) {
        const BoundString otherLog = path + (path.ReverseFind('\\') == path.Length() ? "" : "\\") +
                                     "TarvInstall " + log.title + ".xml";
        c.productKeyIsAnothers = GetFileAttributesA(otherLog.CStr()) != INVALID_FILE_ATTRIBUTES;
    }

    for (const BoundString& entry : EntriesNamingLog(log.path, c.uninstallerPath)) {
        if (entry.Upper() == log.title.Upper()) c.entryKey = BoundString(kUninstallListKey) + "\\" + entry;
    }

    // Other products that use the shared uninstaller: an Uninstall entry that runs it on another
    // log, or an uninstall shortcut that another product's key records.
    for (const BoundString& name : SubKeys(HKEY_LOCAL_MACHINE, kUninstallListKey)) {
        const BoundString command = ValueOf(BoundString(kUninstallListKey) + "\\" + name, kUninstallStringValue);
        const BoundString other = LogOfUninstallString(command, c.uninstallerPath);
        if (other.IsEmpty() || IsSameFolder(CanonicalPath(other), log.path)) continue;
        c.sharedFilesInUse = true;
        if (!notOther.IsEmpty() && IsSameFolder(CanonicalPath(other), notOther)) continue;
        ClaimsOfLog(CanonicalPath(other), c.fontsFolder, &c);
    }
    for (const BoundString& name : SubKeys(HKEY_LOCAL_MACHINE, kProductKey)) {
        const BoundString nameKey = BoundString(kProductKey) + "\\" + name;
        for (const BoundString& version : SubKeys(HKEY_LOCAL_MACHINE, nameKey)) {
            const BoundString versionKey = nameKey + "\\" + version;
            if (versionKey.Upper() == c.versionKey.Upper()) continue;
            if (!ValueOf(versionKey, kUninstallLinkValue).IsEmpty()) c.sharedFilesInUse = true;
        }
    }
    c.languageFolder = LanguageFolder();
    c.languageFiles = LanguageFiles(c.languageFolder);
    return c;
}

}  // namespace tarv
