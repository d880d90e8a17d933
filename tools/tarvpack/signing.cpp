#include "signing.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

#include "child_process.h"
#include "payload/pe_signature.h"
#include "payload/setup_trailer.h"
#include "set_reader.h"
#include "text_helpers.h"

namespace tarvpack {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kHeadSize = 1024;  // holds every header FindSignatureFields reads

// Appends to the whole name instead of replacing the extension: setup.exe becomes
// setup.exe.tarvpack-sign-tmp in the same directory.
fs::path WithSuffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// Uses the error_code overload so that it does not throw from the TempFiles destructor; a missing
// file is no error.
void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// Temporary files beside the setup file, removed however signing ends.
class TempFiles {
public:
    // Only computes names and creates nothing. The destructor deletes whatever lies under the
    // three names, leftovers of an earlier run included.
    explicit TempFiles(const fs::path& named)
        : unsigned_(WithSuffix(named, ".tarvpack-unsigned-tmp")),
          signed_(WithSuffix(named, ".tarvpack-sign-tmp")),
          project_(WithSuffix(named, ".tarvpack-project-tmp")) {}
    ~TempFiles() {
        RemoveQuietly(unsigned_);
        RemoveQuietly(signed_);
        RemoveQuietly(project_);
    }
    // A copy would delete the files on its own destruction while the first object still uses them.
    TempFiles(const TempFiles&) = delete;
    TempFiles& operator=(const TempFiles&) = delete;

    const fs::path& Unsigned() const { return unsigned_; }
    const fs::path& Signed() const { return signed_; }
    const fs::path& Project() const { return project_; }

private:
    fs::path unsigned_, signed_, project_;
};

// A file shorter than kHeadSize still succeeds; head then shrinks to the bytes read, so the parser
// gets the true length and no zero padding. False means only that the file could not be opened.
bool ReadHead(const fs::path& file, std::vector<uint8_t>& head) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    head.assign(kHeadSize, 0);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

// An unreadable file yields default fields without a message, so callers must check the file or
// the resulting values themselves.
tarv::SignatureFields FieldsOf(const fs::path& file) {
    std::vector<uint8_t> head;
    if (!ReadHead(file, head)) return tarv::SignatureFields();
    return tarv::FindSignatureFields(head.data(), head.size());
}

// Half-open range test: a field at 100 of size 4 covers 100 to 103, not 104. A negative field
// means the header lacks it, and then no offset matches.
bool IsInField(int64_t offset, int64_t field, int64_t size) {
    return field >= 0 && offset >= field && offset < field + size;
}

// Copies the first `length` bytes of `from` to `to`, the certificate-table entry and the checksum
// zeroed: the file as it was before it was signed (a linker's checksum aside, which signing
// computes anew).
bool WriteUnsigned(const fs::path& from, int64_t length, const tarv::SignatureFields& fields,
                   const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(kChunk);
    for (int64_t done = 0; done < length && in && out;) {
        // The last chunk is cut to what remains, so nothing behind `length` is copied. For 2500000
        // bytes the chunks are 1048576, 1048576 and 402848. As exactly n bytes are asked for, a
        // complete copy never sets end-of-file on `in`, which the final return relies on.
        const auto n = static_cast<std::size_t>(std::min<int64_t>(length - done, kChunk));
        in.read(buffer.data(), static_cast<std::streamsize>(n));
        if (static_cast<std::size_t>(in.gcount()) != n) return false;
        for (std::size_t i = 0; i < n; ++i) {
            // Fields are matched by absolute file offset, so one that straddles two chunks is
            // still zeroed completely.
            const int64_t at = done + static_cast<int64_t>(i);
            if (IsInField(at, fields.checksum, 4) || IsInField(at, fields.securityEntry, 8)) buffer[i] = 0;
        }
        out.write(buffer.data(), static_cast<std::streamsize>(n));
        done += static_cast<int64_t>(n);
    }
    // Closing flushes the buffer, so a late write error such as a full disk still shows in the
    // stream state returned below.
    out.close();
    return in && out;
}

// The signed file holds the unsigned one's bytes, the two signature fields aside, followed by the
// certificate table alone. Empty when it does, else what differs.
std::string CompareWithUnsigned(const fs::path& unsignedFile, int64_t length,
                                const tarv::SignatureFields& fields, const fs::path& signedFile) {
    std::ifstream a(unsignedFile, std::ios::binary), b(signedFile, std::ios::binary);
    std::vector<char> x(kChunk), y(kChunk);
    for (int64_t done = 0; done < length;) {
        const auto n = static_cast<std::size_t>(std::min<int64_t>(length - done, kChunk));
        a.read(x.data(), static_cast<std::streamsize>(n));
        b.read(y.data(), static_cast<std::streamsize>(n));
        // A signed file shorter than `length` ends here. Bytes beyond `length` are not looked at;
        // the caller checks separately where the certificate table starts.
        if (static_cast<std::size_t>(a.gcount()) != n || static_cast<std::size_t>(b.gcount()) != n)
            return "it cannot be read whole";
        for (std::size_t i = 0; i < n; ++i) {
            const int64_t at = done + static_cast<int64_t>(i);
            if (x[i] != y[i] && !IsInField(at, fields.checksum, 4) && !IsInField(at, fields.securityEntry, 8))
                return "its byte at offset " + std::to_string(at) + " differs from the unsigned file's";
        }
        done += static_cast<int64_t>(n);
    }
    return std::string();
}

// Opens the file as well as testing its type, so missing permission is noticed before signing;
// directories are refused. The path is taken as UTF-8.
bool Readable(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::u8path(path);
    if (!fs::is_regular_file(p, ec)) return false;
    std::ifstream in(p, std::ios::binary);
    return static_cast<bool>(in);
}

}  // namespace

// Returns true when args[i] is a signing option, even if its value is missing, so the caller must
// look at `problem` too. The index i must be valid on entry.
bool TakeSigningOption(const std::vector<std::string>& args, std::size_t& i, SigningOptions& options,
                       std::string& problem) {
    const struct {
        const char* name;
        std::string SigningOptions::*field;
        const char* what;
    } kOptions[] = {
        {"--pkcs12", &SigningOptions::pkcs12, "a file name"},
        {"--cert", &SigningOptions::certificate, "a file name"},
        {"--key", &SigningOptions::key, "a file name"},
        {"--password-file", &SigningOptions::passwordFile, "a file name"},
        {"--timestamp", &SigningOptions::timestamp, "a URL"},
        {"--description", &SigningOptions::description, "a text"},
        {"--url", &SigningOptions::url, "a URL"},
    };
    for (const auto& option : kOptions) {
        if (args[i] != option.name) continue;
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            problem = std::string(option.name) + " needs " + option.what;
            return true;
        }
        // Leaves i on the value, for the caller's loop to step past: with {"--key", "k.pem"} and i
        // = 0, key becomes "k.pem" and i becomes 1. A repeated option overwrites the earlier
        // value.
        options.*option.field = args[++i];
        return true;
    }
    return false;
}

std::string SigningOptionsProblem(const SigningOptions& options) {
    if (!options.pkcs12.empty() && (!options.certificate.empty() || !options.key.empty()))
        return "give either --pkcs12 or --cert with --key, not both";
    if (options.pkcs12.empty() && options.certificate.empty() && options.key.empty())
        return "signing needs --pkcs12 FILE, or --cert FILE and --key FILE";
    // The checks above leave at least one of certificate and key set here, so an empty certificate
    // implies that a key was given, and the reverse.
    if (options.pkcs12.empty() && (options.certificate.empty() || options.key.empty()))
        return options.certificate.empty() ? "--key needs --cert FILE" : "--cert needs --key FILE";
    return std::string();
}

bool PrepareSigning(const SigningOptions& options, fs::path& osslsigncode, Diagnostics& diag) {
    const struct {
        const std::string& path;
        const char* option;
    } files[] = {
        {options.pkcs12, "--pkcs12"},
        {options.certificate, "--cert"},
        {options.key, "--key"},
        {options.passwordFile, "--password-file"},
    };
    // Does not stop at the first unreadable file, so one run reports them all, along with a
    // missing osslsigncode.
    for (const auto& file : files) {
        if (!file.path.empty() && !Readable(file.path))
            diag.Error(kExitInput, file.path, std::string("cannot be read (the ") + file.option + " file)");
    }
    osslsigncode = FindOnPath("osslsigncode");
    if (osslsigncode.empty())
        diag.Error(kExitSigning, "",
                   "osslsigncode is not installed (not found in PATH): signing runs it "
                   "(Debian, Ubuntu: apt-get install osslsigncode)");
    // Errors already in `diag` before the call also make this false.
    return !diag.HasErrors();
}

// Returns the reason a file cannot take a signature, or an empty string. Both header fields must
// exist, since signing rewrites them.
std::string UnsignableImage(const fs::path& file) {
    std::vector<uint8_t> head;
    if (!ReadHead(file, head)) return "it cannot be read";
    const tarv::SignatureFields fields = tarv::FindSignatureFields(head.data(), head.size());
    if (fields.checksum < 0) return "it is no PE program image";
    if (fields.securityEntry < 0) return "its PE image has no certificate-table entry in its data directory";
    return std::string();
}

// Picks the first telling line of the tool's output. From "Enter pass phrase", "  Cannot open
// file" and "Failed" it returns "Cannot open file"; the prompt, the bare verdict and OpenSSL's
// error-queue lines are passed over. Empty when nothing is left, and the caller then falls back to
// the exit code.
std::string OsslsigncodeReason(const std::string& output) {
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(start, end - start);
        start = end + 1;
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        if (line == "Failed" || line.find(":error:") != std::string::npos ||
            line.find("pass phrase") != std::string::npos)
            continue;
        if (line.size() > 300) line = line.substr(0, 300) + "...";
        return line;
    }
    return std::string();
}

namespace {

// What signing needs to know of the setup file, read before it is signed.
struct Unsigned {
    int64_t contentEnd = 0;  // where its trailer ends, and the certificate table will begin
    bool hasRecord = false;
};

// The file must read as a setup file before it is signed: a signature would bless damage.
bool CheckSignable(const fs::path& file, const std::string& shown, const TempFiles& temps, Unsigned& u,
                   SignResult& result, Diagnostics& diag) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        diag.Error(kExitDamaged, shown, "no such setup file");
        return false;
    }
    const std::string unsignable = UnsignableImage(file);
    if (!unsignable.empty()) {
        diag.Error(kExitDamaged, shown, "cannot be signed: " + unsignable + " (only a setup file is signed)");
        return false;
    }
    {
        SetupSet set;
        if (!set.Open(file, temps.Project(), diag)) return false;
        u.contentEnd = set.TrailerEnd();
        const RecordCheck record = CheckIntegrityRecord(file, true);
        if (record.state == RecordState::kMismatch) {
            diag.Error(kExitDamaged, shown, record.why + "; a damaged setup file is not signed");
            return false;
        }
        u.hasRecord = record.state == RecordState::kIntact;
        result.replacedSignature = u.contentEnd != set.FileLength();
    }
    // The table starts at a multiple of 8 bytes: at any other length osslsigncode would pad the
    // file, and the trailer would no longer lie right before the table.
    if (u.contentEnd % 8 != 0) {
        diag.Error(
            kExitDamaged, shown,
            "its trailer ends at " + std::to_string(u.contentEnd) +
                ", not at a multiple of 8 bytes, so a signature could not follow it; build it anew with "
                "this tarvpack");
        return false;
    }
    return true;
}

// The file that osslsigncode signs (the setup file, or its unsigned form when it is signed
// already), and a check that the signed copy can be made beside it.
bool PrepareSigningInput(const fs::path& file, const Unsigned& u, const tarv::SignatureFields& fields,
                         const TempFiles& temps, bool replacing, fs::path& input, Diagnostics& diag) {
    input = file;
    if (replacing) {
        // Re-signing replaces the signature: osslsigncode signs the file as it was unsigned.
        if (!WriteUnsigned(file, u.contentEnd, fields, temps.Unsigned())) {
            diag.Error(kExitOutput, Shown(temps.Unsigned()), "cannot be written (disk full? no permission?)");
            return false;
        }
        input = temps.Unsigned();
    }
    {
        std::ofstream probe(temps.Signed(), std::ios::binary | std::ios::trunc);
        if (!probe) {
            diag.Error(kExitOutput, Shown(temps.Signed()), "cannot be created beside the setup file");
            return false;
        }
    }
    RemoveQuietly(temps.Signed());
    return true;
}

std::vector<std::string> OsslsigncodeArgs(const SigningOptions& options, const fs::path& input,
                                          const fs::path& output) {
    std::vector<std::string> args = {"sign", "-h", "sha256"};
    if (!options.pkcs12.empty()) {
        args.insert(args.end(), {"-pkcs12", options.pkcs12});
    } else {
        args.insert(args.end(), {"-certs", options.certificate, "-key", options.key});
    }
    if (!options.passwordFile.empty()) args.insert(args.end(), {"-readpass", options.passwordFile});
    if (!options.description.empty()) args.insert(args.end(), {"-n", options.description});
    if (!options.url.empty()) args.insert(args.end(), {"-i", options.url});
    if (!options.timestamp.empty()) args.insert(args.end(), {"-ts", options.timestamp});
    args.insert(args.end(), {"-in", input.u8string(), "-out", output.u8string()});
    return args;
}

bool RunOsslsigncode(const fs::path& osslsigncode, const std::vector<std::string>& args,
                     const std::string& shown, Diagnostics& diag) {
    const ChildRun run = RunProgram(osslsigncode, args);
    if (!run.started) {
        diag.Error(kExitSigning, shown, "cannot run " + Shown(osslsigncode) + ": " + run.failure);
        return false;
    }
    if (!run.failure.empty() || run.exitCode != 0) {
        std::string reason = OsslsigncodeReason(run.output);
        if (reason.empty())
            reason =
                run.failure.empty() ? "it ended with exit code " + std::to_string(run.exitCode) : run.failure;
        diag.Error(kExitSigning, shown, "osslsigncode could not sign it: " + reason);
        return false;
    }
    return true;
}

// What osslsigncode wrote must be this setup file with a certificate table after its trailer:
// what is wrong with it, or empty. `length`: the signed file's.
std::string SignedCopyProblem(const fs::path& input, const Unsigned& u, const tarv::SignatureFields& fields,
                              const TempFiles& temps, int64_t& length) {
    std::error_code ec;
    if (!fs::is_regular_file(temps.Signed(), ec)) return "is missing";
    length = static_cast<int64_t>(fs::file_size(temps.Signed(), ec));
    const tarv::SignatureFields signedFields = FieldsOf(temps.Signed());
    if (ec || static_cast<int64_t>(signedFields.certificateTable) != u.contentEnd ||
        tarv::TrailerEnd(signedFields, length) != u.contentEnd)
        return "does not end with a certificate table right after the trailer (at " +
               std::to_string(u.contentEnd) + ")";
    const std::string differs = CompareWithUnsigned(input, u.contentEnd, fields, temps.Signed());
    if (!differs.empty()) return differs;
    {
        SetupSet set;
        Diagnostics reading;
        if (!set.Open(temps.Signed(), temps.Project(), reading))
            return "does not read as a setup file (" +
                   (reading.Messages().empty() ? std::string("?") : reading.Messages().front()) + ")";
        if (set.TrailerEnd() != u.contentEnd) return "has its trailer elsewhere";
    }
    const RecordCheck record = CheckIntegrityRecord(temps.Signed(), true);
    if (record.state != (u.hasRecord ? RecordState::kIntact : RecordState::kAbsent))
        return "no longer matches its integrity record";
    return std::string();
}

}  // namespace

bool SignSetupFile(const fs::path& file, const fs::path& named, const fs::path& osslsigncode,
                   const SigningOptions& options, SignResult& result, Diagnostics& diag) {
    const std::string shown = Shown(named);
    TempFiles temps(named);
    Unsigned u;
    if (!CheckSignable(file, shown, temps, u, result, diag)) return false;
    const tarv::SignatureFields fields = FieldsOf(file);
    fs::path input;
    if (!PrepareSigningInput(file, u, fields, temps, result.replacedSignature, input, diag)) return false;
    if (!RunOsslsigncode(osslsigncode, OsslsigncodeArgs(options, input, temps.Signed()), shown, diag))
        return false;
    int64_t length = 0;
    const std::string problem = SignedCopyProblem(input, u, fields, temps, length);
    if (!problem.empty()) {
        diag.Error(kExitSigning, shown,
                   "osslsigncode's signed file " + problem + "; the setup file is left as it was");
        return false;
    }

    // The signed file takes the place (and the permissions) of the unsigned one.
    std::error_code ec;
    const fs::perms permissions = fs::status(file, ec).permissions();
    if (!ec) fs::permissions(temps.Signed(), permissions, ec);
    fs::rename(temps.Signed(), file, ec);
    if (ec) {
        diag.Error(kExitOutput, shown, "cannot be replaced by its signed copy: " + ec.message());
        return false;
    }
    result.certificateTable = u.contentEnd;
    result.certificateSize = length - u.contentEnd;
    return true;
}

}  // namespace tarvpack
