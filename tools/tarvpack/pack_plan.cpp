#include "pack_plan.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <system_error>

#include "file_info.h"
#include "text_convert.h"

namespace tarvpack {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxFileSize = 2147483647;

std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ReadHead(const fs::path& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string head(count, '\0');
    in.read(&head[0], static_cast<std::streamsize>(count));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

class Planner {
public:
    Planner(const Description& d, PackPlan& plan, Diagnostics& diag) : d_(d), plan_(plan), diag_(diag) {}

    void Temp(const SourceRef& ref, const std::string& destination, const char* what);
    void Language(const std::vector<fs::path>& defaults);
    void Files();
    void Uninstaller();

private:
    bool Add(const fs::path& source, const std::string& origin, const std::string& destination, char kind);
    void Walk(const fs::path& folder, const std::string& destination, const FileSpec& spec);
    bool StoredByExtension(const fs::path& file) const;
    std::string Origin(int line) const { return Where(d_.file, line); }

    const Description& d_;
    PackPlan& plan_;
    Diagnostics& diag_;
    std::map<std::string, std::pair<std::string, std::string>>
        destinations_;  // upper-cased -> (as given, origin)
};

bool Planner::Add(const fs::path& source, const std::string& origin, const std::string& destination,
                  char kind) {
    const std::string key = AsciiUpper(destination);
    const auto seen = destinations_.find(key);
    if (seen != destinations_.end()) {
        const std::string& other = seen->second.first;
        diag_.Error(kExitInput, origin,
                    "destination " + Quoted(DisplayGb2312(destination)) + " is also given at " +
                        seen->second.second +
                        (other == destination
                             ? std::string()
                             : " as " + Quoted(DisplayGb2312(other)) + " (Windows ignores letter case)"));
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
    if (IsCounted(kind)) {
        const std::size_t slash = destination.rfind('\\');
        const std::size_t close = destination.find(']');
        AddFolderChain(slash != std::string::npos && slash > close ? destination.substr(0, slash)
                                                                   : destination.substr(0, close + 1),
                       plan_.folders);
    }
    plan_.items.push_back(std::move(item));
    return true;
}

void Planner::Temp(const SourceRef& ref, const std::string& destination, const char* what) {
    if (!ref.Given()) return;
    const std::string origin = Origin(ref.line);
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
        origin = d_.file;
        if (path.empty()) {
            diag_.Error(
                kExitInput, d_.file,
                "no language file: the default lang/default.lng was not found; give LanguageFile in [Setup]");
            return;
        }
    }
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

bool Planner::StoredByExtension(const fs::path& file) const {
    std::string ext = AsciiLower(file.extension().u8string());
    if (ext.empty()) return false;
    ext = ext.substr(1);
    return std::find(d_.storeExtensions.begin(), d_.storeExtensions.end(), ext) != d_.storeExtensions.end();
}

void Planner::Walk(const fs::path& folder, const std::string& destination, const FileSpec& spec) {
    const std::string origin = Origin(spec.line);
    std::error_code ec;
    std::vector<fs::directory_entry> files, folders;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        if (entry.is_symlink(ec) && entry.is_directory(ec)) {
            diag_.Warning(origin, entry.path().u8string() + ": link to a folder, not followed");
        } else if (entry.is_directory(ec)) {
            folders.push_back(entry);
        } else {
            files.push_back(entry);
        }
    }
    if (ec) {
        diag_.Error(kExitInput, origin, folder.u8string() + ": cannot list the folder: " + ec.message());
        return;
    }
    const auto byName = [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().u8string() < b.path().filename().u8string();
    };
    std::sort(files.begin(), files.end(), byName);
    std::sort(folders.begin(), folders.end(), byName);
    if (files.empty() && folders.empty()) AddFolderChain(destination, plan_.folders);
    const auto target = [&](const fs::directory_entry& entry, std::string& gb) {
        const std::string name = entry.path().filename().u8string();
        if (name.find_first_of(",\\:<") != std::string::npos) {
            diag_.Error(
                kExitInput, origin,
                entry.path().u8string() + ": a name with \",\", \"\\\", \":\" or \"<\" cannot be installed");
            return false;
        }
        std::string gbName;
        if (!Utf8ToGb2312(name, gbName)) {
            diag_.Error(kExitInput, origin,
                        entry.path().u8string() + ": the name has characters that GB2312 does not have");
            return false;
        }
        gb = destination + "\\" + gbName;
        return true;
    };
    for (const fs::directory_entry& entry : files) {
        std::string gb;
        if (target(entry, gb))
            Add(entry.path(), origin, gb, spec.kind == 'N' || StoredByExtension(entry.path()) ? 'N' : 'A');
    }
    for (const fs::directory_entry& entry : folders) {
        std::string gb;
        if (target(entry, gb)) Walk(entry.path(), gb, spec);
    }
}

void Planner::Files() {
    // [Files] in its own order: its lines and its empty folders interleave by line number.
    std::size_t nextEmpty = 0;
    const auto emptyFoldersBefore = [&](int line) {
        while (nextEmpty < d_.emptyFolders.size() && d_.emptyFolders[nextEmpty].line < line)
            AddFolderChain(d_.emptyFolders[nextEmpty++].text, plan_.folders);
    };
    for (const FileSpec& spec : d_.files) {
        emptyFoldersBefore(spec.line);
        if (!spec.isFolder) {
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
    emptyFoldersBefore(1 << 30);
}

void Planner::Uninstaller() {
    if (d_.uninstaller.Given())
        Add(d_.uninstaller.path, Origin(d_.uninstaller.line), kUninstallerDestination, 'U');
}

}  // namespace

const char* const kLanguageDestination = "[TempFileDir]\\~TarvInstall-Language.ini";
const char* const kUninstallerDestination = "[Windows Directory]\\Tarv-UnInstall.exe";
std::string SplashDestination() { return "[TempFileDir]\\~TarvInstall-AdPicture.bmp"; }
std::string BannerDestination() { return "[TempFileDir]\\~TarvInstall-TopFramePicture.bmp"; }
std::string WelcomeDestination() { return "[TempFileDir]\\~TarvInstall-WelcomeWndPicture.bmp"; }
std::string LicenceDestination(bool mht) {
    return std::string("[TempFileDir]\\~TarvInstall-SoftDoc.") + (mht ? "MHT" : "HTM");
}
std::string ReadmeDestination(bool mht) {
    return std::string("[TempFileDir]\\~TarvInstall-SoftReadme.") + (mht ? "MHT" : "HTM");
}
std::string PreInstallDestination() { return "[TempFileDir]\\~TarvInstall-ProvideForInstall.exe"; }

void AddFolderChain(const std::string& folder, std::vector<std::string>& folders) {
    const std::size_t close = folder.find(']');
    if (close == std::string::npos) return;
    const std::string variable = folder.substr(0, close + 1);
    const bool absolute = variable == "[Absolute Directory]";
    std::string rest = folder.substr(close + 1);
    if (!absolute && !rest.empty()) rest = rest.substr(1);  // the backslash after the variable
    std::vector<std::string> chain;
    if (!absolute) chain.push_back(variable);
    std::string path = variable;
    for (std::size_t start = 0, index = 0; !rest.empty() && start <= rest.size(); ++index) {
        std::size_t slash = rest.find('\\', start);
        if (slash == std::string::npos) slash = rest.size();
        const std::string part = rest.substr(start, slash - start);
        path += (absolute && index == 0 ? "" : "\\") + part;
        start = slash + 1;
        // An absolute path's drive (D:) exists or not; it is not a folder to create.
        if (absolute && index == 0 && part.size() == 2 && part[1] == ':') continue;
        chain.push_back(path);
    }
    for (const std::string& f : chain) {
        const std::string key = AsciiUpper(f);
        const bool known = std::any_of(folders.begin(), folders.end(),
                                       [&](const std::string& g) { return AsciiUpper(g) == key; });
        if (!known) folders.push_back(f);
    }
}

bool MakePackPlan(const Description& d, const std::vector<fs::path>& defaultLanguageFiles, PackPlan& plan,
                  Diagnostics& diag) {
    const int before = diag.ErrorCount();
    Planner planner(d, plan, diag);
    planner.Language(defaultLanguageFiles);
    planner.Temp(d.splash, SplashDestination(), "picture");
    planner.Temp(d.banner, BannerDestination(), "picture");
    planner.Temp(d.welcome, WelcomeDestination(), "picture");
    planner.Temp(d.licence, LicenceDestination(d.licenceIsMht), "document");
    planner.Temp(d.readme, ReadmeDestination(d.readmeIsMht), "document");
    planner.Temp(d.preInstall, PreInstallDestination(), "program");
    planner.Files();
    planner.Uninstaller();
    return diag.ErrorCount() == before;
}

}  // namespace tarvpack
