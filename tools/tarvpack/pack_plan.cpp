#include "pack_plan.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <system_error>

#include "file_info.h"
#include "project/folder_variable_names.h"
#include "project/project_ids.h"
#include "project/setup_temp_files.h"
#include "text/code_page.h"
#include "text/decimal.h"
#include "text/registry_script.h"
#include "text_convert.h"
#include "text_helpers.h"

namespace tarvpack {
namespace {

namespace fs = std::filesystem;

// The limit itself is accepted: a file of 2147483647 bytes passes and one of 2147483648 is
// refused.
constexpr uint64_t kMaxFileSize = 2147483647;

// For the ASCII markers of a language file.
std::string ReadHead(const fs::path& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string head(count, '\0');
    in.read(&head[0], static_cast<std::streamsize>(count));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// unique_ptr does not call its deleter for a null pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// A path holds wide characters on Windows, hence the wide open there. The handle is null when the
// file cannot be opened.
FileHandle OpenForReading(const fs::path& path) {
#ifdef _WIN32
    return FileHandle(_wfopen(path.c_str(), L"rb"));
#else
    return FileHandle(std::fopen(path.c_str(), "rb"));
#endif
}

const char* RootName(tarv::RegistryRoot root) {
    switch (root) {
    case tarv::RegistryRoot::kClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case tarv::RegistryRoot::kCurrentUser:
        return "HKEY_CURRENT_USER";
    case tarv::RegistryRoot::kLocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case tarv::RegistryRoot::kUsers:
        return "HKEY_USERS";
    case tarv::RegistryRoot::kCurrentConfig:
        return "HKEY_CURRENT_CONFIG";
    }
    return "HKEY_LOCAL_MACHINE";
}

// Records what the setup's import of a registry script writes: every key line, and every value
// line below a key line; what the import passes over is not recorded. Texts the project cannot
// hold (not of its code page, or with "<", CR or LF) are left out with the values of their key.
class ScriptRecorder : public tarv::RegistryScriptTarget {
public:
    // Records are appended straight to the caller's vector, which must outlive the recorder.
    ScriptRecorder(ProjectCodePage codePage, std::vector<RegistryRecord>& records)
        : codePage_(codePage), records_(records) {}

    // Sets up current_ as the pattern that SetString copies for the values that follow. For the
    // current user root and the path Software\X it holds "HKEY_CURRENT_USER" and "\Software\X". It
    // is replaced even when the key is refused, so values can never be filed under the key before.
    bool OpenKey(tarv::RegistryRoot root, const tarv::BoundString& keyPath) override {
        current_ = RegistryRecord();
        current_.root = RootName(root);
        current_.subKey = "\\" + keyPath.Bytes();
        current_.keyOnly = true;
        keyHeld_ = Holdable(keyPath.Bytes());
        if (keyHeld_) {
            records_.push_back(current_);
        } else {
            Refused("key \"" + codePage_.Display(keyPath.Bytes()) + "\"");
        }
        // The values below every key line are recorded: a value that the import could not write
        // costs the uninstaller nothing, one left out would stay behind.
        return true;
    }
    // Nothing is pending here: OpenKey and SetString store their records at once.
    void CloseKey() override {}
    void SetString(const tarv::BoundString& name, const tarv::BoundString& data) override {
        // A value under a refused key is refused too, and counted by itself: one refused key with
        // two values makes three refusals.
        if (!keyHeld_ || !Holdable(name.Bytes()) || !Holdable(data.Bytes())) {
            Refused("value \"" + codePage_.Display(name.Bytes()) + "\"");
        } else {
            RegistryRecord value = current_;
            value.name = name.Bytes();
            value.value = data.Bytes();
            value.keyOnly = false;
            records_.push_back(std::move(value));
        }
    }

    int RefusedCount() const { return refused_; }
    const std::string& FirstRefused() const { return firstRefused_; }

private:
    bool Holdable(const std::string& text) const {
        return codePage_.IsText(text) && text.find_first_of("<\r\n") == std::string::npos;
    }
    void Refused(const std::string& what) {
        // The count rises for each refusal, but the text of the first alone is kept, for the
        // warning that RegistryScripts gives.
        if (refused_++ == 0) firstRefused_ = what;
    }

    ProjectCodePage codePage_;
    std::vector<RegistryRecord>& records_;
    RegistryRecord current_;
    bool keyHeld_ = false;
    int refused_ = 0;
    std::string firstRefused_;
};

// Holds references to the description, plan and diagnostics, so it must not outlive them. One
// Planner has to serve the whole plan, because destinations_ is what finds two steps asking for
// the same destination.
class Planner {
public:
    Planner(const Description& d, PackPlan& plan, Diagnostics& diag) : d_(d), plan_(plan), diag_(diag) {}

    void Temp(const SourceRef& ref, const std::string& destination, const char* what);
    void Language(const std::vector<fs::path>& defaults);
    void Files();
    void Uninstaller(const PlanSources& sources);
    void RegistryScripts();

private:
    bool Add(const fs::path& source, const std::string& origin, const std::string& destination, char kind);
    void Walk(const fs::path& folder, const std::string& destination, const FileSpec& spec);
    bool StoredByExtension(const fs::path& file) const;
    std::string Origin(int line) const { return Where(d_.file, line); }
    bool UninstallAsked(const tarv::InstallProject* loaded) const;

    const Description& d_;
    PackPlan& plan_;
    Diagnostics& diag_;
    // Filled only by files that Add accepted, so a refused file does not block its destination for
    // a later one.
    std::map<std::string, std::pair<std::string, std::string>>
        destinations_;  // upper-cased -> (as given, origin)
};

// The one way into plan_.items. All checks come before the first change, so a refusal leaves the
// items, the folder list and destinations_ as they were.
bool Planner::Add(const fs::path& source, const std::string& origin, const std::string& destination,
                  char kind) {
    const ProjectCodePage codePage = d_.codePage;
    // Upper-cased because Windows ignores case: "[X]\a.txt" and "[X]\A.TXT" share one key and the
    // second is refused.
    const std::string key = codePage.Upper(destination);
    const auto seen = destinations_.find(key);
    if (seen != destinations_.end()) {
        // The earlier spelling is shown only when it differs, since the user could not otherwise
        // see why the two clash.
        const std::string& other = seen->second.first;
        diag_.Error(kExitInput, origin,
                    "destination " + Quoted(codePage.Display(destination)) + " is also given at " +
                        seen->second.second +
                        (other == destination
                             ? std::string()
                             : " as " + Quoted(codePage.Display(other)) + " (Windows ignores letter case)"));
        return false;
    }
    PackItem item;
    std::string why;
    SourceFileInfo info;
    if (!ExamineSourceFile(source, info, why)) {
        diag_.Error(kExitInput, origin, source.u8string() + ": " + why);
        return false;
    }
    if (info.size > kMaxFileSize) {
        diag_.Error(kExitInput, origin,
                    source.u8string() + ": larger than 2 GiB (2147483647 bytes), the most a setup can hold");
        return false;
    }
    destinations_.emplace(key, std::make_pair(destination, origin));
    item.source = source;
    item.origin = origin;
    item.destination = destination;
    item.kind = kind;
    item.size = info.size;
    item.time = info.time;
    // A counted file brings its folder along: "[Windows Directory]\A\b.exe" adds the chain for
    // "[Windows Directory]\A". With no backslash after the "]" the variable alone is the folder.
    // With no "]" at all, close + 1 wraps to 0 and the empty text adds nothing.
    if (IsCounted(kind)) {
        const std::size_t slash = codePage.ReverseFind(destination, '\\');
        const std::size_t close = codePage.Find(destination, ']');
        AddFolderChain(slash != std::string::npos && slash > close ? destination.substr(0, slash)
                                                                   : destination.substr(0, close + 1),
                       plan_.folders, codePage);
    }
    plan_.items.push_back(std::move(item));
    return true;
}

// Adds one optional file of the setup itself; a reference that was not given is no error. Only
// "picture" turns on the content check.
void Planner::Temp(const SourceRef& ref, const std::string& destination, const char* what) {
    if (!ref.Given()) return;
    const std::string origin = Origin(ref.line);
    // A missing picture passes this test on purpose of order: Add then reports it as missing, not
    // as a wrong format.
    if (std::string(what) == "picture" && fs::is_regular_file(ref.path) && ReadHead(ref.path, 2) != "BM") {
        diag_.Error(kExitInput, origin,
                    ref.path.u8string() + ": not a BMP picture (it does not begin with \"BM\")");
        return;
    }
    Add(ref.path, origin, destination, 'K');
}

void Planner::Language(const std::vector<fs::path>& defaults) {
    fs::path path = d_.languageFile.path;
    std::string origin = Origin(d_.languageFile.line);
    if (!d_.languageFile.Given()) {
        path.clear();
        for (const fs::path& candidate : defaults) {
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec)) {
                path = candidate;
                break;
            }
        }
        // A default file has no line in the description, so messages about it name the description
        // file alone.
        origin = d_.file;
        if (path.empty()) {
            diag_.Error(
                kExitInput, d_.file,
                "no language file: the default lang/default.lng was not found; give LanguageFile in [Setup]");
            return;
        }
    }
    // The marker must start the file or follow a line feed, in any letter case, within the first
    // 1048576 bytes. A path that is no regular file skips the test and is reported by Add.
    if (fs::is_regular_file(path)) {
        const std::string text = AsciiUpper(ReadHead(path, 1 << 20));
        if (text.compare(0, 10, "[LANGUAGE=") != 0 && text.find("\n[LANGUAGE=") == std::string::npos) {
            diag_.Error(kExitInput, origin,
                        path.u8string() + ": not a language file (no [Language=...] section)");
            return;
        }
    }
    Add(path, origin, kLanguageDestination, 'K');
}

// "Data.ZIP" is looked up as "zip", so the list must hold lower-case extensions without the dot.
// For "a.tar.gz" only "gz" counts, and a name such as ".profile" has no extension.
bool Planner::StoredByExtension(const fs::path& file) const {
    std::string ext = AsciiLower(file.extension().u8string());
    if (ext.empty()) return false;
    ext = ext.substr(1);
    return std::find(d_.storeExtensions.begin(), d_.storeExtensions.end(), ext) != d_.storeExtensions.end();
}

// Adds the files of one folder first, then descends into its subfolders, with `destination`
// growing by one name at each level. Every message carries the line of the [Files] entry that
// started the walk.
void Planner::Walk(const fs::path& folder, const std::string& destination, const FileSpec& spec) {
    const std::string origin = Origin(spec.line);
    std::error_code ec;
    std::vector<fs::directory_entry> files, folders;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        // Following such links could lead the recursion back into a folder it is already in. A
        // link to a file is packed like a file.
        if (entry.is_symlink(ec) && entry.is_directory(ec)) {
            diag_.Warning(origin, entry.path().u8string() + ": link to a folder, not followed");
        } else if (entry.is_directory(ec)) {
            folders.push_back(entry);
        } else {
            files.push_back(entry);
        }
    }
    // Both a failed opening and a failed step end the loop with ec set. The names gathered so far
    // are dropped, so a half-listed folder is not packed.
    if (ec) {
        diag_.Error(kExitInput, origin, folder.u8string() + ": cannot list the folder: " + ec.message());
        return;
    }
    // Directory order depends on the file system; sorting makes the plan repeatable. The
    // comparison is by UTF-8 bytes, so "B.txt" comes before "a.txt".
    const auto byName = [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().u8string() < b.path().filename().u8string();
    };
    std::sort(files.begin(), files.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);
    // Other folders enter the list through the files below them, so an empty one must be added
    // here. A folder holding nothing but skipped links counts as empty.
    if (files.empty() && folders.empty()) AddFolderChain(destination, plan_.folders, d_.codePage);
    // Builds the destination of one entry, or reports why it cannot. A refused file is left out
    // alone, while a refused folder takes everything below it along.
    const auto destinationOf = [&](const fs::directory_entry& entry, std::string& path) {
        const std::string name = entry.path().filename().u8string();
        // Tested on the UTF-8 name, where these bytes can only be the characters themselves; in a
        // double-byte code page a backslash byte can be the second half of a character.
        if (name.find_first_of(",\\:<") != std::string::npos) {
            diag_.Error(
                kExitInput, origin,
                entry.path().u8string() + ": a name with \",\", \"\\\", \":\" or \"<\" cannot be installed");
            return false;
        }
        std::string converted;
        if (!d_.codePage.FromUtf8(name, converted)) {
            diag_.Error(kExitInput, origin,
                        entry.path().u8string() + ": the name has characters that " + d_.codePage.Name() +
                            " does not have");
            return false;
        }
        path = destination + "\\" + converted;
        return true;
    };
    for (const fs::directory_entry& entry : files) {
        std::string path;
        // Kind N comes from the entry itself or from the extension: with "zip" in the list, an
        // entry of kind A gives N for a.zip and A for a.txt.
        if (destinationOf(entry, path))
            Add(entry.path(), origin, path, spec.kind == 'N' || StoredByExtension(entry.path()) ? 'N' : 'A');
    }
    for (const fs::directory_entry& entry : folders) {
        std::string path;
        if (destinationOf(entry, path)) Walk(entry.path(), path, spec);
    }
}

void Planner::Files() {
    // [Files] in its own order: its lines and its empty folders interleave by line number.
    std::size_t nextEmpty = 0;
    const auto emptyFoldersBefore = [&](int line) {
        while (nextEmpty < d_.emptyFolders.size() && d_.emptyFolders[nextEmpty].line < line)
            AddFolderChain(d_.emptyFolders[nextEmpty++].text, plan_.folders, d_.codePage);
    };
    for (const FileSpec& spec : d_.files) {
        emptyFoldersBefore(spec.line);
        if (!spec.isFolder) {
            // A file named by itself keeps the kind of its entry; the extension list is applied
            // only to files found by Walk.
            Add(spec.source.path, Origin(spec.line), spec.destination, spec.kind);
            continue;
        }
        std::error_code ec;
        if (!fs::is_directory(spec.source.path, ec)) {
            diag_.Error(kExitInput, Origin(spec.line), spec.source.path.u8string() + ": no such folder");
            continue;
        }
        Walk(spec.source.path, spec.destination, spec);
    }
    // The bound, 1073741824, lies beyond any real line number, so the folders after the last file
    // entry are added too.
    emptyFoldersBefore(1 << 30);
}

// Without a loaded project the description's two options decide; with one, its two stored fields
// do, and either being nonzero is enough.
bool Planner::UninstallAsked(const tarv::InstallProject* loaded) const {
    if (loaded == nullptr) return d_.uninstallListEntry || d_.uninstallShortcut;
    // Read as the setup reads them.
    const auto flag = [&](tarv::FieldCode field) {
        return tarv::ReadDecimal(
                   loaded->GetFieldValue(tarv::TaskIdOfIndex(tarv::TaskIndex::kUninstallOptions),
                                         tarv::SubTaskType::kGetValue, field)) != 0;
    };
    return flag(tarv::FieldCode::kCreateUnInstall1) || flag(tarv::FieldCode::kCreateUnInstall2);
}

// Tries the description's own uninstaller, then the one beside the stub. Finding none gives a
// warning, not an error, so the plan can still succeed.
void Planner::Uninstaller(const PlanSources& sources) {
    if (d_.uninstaller.Given()) {
        Add(d_.uninstaller.path, Origin(d_.uninstaller.line), kUninstallerDestination, 'U');
        return;
    }
    if (d_.noUninstaller || !UninstallAsked(sources.loaded)) return;
    // Messages point at the line that asked for uninstall support: the project line in project
    // mode, else the uninstall line, else the setup line when that is 0.
    const int line = sources.loaded != nullptr ? d_.project.line
                     : d_.uninstallLine > 0    ? d_.uninstallLine
                                               : d_.setupLine;
    const std::string origin = Origin(line);
    const fs::path folder = sources.stub.parent_path();
    const fs::path beside = folder / kUninstallerFileName;
    std::error_code ec;
    // With an empty stub path, `beside` would be a bare file name and would match a file in the
    // current folder.
    if (!sources.stub.empty() && fs::is_regular_file(beside, ec)) {
        Add(beside, origin, kUninstallerDestination, 'U');
        return;
    }
    // If the absolute path cannot be formed, the message falls back to the folder as given.
    const fs::path shown = fs::absolute(folder, ec);
    diag_.Warning(origin, std::string("no uninstaller to pack: ") + kUninstallerFileName +
                              " is not beside the stub (in " + (ec ? folder : shown).u8string() +
                              "); put it there, or give Uninstaller = PATH in [Setup], or Uninstaller = "
                              "none to leave it out (the setup then relies on an uninstaller already "
                              "installed)");
}

// Must run after the steps that add items. An unreadable script is an error and the next one is
// still read.
void Planner::RegistryScripts() {
    // The script is read as the setup reads it, in the project's code page.
    const tarv::CodePageScope scope(d_.codePage.Id());
    for (const PackItem& item : plan_.items) {
        if (item.kind != 'R') continue;
        FileHandle file = OpenForReading(item.source);
        if (!file) {
            diag_.Error(kExitInput, item.origin, item.source.u8string() + ": cannot be read");
            continue;
        }
        // A new recorder for each script keeps the count and the first refusal apart from those of
        // other files.
        ScriptRecorder recorder(d_.codePage, plan_.registryRecords);
        tarv::RunRegistryScript(file.get(), recorder);
        // Refused lines do not fail the plan; the script is still packed, and the records made
        // from its other lines stay.
        if (recorder.RefusedCount() > 0)
            diag_.Warning(
                item.origin,
                item.source.u8string() + ": " + std::to_string(recorder.RefusedCount()) +
                    " line(s) not recorded for the uninstaller (the first: " + recorder.FirstRefused() +
                    "): not " + d_.codePage.Name() + " text, or holding \"<\" or a CR");
    }
}

}  // namespace

namespace {

// A temp file of the setup's own, in the folder where the setup looks for it.
std::string InTempFileDir(const char* name) {
    return std::string(tarv::FolderVariableText(tarv::FolderVariable::kTempFileDir)) + name;
}

}  // namespace

const std::string kLanguageDestination = InTempFileDir(tarv::kLanguageTempFile);
const char* const kUninstallerFileName = "Tarv-UnInstall.exe";
const std::string kUninstallerDestination =
    std::string(tarv::FolderVariableText(tarv::FolderVariable::kWindowsDirectory)) + "\\" +
    kUninstallerFileName;
std::string SplashDestination() { return InTempFileDir(tarv::kAdPictureTempFile); }
std::string BannerDestination() { return InTempFileDir(tarv::kTopFramePictureTempFile); }
std::string WelcomeDestination() { return InTempFileDir(tarv::kWelcomePictureTempFile); }
std::string LicenceDestination(bool mht) {
    return InTempFileDir(mht ? tarv::kLicenceMhtTempFile : tarv::kLicenceHtmTempFile);
}
std::string ReadmeDestination(bool mht) {
    return InTempFileDir(mht ? tarv::kReadmeMhtTempFile : tarv::kReadmeHtmTempFile);
}
std::string PreInstallDestination() { return InTempFileDir(tarv::kProvideForInstallTempFile); }

void AddFolderChain(const std::string& folder, std::vector<std::string>& folders, ProjectCodePage codePage) {
    const std::size_t close = codePage.Find(folder, ']');
    if (close == std::string::npos) return;
    const std::string variable = folder.substr(0, close + 1);
    const bool absolute = variable == tarv::FolderVariableText(tarv::FolderVariable::kAbsoluteDirectory);
    std::string rest = folder.substr(close + 1);
    if (!absolute && !rest.empty()) rest = rest.substr(1);  // the backslash after the variable
    std::vector<std::string> chain;
    if (!absolute) chain.push_back(variable);
    std::string path = variable;
    for (std::size_t start = 0, index = 0; !rest.empty() && start <= rest.size(); ++index) {
        std::size_t slash = codePage.Find(rest, '\\', start);
        if (slash == std::string::npos) slash = rest.size();
        const std::string part = rest.substr(start, slash - start);
        path += (absolute && index == 0 ? "" : "\\") + part;
        start = slash + 1;
        // An absolute path's drive (D:) exists or not; it is not a folder to create.
        if (absolute && index == 0 && part.size() == 2 && part[1] == ':') continue;
        chain.push_back(path);
    }
    for (const std::string& f : chain) {
        const std::string key = codePage.Upper(f);
        const bool known = std::any_of(folders.begin(), folders.end(),
                                       [&](const std::string& g) { return codePage.Upper(g) == key; });
        if (!known) folders.push_back(f);
    }
}

bool MakePackPlan(const Description& d, const PlanSources& sources, PackPlan& plan, Diagnostics& diag) {
    // Comparing with this count makes the result depend on errors found here, not on those already
    // in `diag`.
    const int before = diag.ErrorCount();
    Planner planner(d, plan, diag);
    // Each step runs whatever the earlier ones reported. When two steps claim one destination, the
    // earlier one keeps it and the later one gets the error.
    planner.Language(sources.defaultLanguageFiles);
    planner.Temp(d.splash, SplashDestination(), "picture");
    planner.Temp(d.banner, BannerDestination(), "picture");
    planner.Temp(d.welcome, WelcomeDestination(), "picture");
    planner.Temp(d.licence, LicenceDestination(d.licenceIsMht), "document");
    planner.Temp(d.readme, ReadmeDestination(d.readmeIsMht), "document");
    planner.Temp(d.preInstall, PreInstallDestination(), "program");
    planner.Files();
    planner.Uninstaller(sources);
    planner.RegistryScripts();
    return diag.ErrorCount() == before;
}

}  // namespace tarvpack
