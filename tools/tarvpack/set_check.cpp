// tarvpack extract and verify: the file list checked, then every file decoded, into a folder or to
// be counted; verify also checks the volumes and the records.
#include <algorithm>
#include <fstream>
#include <ostream>
#include <system_error>

#include "description.h"
#include "extraction_path.h"
#include "lzss_walk.h"
#include "pack_plan.h"
#include "scratch_folder.h"
#include "set_reader.h"
#include "text_helpers.h"

namespace tarvpack {

namespace fs = std::filesystem;
using tarv::FieldCode;

namespace {

// The checks that extraction and verification share: file list well formed, offsets rising.
bool CheckFileList(const SetupSet& set, Diagnostics& diag, bool contiguous) {
    const std::string shown = Shown(set.Path());
    const auto& files = set.Files();
    if (files.empty()) {
        diag.Error(kExitDamaged, shown, "the project has no file list");
        return false;
    }
    if (set.DiskSize() <= 0) {
        diag.Error(kExitDamaged, shown, "the project's DiskSize is not a positive number");
        return false;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileListEntry& e = files[i];
        const std::string line = "file list line " + std::to_string(i + 1);
        if (!e.problem.empty()) {
            diag.Error(kExitDamaged, shown, line + ": " + e.problem + ": " + set.CodePage().Display(e.line));
            return false;
        }
        // A solid setup's places follow one another by the rules of its tables.
        if (set.Solid()) continue;
        if (i > 0) {
            const int64_t end = files[i - 1].offset + files[i - 1].size;
            if (contiguous ? e.offset != end : e.offset < end) {
                diag.Error(kExitDamaged, shown,
                           line + ": the stream starts at " + std::to_string(e.offset) +
                               ", the one before ends at " + std::to_string(end) +
                               (contiguous ? "" : " (offsets must rise)"));
                return false;
            }
        }
    }
    if (set.Solid() && !set.TableProblem().empty()) {
        diag.Error(kExitDamaged, shown, "the solid setup's tables are damaged: " + set.TableProblem());
        return false;
    }
    return true;
}

}  // namespace

ExitCode ExtractSet(const fs::path& setup, const fs::path& folder, std::ostream& out, Diagnostics& diag) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        diag.Error(kExitOutput, Shown(folder), "cannot be made a folder");
        return diag.Code();
    }
    SetupSet set;
    if (!set.Open(setup, folder / "project.xml", diag)) return diag.Code();
    if (!CheckFileList(set, diag, false)) return diag.Code();
    std::vector<fs::path> targets;
    std::vector<fs::path> folders;
    const auto mapped = [&](const std::string& destination, fs::path& target) {
        std::string why;
        fs::path relative;
        if (!ExtractionPath(destination, relative, why, set.CodePage())) {
            diag.Error(kExitDamaged, Shown(setup),
                       "destination \"" + set.CodePage().Display(destination) + "\" " + why);
            return false;
        }
        target = folder / relative;
        return true;
    };
    for (const FileListEntry& e : set.Files()) {
        fs::path target;
        if (!mapped(e.destination, target)) return diag.Code();
        targets.push_back(target);
    }
    for (const std::string& f : set.Folders()) {
        fs::path target;
        if (!mapped(f, target)) return diag.Code();
        folders.push_back(target);
    }
    for (const fs::path& f : folders) fs::create_directories(f, ec);
    const fs::path temp = folder / ".tarvpack-extract.tmp";
    for (std::size_t i = 0; i < targets.size(); ++i) {
        std::string why;
        fs::create_directories(targets[i].parent_path(), ec);
        if (!set.ExtractStream(set.Files()[i], temp, why)) {
            fs::remove(temp, ec);
            const bool output = why.find("cannot be written") != std::string::npos;
            diag.Error(output ? kExitOutput : kExitDamaged, Shown(setup),
                       set.CodePage().Display(set.Files()[i].destination) + ": " + why);
            return diag.Code();
        }
        fs::rename(temp, targets[i], ec);
        if (ec) {
            fs::remove(temp, ec);
            diag.Error(kExitOutput, Shown(targets[i]), "cannot be written");
            return diag.Code();
        }
    }
    out << "extracted " << targets.size() << " file(s) and the project document to " << Shown(folder) << "\n";
    return kExitOk;
}

namespace {

std::string LineName(const SetupSet& set, std::size_t i) {
    return "file list line " + std::to_string(i + 1) + " (" +
           set.CodePage().Display(set.Files()[i].destination) + ")";
}

// Decodes every stream of an LZSS setup's file list, counting the installed files' bytes; empty, or
// the first fault.
std::string DecodeStreams(SetupSet& set, const fs::path& scratch, uint64_t& installed) {
    RawPayload raw(set);
    std::vector<uint8_t> buffer(1 << 16);
    const fs::path decoded = scratch / "stream";
    const auto& files = set.Files();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileListEntry& e = files[i];
        const std::string line = LineName(set, i);
        LzssWalk walk;
        for (int64_t done = 0; done < e.size;) {
            const auto n = static_cast<std::size_t>(
                std::min<int64_t>(e.size - done, static_cast<int64_t>(buffer.size())));
            if (!raw.Read(e.offset + done, buffer.data(), n))
                return line + ": the stream's bytes are missing";
            walk.Feed(buffer.data(), n);
            done += static_cast<int64_t>(n);
        }
        if (e.fileKind != tarv::FileKind::kStored && !walk.EndsOnItem())
            return line + ": the compressed stream is damaged (it ends inside a reference)";
        std::string why;
        if (!set.ExtractStream(e, decoded, why)) return line + ": " + why;
        std::error_code ec;
        const auto length = static_cast<uint64_t>(fs::file_size(decoded, ec));
        const uint64_t expected =
            e.fileKind == tarv::FileKind::kStored ? static_cast<uint64_t>(e.size) : walk.Decoded();
        if (ec || length != expected)
            return line + ": decodes to " + std::to_string(length) + " bytes, not " +
                   std::to_string(expected);
        if (IsCounted(e.kind)) installed += length;
    }
    return std::string();
}

// Decodes every file of a solid setup, in order, through the reader: the files fill the streams,
// so every frame is decoded whole and its checksum read. Empty, or the first fault.
std::string DecodeSolidFiles(SetupSet& set, const fs::path& decoded, uint64_t& installed) {
    const auto& files = set.Files();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileListEntry& e = files[i];
        std::string why;
        if (!set.ExtractStream(e, decoded, why)) return LineName(set, i) + ": " + why;
        std::error_code ec;
        const auto length = static_cast<int64_t>(fs::file_size(decoded, ec));
        if (ec || length != e.size)
            return LineName(set, i) + ": decodes to " + std::to_string(length) + " bytes, not " +
                   std::to_string(e.size);
        if (IsCounted(e.kind)) installed += static_cast<uint64_t>(length);
    }
    return std::string();
}

// Where the payload's streams end (the file list's streams, or a solid setup's), and that the
// set's first line and the trailer fit them: empty, or what is wrong.
std::string CheckLayout(const SetupSet& set, int64_t& end) {
    const auto& files = set.Files();
    if (set.Trailer().SetIdentifier().IsEmpty()) return "the trailer's set identifier is empty";
    if (files[0].fileKind != tarv::FileKind::kTemp ||
        set.CodePage().Upper(files[0].destination) != AsciiUpper(kLanguageDestination))
        return "the first file-list line is not the language file";
    const int64_t size = set.DiskSize();
    const auto& streams = set.Streams();
    const int64_t begin = set.Solid() ? streams.front().offset : files[0].offset;
    end = set.Solid() ? int64_t{streams.back().offset} + streams.back().length
                      : files.back().offset + files.back().size;
    if (begin <= 0) return "the first stream starts at offset 0, inside the program image";
    if (set.Trailer().projectOffset != std::min(end, size))
        return "the payload ends at " + std::to_string(end) + " but the project document begins at " +
               std::to_string(set.Trailer().projectOffset) +
               (end > size ? " (the setup file's share should be DiskSize = " + std::to_string(size) + ")"
                           : "");
    return std::string();
}

// How many volumes the payload needs, and that FileQty and the setup file's volume table agree
// with the file list: empty, or what is wrong.
std::string CheckCounts(const SetupSet& set, int& volumes) {
    int counted = 0;
    volumes = 1;
    for (const FileListEntry& e : set.Files()) {
        counted += IsCounted(e.kind) ? 1 : 0;
        if (set.Solid()) continue;
        volumes = std::max(volumes, set.VolumeOf(e.offset));
        if (e.size > 0) volumes = std::max(volumes, set.VolumeOf(e.offset + e.size - 1));
    }
    for (const tarv::SolidStream& stream : set.Streams())
        volumes = std::max(volumes, set.VolumeOf(int64_t{stream.offset} + stream.length - 1));
    if (StrictNumber(set.Setting(FieldCode::kFileQty)) != counted)
        return "FileQty is \"" + set.CodePage().Display(set.Setting(FieldCode::kFileQty)) +
               "\", the file list counts " + std::to_string(counted) + " lines";
    // Version 2: the setup file's table vouches for exactly the volumes the payload needs.
    const RecordCheck& record = set.Record();
    if (record.version >= 2 && record.volumeDigests.size() != static_cast<std::size_t>(volumes - 1))
        return "the integrity record holds the SHA-256 of " + std::to_string(record.volumeDigests.size()) +
               " volume file(s), the payload needs " + std::to_string(volumes - 1);
    return std::string();
}

// Volume v of a payload that ends at `end`: there, of this set and number, as long as its share,
// record and trailer make. Empty, or what is wrong; a record that does not match goes to
// `mismatch` (the first one only), reported after everything else.
std::string CheckVolume(const SetupSet& set, int v, int64_t end, std::string& mismatch) {
    const RecordCheck& record = set.Record();
    const int64_t size = set.DiskSize();
    const fs::path path = set.VolumePath(v);
    const std::string name = Shown(path.filename());
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return name + " (volume " + std::to_string(v) + "): missing";
    const int64_t share = std::max<int64_t>(0, std::min(size, end - static_cast<int64_t>(v - 1) * size));
    const auto length = static_cast<int64_t>(fs::file_size(path, ec));
    const RecordCheck volumeRecord = CheckIntegrityRecord(path, false, record.version >= 2);
    if (volumeRecord.state == RecordState::kDamaged) return name + ": " + volumeRecord.why;
    if (volumeRecord.state == RecordState::kMismatch && mismatch.empty())
        mismatch = name + ": " + volumeRecord.why;
    // A volume's own record proves no origin: only the setup file's digest tells a changed one
    // whose record was made again.
    if (record.version >= 2 && volumeRecord.state != RecordState::kDamaged) {
        tarv::VolumeDigest digest{};
        if (!volumeRecord.hasDigest && !FileDigest(path, &digest)) return name + ": cannot be read";
        if (volumeRecord.hasDigest) digest = volumeRecord.digest;
        if (digest != record.volumeDigests[static_cast<std::size_t>(v - 2)] && mismatch.empty())
            mismatch = name + ": " + tarv::IntegrityFaultText(tarv::IntegrityFault::kDigestMismatch);
    }
    const int64_t expected =
        share + (volumeRecord.state == RecordState::kAbsent
                     ? kTrailerSize
                     : static_cast<int64_t>(tarv::IntegrityPadding(share)) + kRecordSize + kTrailerSize);
    if (ec || length != expected)
        return name + ": " + std::to_string(length) +
               " bytes, but its share of the payload, its record and its trailer make " +
               std::to_string(expected) + " (cut short or damaged)";
    std::ifstream in(path, std::ios::binary);
    tarv::SetupTrailer::Bytes bytes{};
    in.seekg(length - kTrailerSize);
    in.read(reinterpret_cast<char*>(bytes.data()), kTrailerSize);
    tarv::SetupTrailer trailer;
    if (!in || !trailer.Parse(bytes.data(), bytes.size()) || !trailer.SameSet(set.Trailer()))
        return name + ": belongs to another set (its set identifier differs)";
    if (trailer.volumeNumber != v)
        return name + ": its trailer says volume " + std::to_string(trailer.volumeNumber);
    return std::string();
}

// Every file decoded, and their bytes as SoftwareSize says: empty, or what is wrong.
std::string CheckDecoding(SetupSet& set, const fs::path& scratch) {
    uint64_t installed = 0;
    const std::string problem = set.Solid() ? DecodeSolidFiles(set, scratch / "stream", installed)
                                            : DecodeStreams(set, scratch, installed);
    if (!problem.empty()) return problem;
    const std::string softwareSize = set.Setting(FieldCode::kSoftwareSize);
    const bool sizeOk = !softwareSize.empty() && softwareSize.size() <= 19 &&
                        softwareSize.find_first_not_of("0123456789") == std::string::npos &&
                        std::stoull(softwareSize) == installed;
    if (!sizeOk)
        return "the installed files decode to " + std::to_string(installed) + " bytes, SoftwareSize says \"" +
               set.CodePage().Display(softwareSize) + "\"";
    return std::string();
}

}  // namespace

ExitCode VerifySet(const fs::path& setup, std::ostream& out, Diagnostics& diag) {
    ScratchFolder scratch;
    if (!scratch.Valid()) {
        diag.Error(kExitOutput, "", "cannot make a scratch folder in the temp folder");
        return diag.Code();
    }
    SetupSet set;
    const std::string shown = Shown(setup);
    if (!set.Open(setup, scratch.Path() / "project.xml", diag)) return diag.Code();
    if (!CheckFileList(set, diag, true)) return diag.Code();
    // A mismatch is reported after the checks below, which say more precisely what is wrong.
    const RecordCheck& record = set.Record();
    std::string mismatch = record.state == RecordState::kMismatch ? shown + ": " + record.why : std::string();
    int64_t end = 0;
    int volumes = 1;
    std::string problem = CheckLayout(set, end);
    if (problem.empty()) problem = CheckCounts(set, volumes);
    for (int v = 2; problem.empty() && v <= volumes; ++v) problem = CheckVolume(set, v, end, mismatch);
    if (problem.empty()) problem = CheckDecoding(set, scratch.Path());
    if (!problem.empty()) {
        diag.Error(kExitDamaged, shown, problem);
        return diag.Code();
    }
    if (!mismatch.empty()) {
        diag.Error(kExitDamaged, "", mismatch);
        return diag.Code();
    }
    out << "OK: " << shown << ": " << set.Files().size() << " file(s), " << volumes << " volume(s), set "
        << set.CodePage().Display(set.Trailer().SetIdentifier().Bytes())
        << (record.state != RecordState::kIntact ? ", no integrity record"
            : record.version >= 2 ? ", integrity records intact (version 2: the volumes' SHA-256 match)"
                                  : ", integrity records intact (version 1)")
        << "\n";
    return kExitOk;
}

}  // namespace tarvpack
