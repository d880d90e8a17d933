#include "cli.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

#include "description.h"
#include "diagnostics.h"
#include "manifest.h"
#include "pack_plan.h"
#include "project_builder.h"
#include "set_reader.h"
#include "set_writer.h"
#include "signing.h"
#include "solid_pack.h"
#include "tarv_version.h"
#include "text/code_page.h"

namespace tarvpack {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope is otherwise private to its source file.
const char* const kVersion = "tarvpack " TARV_VERSION " (TarvInstall 5.0 setup files)";

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kUsage =
    "usage:\n"
    "  tarvpack build DESCRIPTION -o OUT.exe [--stub setup.exe] [--volume-size BYTES] [-j N]\n"
    "                 [--codec lzma2|zstd|lzss] [--level N] [--frame-size BYTES]\n"
    "                 [--dictionary BYTES]\n"
    "                 [--project PROJECT.xml] [--set-id DIGITS] [--quiet] [--sign SIGNING]\n"
    "  tarvpack sign SETUP.exe SIGNING\n"
    "  tarvpack list SETUP.exe\n"
    "  tarvpack extract SETUP.exe DIR\n"
    "  tarvpack verify SETUP.exe\n"
    "  tarvpack manifest SETUP.exe --id PUBLISHER.PACKAGE --url URL --licence TEXT\n"
    "                    --description TEXT [--publisher TEXT] [-o DIR]\n"
    "  tarvpack --help | --version\n"
    "  SIGNING: (--pkcs12 FILE | --cert FILE --key FILE) [--password-file FILE]\n"
    "           [--timestamp URL] [--description TEXT] [--url URL]\n";

const char* const kHelp =
    "Builds, signs, lists, extracts and verifies TarvInstall setup files, and writes winget\n"
    "manifests for them.\n\n"
    "build    packs the files of DESCRIPTION (an INI file, see docs/tarvpack.md) behind a copy of\n"
    "         the stub: -o the setup file to write, --stub the setup program (default: the kit's,\n"
    "         ../share/tarvinstall/setup.exe from the packer's folder), --volume-size the bytes\n"
    "         per volume (Setup2.Cab, Setup3.Cab, ... beside the setup file), -j the threads that\n"
    "         compress (default: all cores; the output is the same for any number), --codec lzma2\n"
    "         (the default: the files one after the other as LZMA2 chains, for setup programs of\n"
    "         5.2 or later, --level 0 to 9, default 9, --dictionary 64 KiB to 32 MiB, default\n"
    "         32 MiB, --frame-size the most unpacked bytes per frame, 2 MiB to 16 MiB, default\n"
    "         2 MiB), zstd (zstd frames, for 5.1 or later, --level 1 to 22, default 19,\n"
    "         --frame-size the unpacked bytes per frame, 64 KiB to 16 MiB, default 8 MiB) or\n"
    "         lzss (a stream per file, for every setup program of this format), --project a\n"
    "         complete project XML, --set-id 23 digits for a reproducible build, --quiet no\n"
    "         progress line, --sign signs the setup file as sign does before it takes its name\n"
    "sign     signs SETUP.exe with Authenticode through osslsigncode (which must be in PATH),\n"
    "         replacing a signature it has; volumes are not signed: --pkcs12 a PKCS#12 file, or\n"
    "         --cert a certificate file (PEM or DER) with --key its private key;\n"
    "         --password-file a file holding the password alone (never on a command line:\n"
    "         osslsigncode reads the file); --timestamp an RFC 3161 time-stamping server;\n"
    "         --description the program name and --url the web page that Windows shows for\n"
    "         the signature\n"
    "list     shows the trailer, the project settings, the streams with their codecs and the\n"
    "         file list\n"
    "extract  decodes the project document and every file into DIR/<folder variable>/...\n"
    "verify   decodes everything and checks the set and its volumes\n"
    "manifest writes the three files of a winget manifest (1.10.0) for SETUP.exe into DIR\n"
    "         (default: the current folder): --id the package identifier, --url where winget\n"
    "         downloads the setup file, --licence and --description the texts winget shows,\n"
    "         --publisher instead of the setup's company; a set with volumes is refused\n\n"
    "exit codes: 0 ok, 1 damaged/truncated/missing set or volume, 2 usage, 3 bad build input\n"
    "            or unreadable key/certificate/password file, 4 output not writable, 5 signing\n"
    "            failed (osslsigncode missing, or it could not sign: a wrong password, a key it\n"
    "            cannot use); manifest: 3 a setup file that winget cannot install (volumes)\n";

ExitCode Usage(std::ostream& err, const std::string& problem) {
    err << "tarvpack: " << problem << "\n" << kUsage;
    return kExitUsage;
}

ExitCode Report(const Diagnostics& diag, std::ostream& err) {
    for (const std::string& m : diag.Messages()) err << m << "\n";
    return diag.Code();
}

bool ParseNumber(const std::string& text, int64_t max, int64_t& value) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoll(text);
    return value <= max;
}

bool ParseCount(const std::string& text, int64_t max, int64_t& value) {
    return ParseNumber(text, max, value) && value > 0;
}

// The progress line: shown on a terminal once packing has taken half a second.
class ProgressLine {
public:
    // The half second is counted from construction, so the object is best made right before the
    // work it reports on.
    ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled), start_(Clock::now()) {}
    // Blanks out the line and puts the cursor back at its start, so that the next message does not
    // run into leftover figures. Nothing is written if no progress was shown.
    ~ProgressLine() {
        if (shown_) err_ << "\r" << std::string(78, ' ') << "\r" << std::flush;
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void operator()(const BuildProgress& p) {
        if (!enabled_) return;
        const auto now = Clock::now();
        // Two limits: nothing in the first 500 ms, then at most one update per 100 ms. Calls at
        // 520, 560 and 630 ms print the first and the third, the second coming only 40 ms after a
        // print.
        if (now - start_ < std::chrono::milliseconds(500) || now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        shown_ = true;
        char line[128];
        // The carriage return at the front makes each update overwrite the one before; there is no
        // line feed until other output follows.
        std::snprintf(line, sizeof line, "\rtarvpack: %zu/%zu files, %.1f/%.1f MB", p.filesDone, p.filesTotal,
                      static_cast<double>(p.bytesDone) / 1048576.0,
                      static_cast<double>(p.bytesTotal) / 1048576.0);
        err_ << line << std::flush;
    }

private:
    std::ostream& err_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    // The clock's epoch until the first print, so that the 100 ms limit does not hold that one
    // back.
    Clock::time_point last_{};
};

// What build was asked to do: the command line's values, with each codec's defaults filled in.
struct BuildRequest {
    std::string description, output, stub, project, setId;
    int64_t volumeSize = 0, threads = 0, level = -1, frameBytes = -1, dictionary = -1;
    Codec codec = Codec::kLzma2;
    bool quiet = false;
    bool defaultStub = false;  // no --stub: the kit's (or the build tree's) setup program
    SigningOptions signing;
};

// Reads build's arguments; the usage error, or empty.
std::string ReadBuildArgs(const std::vector<std::string>& args, BuildRequest& r) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string problem;
        if (TakeSigningOption(args, i, r.signing, problem)) {
            if (!problem.empty()) return problem;
            continue;
        }
        const auto value = [&](std::string& target) {
            if (i + 1 >= args.size()) return false;
            target = args[++i];
            return true;
        };
        std::string text;
        if (a == "-o" || a == "--output") {
            if (!value(r.output)) return a + " needs a file name";
        } else if (a == "--stub") {
            if (!value(r.stub)) return "--stub needs a file name";
        } else if (a == "--project") {
            if (!value(r.project)) return "--project needs a file name";
        } else if (a == "--volume-size") {
            if (!value(text) || !ParseCount(text, 2147483647, r.volumeSize))
                return "--volume-size needs a number of bytes from 1 to 2147483647";
        } else if (a == "--codec") {
            if (!value(text) || (text != "lzma2" && text != "zstd" && text != "lzss"))
                return "--codec needs lzma2, zstd or lzss";
            r.codec = text == "lzma2" ? Codec::kLzma2 : text == "zstd" ? Codec::kZstd : Codec::kLzss;
        } else if (a == "--level") {
            // Out of every codec's range: checked, with the codec's own range, once all options are read.
            if (!value(text) || !ParseNumber(text, 99, r.level)) r.level = 99;
        } else if (a == "--frame-size") {
            if (!value(text) || !ParseNumber(text, 99999999, r.frameBytes)) r.frameBytes = 0;
        } else if (a == "--dictionary") {
            if (!value(text) || !ParseCount(text, tarv::kLzmaMaxDictionary, r.dictionary) ||
                r.dictionary < 65536)
                return "--dictionary needs a number of bytes from 65536 to 33554432";
        } else if (a == "-j" || a == "--jobs") {
            if (!value(text) || !ParseCount(text, 1024, r.threads))
                return a + " needs a number from 1 to 1024";
        } else if (a == "--set-id") {
            if (!value(r.setId) || r.setId.size() != 23 ||
                r.setId.find_first_not_of("0123456789") != std::string::npos)
                return "--set-id needs exactly 23 decimal digits";
        } else if (a == "-q" || a == "--quiet") {
            r.quiet = true;
        } else if (a == "--sign") {
            r.signing.requested = true;
        } else if (!a.empty() && a[0] == '-') {
            return "unknown option " + a;
        } else if (r.description.empty()) {
            r.description = a;
        } else {
            return "more than one description: " + a;
        }
    }
    if (r.description.empty()) return "build needs a DESCRIPTION";
    if (r.output.empty()) return "build needs -o OUT.exe";
    return std::string();
}

// Each codec's own ranges and defaults, and the signing options together; the usage error, or empty.
std::string CheckBuildOptions(BuildRequest& r) {
    if (r.codec == Codec::kLzma2) {
        if (r.level == -1) r.level = 9;
        if (r.level < 0 || r.level > 9) return "--level needs a number from 0 to 9 for lzma2";
        if (r.frameBytes == -1) r.frameBytes = static_cast<int64_t>(kDefaultLzmaFrameBytes);
        if (r.frameBytes < static_cast<int64_t>(kDefaultLzmaFrameBytes) ||
            r.frameBytes > tarv::kMaxFrameBytes)
            return "--frame-size needs a number of bytes from 2097152 to 16777216 for lzma2";
    } else {
        if (r.level == -1) r.level = 19;
        if (r.level < 1 || r.level > 22) return "--level needs a number from 1 to 22";
        if (r.frameBytes == -1) r.frameBytes = static_cast<int64_t>(kDefaultFrameBytes);
        if (r.frameBytes < static_cast<int64_t>(kMinFrameBytes) || r.frameBytes > tarv::kMaxFrameBytes)
            return "--frame-size needs a number of bytes from 65536 to 16777216";
    }
    if (r.dictionary != -1 && r.codec != Codec::kLzma2) return "--dictionary is for --codec lzma2";
    if (r.signing.requested) {
        const std::string problem = SigningOptionsProblem(r.signing);
        if (!problem.empty()) return "--sign: " + problem;
    } else if (r.signing.AnyGiven()) {
        return "the signing options go with --sign";
    }
    return std::string();
}

// Without --stub: the kit's own stub (installed beside the packer), else the build tree's. The
// usage error when there is none, or empty.
std::string FindDefaultStub(const CliEnvironment& env, BuildRequest& r) {
    r.defaultStub = r.stub.empty();
    if (!r.defaultStub) return std::string();
    for (const fs::path& candidate : env.defaultStubs) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) {
            r.stub = candidate.u8string();
            return std::string();
        }
    }
    std::string places;
    for (const fs::path& candidate : env.defaultStubs) places += "\n  " + candidate.u8string();
    return "build needs --stub setup.exe: there is none where the kit keeps it" +
           (places.empty() ? std::string() : ":" + places);
}

// Before any packing: a missing key or osslsigncode, or a stub no signature fits, should not cost
// a whole build.
bool PrepareBuildSigning(const BuildRequest& r, fs::path& osslsigncode, Diagnostics& diag) {
    if (!PrepareSigning(r.signing, osslsigncode, diag)) return false;
    const std::string unsignable = UnsignableImage(fs::u8path(r.stub));
    if (!unsignable.empty()) {
        diag.Error(kExitInput, r.stub, "--sign cannot sign a setup file behind this stub: " + unsignable);
        return false;
    }
    return true;
}

BuildOptions MakeBuildOptions(const BuildRequest& r, const Description& d) {
    BuildOptions options;
    options.output = fs::u8path(r.output);
    options.stub = fs::u8path(r.stub);
    options.volumeSize = r.volumeSize > 0 ? r.volumeSize : d.volumeSize;
    options.threads = static_cast<unsigned>(r.threads);
    options.setIdentifier = r.setId;
    options.codec = r.codec;
    options.level = static_cast<int>(r.level);
    options.frameBytes = static_cast<std::size_t>(r.frameBytes);
    if (r.dictionary != -1) options.dictionary = static_cast<uint32_t>(r.dictionary);
    return options;
}

// The summary of a build that succeeded.
void ReportBuilt(const BuildRequest& r, const PackPlan& plan, const BuildResult& result,
                 const SignResult& signed_, std::ostream& out) {
    // Which of the default places served, so that an author can tell what went into the file.
    if (r.defaultStub) out << "stub " << r.stub << "\n";
    out << "wrote " << r.output << ": " << plan.items.size() << " file(s), " << result.sourceBytes
        << " bytes packed into " << (result.payloadEnd - result.stubSize) << " ("
        << (r.codec == Codec::kLzss ? std::string("lzss")
                                    : std::string(r.codec == Codec::kZstd ? "zstd, " : "lzma2, ") +
                                          std::to_string(result.streamCount) + " stream(s)")
        << "), " << result.volumeCount << " volume(s), set " << result.setIdentifier << "\n";
    if (r.signing.requested)
        out << "signed " << r.output << ": certificate table of " << signed_.certificateSize << " bytes at "
            << signed_.certificateTable << "\n";
}

ExitCode Build(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const CliEnvironment& env) {
    BuildRequest r;
    std::string problem = ReadBuildArgs(args, r);
    if (problem.empty()) problem = CheckBuildOptions(r);
    if (problem.empty()) problem = FindDefaultStub(env, r);
    if (!problem.empty()) return Usage(err, problem);

    Diagnostics diag;
    fs::path osslsigncode;
    if (r.signing.requested && !PrepareBuildSigning(r, osslsigncode, diag)) return Report(diag, err);
    Description d;
    if (!LoadDescription(fs::u8path(r.description), r.description,
                         r.project.empty() ? fs::path() : fs::u8path(r.project), d, diag))
        return Report(diag, err);
    // The core's double-byte aware searches (the project reader, the registry script parser) must
    // know the project's code page on this thread, whatever the host's is.
    const tarv::CodePageScope projectCodePage(d.codePage.Id());
    tarv::InstallProject loaded;
    const bool projectMode = d.project.Given();
    if (projectMode && !LoadProjectXml(d.project, d.file, loaded, diag)) return Report(diag, err);
    PlanSources sources;
    sources.defaultLanguageFiles = env.defaultLanguageFiles;
    sources.stub = fs::u8path(r.stub);
    sources.loaded = projectMode ? &loaded : nullptr;
    PackPlan plan;
    if (!MakePackPlan(d, sources, plan, diag)) return Report(diag, err);
    if (std::none_of(plan.items.begin(), plan.items.end(),
                     [](const PackItem& i) { return IsCounted(i.kind); }))
        diag.Warning(d.file, "no files to install: the setup's progress bar counts none (FileQty 0)");

    BuildOptions options = MakeBuildOptions(r, d);
    BuildResult result;
    SignResult signed_;
    if (r.signing.requested)
        options.beforeCommit = [&](const fs::path& setupFile) {
            return SignSetupFile(setupFile, options.output, osslsigncode, r.signing, signed_, diag);
        };
    bool ok;
    {
        ProgressLine progress(err, env.terminal && !r.quiet);
        options.progress = [&progress](const BuildProgress& p) { progress(p); };
        ok = WriteSet(d, projectMode ? &loaded : nullptr, plan, options, result, diag);
    }
    Report(diag, err);
    if (!ok) return diag.Code();
    ReportBuilt(r, plan, result, signed_, out);
    return kExitOk;
}

ExitCode Sign(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string setup;
    SigningOptions signing;
    signing.requested = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string problem;
        if (TakeSigningOption(args, i, signing, problem)) {
            if (!problem.empty()) return Usage(err, problem);
        } else if (!a.empty() && a[0] == '-') {
            return Usage(err, "unknown option " + a);
        } else if (setup.empty()) {
            setup = a;
        } else {
            return Usage(err, "more than one setup file: " + a);
        }
    }
    if (setup.empty()) return Usage(err, "sign needs a SETUP.exe");
    const std::string problem = SigningOptionsProblem(signing);
    if (!problem.empty()) return Usage(err, problem);
    Diagnostics diag;
    fs::path osslsigncode;
    if (!PrepareSigning(signing, osslsigncode, diag)) return Report(diag, err);
    SignResult result;
    const fs::path path = fs::u8path(setup);
    if (!SignSetupFile(path, path, osslsigncode, signing, result, diag)) return Report(diag, err);
    Report(diag, err);
    out << "signed " << setup << ": certificate table of " << result.certificateSize << " bytes at "
        << result.certificateTable << (result.replacedSignature ? " (its earlier signature replaced)" : "")
        << "\n";
    return kExitOk;
}

ExitCode Manifest(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ManifestRequest request;
    std::string setup, folder;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&](std::string& target) {
            if (i + 1 >= args.size()) return false;
            target = args[++i];
            return true;
        };
        std::string* target = a == "--id"                            ? &request.id
                              : a == "--url"                         ? &request.url
                              : a == "--licence" || a == "--license" ? &request.licence
                              : a == "--description"                 ? &request.description
                              : a == "--publisher"                   ? &request.publisher
                              : a == "-o" || a == "--output"         ? &folder
                                                                     : nullptr;
        if (target != nullptr) {
            if (!value(*target)) return Usage(err, a + " needs a value");
        } else if (!a.empty() && a[0] == '-') {
            return Usage(err, "unknown option " + a);
        } else if (setup.empty()) {
            setup = a;
        } else {
            return Usage(err, "more than one setup file: " + a);
        }
    }
    if (setup.empty()) return Usage(err, "manifest needs a SETUP.exe");
    const std::pair<const char*, const std::string*> required[] = {
        {"--id", &request.id},
        {"--url", &request.url},
        {"--licence", &request.licence},
        {"--description", &request.description},
    };
    for (const auto& [name, given] : required)
        if (given->empty()) return Usage(err, std::string("manifest needs ") + name);
    const std::string problem = ManifestRequestProblem(request);
    if (!problem.empty()) return Usage(err, problem);
    request.setup = fs::u8path(setup);
    request.folder = folder.empty() ? fs::path(".") : fs::u8path(folder);
    Diagnostics diag;
    const ExitCode code = WriteManifests(request, out, diag);
    Report(diag, err);
    return code;
}

}  // namespace

ExitCode RunTarvpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const CliEnvironment& environment) {
    if (args.empty()) return Usage(err, "no command");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        out << kHelp << "\n" << kUsage;
        return kExitOk;
    }
    if (command == "--version") {
        out << kVersion << "\n";
        return kExitOk;
    }
    if (command == "build") return Build(args, out, err, environment);
    if (command == "sign") return Sign(args, out, err);
    if (command == "manifest") return Manifest(args, out, err);
    // The set's project declares its code page; SetupSet reads the project in it.
    Diagnostics diag;
    if (command == "list" || command == "verify") {
        if (args.size() != 2) return Usage(err, command + " needs exactly one SETUP.exe");
        const ExitCode code = command == "list" ? ListSet(fs::u8path(args[1]), out, diag)
                                                : VerifySet(fs::u8path(args[1]), out, diag);
        Report(diag, err);
        return code;
    }
    if (command == "extract") {
        if (args.size() != 3) return Usage(err, "extract needs SETUP.exe and DIR");
        const ExitCode code = ExtractSet(fs::u8path(args[1]), fs::u8path(args[2]), out, diag);
        Report(diag, err);
        return code;
    }
    return Usage(err, "unknown command " + command);
}

}  // namespace tarvpack
