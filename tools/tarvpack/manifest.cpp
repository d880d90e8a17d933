#include "manifest.h"

#include <algorithm>
#include <fstream>
#include <ostream>
#include <random>
#include <system_error>
#include <vector>

#include "program/exit_codes.h"
#include "project/project_ids.h"
#include "set_reader.h"
#include "text/sha256.h"
#include "text_helpers.h"
#include "yaml_writer.h"

namespace tarvpack {
namespace {

namespace fs = std::filesystem;
using tarv::FieldCode;

// What winget makes of the setup's exit codes (docs/exit-codes.md, the setup's column). Every
// other non-zero code is a failure that only the product's support can explain.
struct ReturnResponse {
    int code;
    const char* response;
};
constexpr ReturnResponse kReturnResponses[] = {
    {tarv::kExitNoSetupData, "contactSupport"},
    {tarv::kExitTempFiles, "contactSupport"},
    {tarv::kExitPreInstallVeto, "contactSupport"},
    {tarv::kExitCancelled, "cancelledByUser"},
    {tarv::kExitFailed, "contactSupport"},
    {tarv::kExitAlreadyRunning, "installInProgress"},
    {tarv::kExitDamaged, "contactSupport"},
    {tarv::kExitBadOption, "invalidParameter"},
    {tarv::kExitInternalError, "contactSupport"},
    {tarv::kExitNewerInstalled, "downgrade"},
    {tarv::kExitDiskFull, "diskFull"},
    {tarv::kExitRestartNeeded, "rebootRequiredToFinish"},
};

bool IsIdentifierCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// "" when `text` is UTF-8 of `least` to `most` characters; else what is wrong, for messages.
std::string LengthProblem(const std::string& what, const std::string& text, std::size_t least,
                          std::size_t most) {
    if (!IsValidUtf8(text)) return what + " is not UTF-8 text";
    const std::size_t n = Utf8Length(text);
    if (n < least || n > most)
        return what + " must have " + std::to_string(least) + " to " + std::to_string(most) +
               " characters, not " + std::to_string(n);
    return std::string();
}

// The setup's settings as the manifests need them, in UTF-8.
struct Product {
    std::string name, version, publisher;
    std::string Title() const { return name + " " + version; }
};

// A file in the temp folder for the decoded project document, removed at the end.
class ScratchFile {
public:
    ScratchFile() {
        std::random_device random;
        std::error_code ec;
        path_ = fs::temp_directory_path(ec) / ("tarvpack-manifest-" + std::to_string(random()) + ".xml");
    }
    ~ScratchFile() {
        std::error_code ec;
        fs::remove(path_, ec);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// How many files the set spans: the payload's last byte, or the volume table of the record.
int VolumeCount(const SetupSet& set) {
    int volumes = 1;
    for (const FileListEntry& e : set.Files()) {
        if (set.Solid() || !e.problem.empty()) continue;
        volumes = std::max(volumes, set.VolumeOf(e.offset));
        if (e.size > 0) volumes = std::max(volumes, set.VolumeOf(e.offset + e.size - 1));
    }
    for (const tarv::SolidStream& s : set.Streams())
        volumes = std::max(volumes, set.VolumeOf(int64_t{s.offset} + s.length - 1));
    return std::max(volumes, static_cast<int>(set.Record().volumeDigests.size()) + 1);
}

bool ReadProduct(const SetupSet& set, const ManifestRequest& request, Product& product, Diagnostics& diag) {
    const std::string shown = Shown(request.setup);
    const auto setting = [&](FieldCode code, const char* name, std::string& utf8) {
        if (set.CodePage().ToUtf8(set.Setting(code), utf8)) return true;
        diag.Error(kExitInput, shown,
                   std::string(name) + " is not " + set.CodePage().Name() +
                       " text: " + set.CodePage().Display(set.Setting(code)));
        return false;
    };
    std::string company;
    if (!setting(FieldCode::kProjectName, "ProjectName", product.name) ||
        !setting(FieldCode::kProductVersion, "ProductVersion", product.version) ||
        !setting(FieldCode::kCompanyDesc, "CompanyDesc", company))
        return false;
    product.publisher = request.publisher.empty() ? company : request.publisher;
    std::string problem;
    if (product.publisher.empty()) {
        diag.Error(kExitUsage, shown,
                   "the setup file names no publisher (its CompanyDesc is empty): give --publisher");
        return false;
    }
    if (request.publisher.empty() && !(problem = LengthProblem("CompanyDesc", company, 2, 256)).empty()) {
        diag.Error(kExitUsage, shown, problem + ": give --publisher");
        return false;
    }
    // winget's own limits on PackageName, PackageVersion and the Apps & features entry's values.
    if (problem.empty()) problem = LengthProblem("ProjectName", product.name, 2, 256);
    if (problem.empty()) problem = LengthProblem("ProductVersion", product.version, 1, 128);
    if (problem.empty() && product.version.find_first_of("\\/:*?\"<>|") != std::string::npos)
        problem = "ProductVersion \"" + product.version + "\" has a character that winget does not allow";
    if (problem.empty()) problem = LengthProblem("the product title", product.Title(), 1, 255);
    if (!problem.empty()) {
        diag.Error(kExitInput, shown, problem);
        return false;
    }
    return true;
}

YamlNode Text(const std::string& text) { return YamlNode::Text(text); }

std::string SchemaComment(const char* type) {
    return std::string("yaml-language-server: $schema=https://aka.ms/winget-manifest.") + type + "." +
           kManifestVersion + ".schema.json";
}

std::string VersionManifest(const ManifestRequest& request, const Product& product) {
    YamlNode root = YamlNode::Map();
    root.Add("PackageIdentifier", Text(request.id))
        .Add("PackageVersion", Text(product.version))
        .Add("DefaultLocale", Text("en-US"))
        .Add("ManifestType", Text("version"))
        .Add("ManifestVersion", Text(kManifestVersion));
    return YamlDocument({SchemaComment("version")}, root);
}

std::string InstallerManifest(const ManifestRequest& request, const Product& product,
                              const std::string& sha256) {
    // winget appends InstallLocation last, and the setup takes /D= as the rest of its command
    // line; it puts the log path in unquoted, so the quotes around the whole option keep a path
    // with a blank in one piece.
    YamlNode switches = YamlNode::Map();
    switches.Add("Silent", Text("/S"))
        .Add("SilentWithProgress", Text("/S"))
        .Add("InstallLocation", Text("/D=<INSTALLPATH>"))
        .Add("Log", Text("\"/LOG=<LOGPATH>\""));
    YamlNode codes = YamlNode::List();
    for (const ReturnResponse& r : kReturnResponses)
        codes.Add(YamlNode::Map()
                      .Add("InstallerReturnCode", YamlNode::Number(r.code))
                      .Add("ReturnResponse", Text(r.response)));
    // The setup names its entry in the list of installed programs by the product title.
    YamlNode entry = YamlNode::Map();
    entry.Add("DisplayName", Text(product.Title()))
        .Add("Publisher", Text(product.publisher))
        .Add("DisplayVersion", Text(product.version))
        .Add("ProductCode", Text(product.Title()))
        .Add("InstallerType", Text("exe"));
    YamlNode installer = YamlNode::Map();
    installer.Add("Architecture", Text("x86"))
        .Add("InstallerType", Text("exe"))
        .Add("InstallerUrl", Text(request.url))
        .Add("InstallerSha256", Text(sha256))
        .Add("Scope", Text("machine"))
        .Add("ElevationRequirement", Text("elevatesSelf"))
        .Add("UpgradeBehavior", Text("install"))
        .Add("InstallerSwitches", std::move(switches))
        .Add("ExpectedReturnCodes", std::move(codes))
        .Add("AppsAndFeaturesEntries", YamlNode::List().Add(std::move(entry)));
    YamlNode root = YamlNode::Map();
    root.Add("PackageIdentifier", Text(request.id))
        .Add("PackageVersion", Text(product.version))
        .Add("Installers", YamlNode::List().Add(std::move(installer)))
        .Add("ManifestType", Text("installer"))
        .Add("ManifestVersion", Text(kManifestVersion));
    return YamlDocument({SchemaComment("installer")}, root);
}

std::string LocaleManifest(const ManifestRequest& request, const Product& product) {
    YamlNode root = YamlNode::Map();
    root.Add("PackageIdentifier", Text(request.id))
        .Add("PackageVersion", Text(product.version))
        .Add("PackageLocale", Text("en-US"))
        .Add("Publisher", Text(product.publisher))
        .Add("PackageName", Text(product.name))
        .Add("License", Text(request.licence))
        .Add("ShortDescription", Text(request.description))
        .Add("ManifestType", Text("defaultLocale"))
        .Add("ManifestVersion", Text(kManifestVersion));
    return YamlDocument({SchemaComment("defaultLocale")}, root);
}

bool WriteWhole(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return out.good();
}

}  // namespace

bool IsPackageIdentifier(const std::string& id) {
    if (id.size() > 128) return false;
    int segments = 0;
    for (std::size_t start = 0;; ++segments) {
        const std::size_t dot = std::min(id.find('.', start), id.size());
        const std::size_t length = dot - start;
        if (length < 1 || length > 32 ||
            !std::all_of(id.begin() + static_cast<std::ptrdiff_t>(start),
                         id.begin() + static_cast<std::ptrdiff_t>(dot), IsIdentifierCharacter))
            return false;
        if (dot == id.size()) break;
        start = dot + 1;
    }
    return segments + 1 >= 2 && segments + 1 <= 8;
}

std::string ManifestRequestProblem(const ManifestRequest& request) {
    if (!IsPackageIdentifier(request.id))
        return "--id \"" + request.id +
               "\" is no package identifier: Publisher.Package, 2 to 8 segments of 1 to 32 letters, "
               "digits, '-' or '_', separated by '.', at most 128 characters";
    if (!IsWebUrl(request.url)) return "--url \"" + request.url + "\" is not an http:// or https:// URL";
    std::string problem = LengthProblem("--licence", request.licence, 3, 512);
    if (problem.empty()) problem = LengthProblem("--description", request.description, 3, 256);
    if (problem.empty() && !request.publisher.empty())
        problem = LengthProblem("--publisher", request.publisher, 2, 256);
    return problem;
}

ExitCode WriteManifests(const ManifestRequest& request, std::ostream& out, Diagnostics& diag) {
    const std::string shown = Shown(request.setup);
    Product product;
    std::string sha256;
    {
        ScratchFile project;
        SetupSet set;
        if (!set.Open(request.setup, project.Path(), diag)) return diag.Code();
        // A manifest vouches for the file's digest: it must be the file its builder sealed.
        if (set.Record().state == tarv::IntegrityState::kMismatch) {
            diag.Error(kExitDamaged, shown, set.Record().why + " (tarvpack verify says more)");
            return diag.Code();
        }
        const int volumes = VolumeCount(set);
        if (volumes > 1) {
            diag.Error(kExitInput, shown,
                       "a set of " + std::to_string(volumes) +
                           " volumes (Setup2.Cab, ...): winget downloads the setup file alone; build the "
                           "setup without a volume size for a manifest");
            return diag.Code();
        }
        if (!ReadProduct(set, request, product, diag)) return diag.Code();
        tarv::VolumeDigest digest{};
        if (!FileDigest(request.setup, &digest)) {
            diag.Error(kExitDamaged, shown, "cannot be read");
            return diag.Code();
        }
        sha256 = tarv::HexDigest(digest);
        for (char& c : sha256) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    }

    const std::vector<std::pair<std::string, std::string>> files = {
        {request.id + ".yaml", VersionManifest(request, product)},
        {request.id + ".installer.yaml", InstallerManifest(request, product, sha256)},
        {request.id + ".locale.en-US.yaml", LocaleManifest(request, product)},
    };
    std::error_code ec;
    fs::create_directories(request.folder, ec);
    if (!fs::is_directory(request.folder, ec)) {
        diag.Error(kExitOutput, Shown(request.folder), "cannot be made a folder");
        return diag.Code();
    }
    // Each under a temporary name first: a failure leaves none of the three, not a mix of old and new.
    const auto temporary = [&](const std::string& name) {
        return request.folder / fs::u8path(name + ".tarvpack-tmp");
    };
    const auto removeTemporaries = [&] {
        for (const auto& f : files) fs::remove(temporary(f.first), ec);
    };
    for (const auto& f : files) {
        if (!WriteWhole(temporary(f.first), f.second)) {
            removeTemporaries();
            diag.Error(kExitOutput, Shown(request.folder / fs::u8path(f.first)), "cannot be written");
            return diag.Code();
        }
    }
    for (const auto& f : files) {
        fs::rename(temporary(f.first), request.folder / fs::u8path(f.first), ec);
        if (ec) {
            removeTemporaries();
            diag.Error(kExitOutput, Shown(request.folder / fs::u8path(f.first)), "cannot be written");
            return diag.Code();
        }
    }
    out << "wrote " << Shown(request.folder / fs::u8path(request.id)) << ".yaml, .installer.yaml, "
        << ".locale.en-US.yaml: " << product.name << " " << product.version << ", InstallerSha256 " << sha256
        << "\n";
    return kExitOk;
}

}  // namespace tarvpack
