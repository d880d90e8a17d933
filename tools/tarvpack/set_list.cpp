// tarvpack list: the trailer, the settings, a solid setup's streams and the file list as tables.
#include <algorithm>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <utility>

#include "payload/volume_names.h"
#include "project/project_ids.h"
#include "scratch_folder.h"
#include "set_reader.h"
#include "text/sha256.h"
#include "text_helpers.h"

namespace tarvpack {
namespace {

namespace fs = std::filesystem;
using tarv::FieldCode;

// Terminal columns of a UTF-8 text: East Asian characters take two.
std::size_t DisplayWidth(const std::string& utf8) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        width += n >= 3 ? 2 : 1;
        i += n;
    }
    return width;
}

std::string Pad(const std::string& text, std::size_t width) {
    const std::size_t shown = DisplayWidth(text);
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

std::string PadLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string PagesShown(const tarv::InstallProject& project) {
    using tarv::TaskIndex;
    static const std::pair<TaskIndex, const char*> kPages[] = {
        {TaskIndex::kWelcomePage, "welcome"},
        {TaskIndex::kLicencePage, "licence"},
        {TaskIndex::kReadmePage, "readme"},
        {TaskIndex::kUserInfoPage, "user information"},
        {TaskIndex::kProgramFolderPage, "program folder"},
        {TaskIndex::kInstallPathPage, "install path"},
        {TaskIndex::kProgressPage, "progress"},
        {TaskIndex::kFinishPage1, "finish (restart)"},
        {TaskIndex::kFinishPage2, "finish (programs to run)"},
    };
    std::string shown;
    for (const auto& page : kPages) {
        const tarv::Task* task = project.FindTask(tarv::TaskIdOfIndex(page.first));
        if (task == nullptr || !task->IsExecuted()) continue;
        shown += (shown.empty() ? "" : ", ") + std::string(page.second);
    }
    return shown.empty() ? "(none)" : shown;
}

std::string Megabytes(uint64_t bytes) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << static_cast<double>(bytes) / 1048576.0 << " MB";
    return text.str();
}

// The streams that hold a solid setup's file: "3", "3-4", or "-" for an empty file.
std::string StreamsOf(const SetupSet& set, const FileListEntry& e) {
    if (e.size == 0 || !set.TableProblem().empty()) return "-";
    const auto& streams = set.Streams();
    const auto holding = [&](int64_t at) {
        std::size_t s = 0;
        while (s + 1 < streams.size() && at >= streams[s].unpackedStart + streams[s].unpackedLength) ++s;
        return s + 1;
    };
    const std::size_t first = holding(e.offset), last = holding(e.offset + e.size - 1);
    return std::to_string(first) + (last != first ? "-" + std::to_string(last) : "");
}

// A solid setup's stream table: each stream's codec, where it lies and what it holds.
void ListStreams(const SetupSet& set, std::ostream& out) {
    if (!set.TableProblem().empty()) {
        out << "Streams        (damaged: " << set.TableProblem() << ")\n\n";
        return;
    }
    const auto& streams = set.Streams();
    const int64_t unpacked = streams.back().unpackedStart + streams.back().unpackedLength;
    out << "Streams        " << streams.size() << ", " << unpacked << " bytes unpacked (solid)\n\n"
        << PadLeft("#", 5) << "  Codec   " << PadLeft("Offset", 10) << "  " << PadLeft("Length", 10) << "  "
        << PadLeft("Start", 12) << "  " << PadLeft("Unpacked", 10) << "  Volume\n";
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const tarv::SolidStream& s = streams[i];
        const int first = set.VolumeOf(s.offset), last = set.VolumeOf(int64_t{s.offset} + s.length - 1);
        out << PadLeft(std::to_string(i + 1), 5) << "  " << Pad(tarv::StreamCodecName(s.codec), 6) << "  "
            << PadLeft(std::to_string(s.offset), 10) << "  " << PadLeft(std::to_string(s.length), 10) << "  "
            << PadLeft(std::to_string(s.unpackedStart), 12) << "  "
            << PadLeft(std::to_string(s.unpackedLength), 10) << "  " << first
            << (last != first ? "-" + std::to_string(last) : "") << "\n";
    }
    out << "\n";
}

}  // namespace

ExitCode ListSet(const fs::path& setup, std::ostream& out, Diagnostics& diag) {
    ScratchFolder scratch;
    SetupSet set;
    if (!scratch.Valid()) {
        diag.Error(kExitOutput, "", "cannot make a scratch folder in the temp folder");
        return diag.Code();
    }
    if (!set.Open(setup, scratch.Path() / "project.xml", diag)) return diag.Code();
    const tarv::SetupTrailer& t = set.Trailer();
    out << "Setup file     " << Shown(setup) << " (" << set.FileLength() << " bytes)\n"
        << "Set identifier " << set.CodePage().Display(t.SetIdentifier().Bytes()) << "\n"
        << "Project        offset " << t.projectOffset << ", " << t.projectSize << " bytes\n"
        << "Byte 68        " << t.field68
        << (static_cast<uint32_t>(t.field68) == tarv::kIntegrityMarker ? " (integrity record)" : "") << "\n"
        << "Volume number  " << t.volumeNumber << "\n";
    const RecordCheck& record = set.Record();
    if (record.version > 0) {
        out << "Integrity      version " << record.version
            << (record.state == RecordState::kIntact ? "" : " (does not match the file: see verify)");
        if (record.version >= 2) out << ", SHA-256 of " << record.volumeDigests.size() << " volume file(s)";
        out << "\n";
        for (std::size_t i = 0; i < record.volumeDigests.size(); ++i)
            out << "  " << std::left << std::setw(13)
                << tarv::VolumeFileName(static_cast<int32_t>(i + 2)).Bytes() << std::right
                << tarv::HexDigest(record.volumeDigests[i]) << "\n";
    }
    if (set.TrailerEnd() != set.FileLength())
        out << "Signature      certificate table of " << set.FileLength() - set.TrailerEnd() << " bytes at "
            << set.TrailerEnd() << "\n";
    out << "\n";
    const auto setting = [&](FieldCode code) { return set.CodePage().Display(set.Setting(code)); };
    const std::string softwareSize = set.Setting(FieldCode::kSoftwareSize);
    out << "Product        " << setting(FieldCode::kProjectName) << " " << setting(FieldCode::kProductVersion)
        << "\n"
        << "Company        " << setting(FieldCode::kCompanyDesc) << "\n"
        << "Install path   " << setting(FieldCode::kInstallPath) << "\n"
        << "DiskSize       " << setting(FieldCode::kDiskSize) << "\n"
        << "FileQty        " << setting(FieldCode::kFileQty) << "\n"
        << "SoftwareSize   " << set.CodePage().Display(softwareSize)
        << (AllDigits(softwareSize) ? " (" + Megabytes(std::stoull(softwareSize)) + ")" : std::string())
        << "\n"
        << "Pages          " << PagesShown(set.Project()) << "\n"
        << "Folders        " << set.Folders().size() << "\n\n";
    if (set.Solid()) ListStreams(set, out);
    std::vector<std::string> names;
    std::size_t width = 11;
    for (const FileListEntry& e : set.Files()) {
        names.push_back(set.CodePage().Display(e.problem.empty() ? e.destination : e.line));
        width = std::max(width, DisplayWidth(names.back()));
    }
    // A solid setup's files by their place; an LZSS setup's by their stream, with its codec.
    out << Pad("Destination", width) << "  " << PadLeft(set.Solid() ? "Position" : "Offset", 10) << "  "
        << PadLeft("Size", 10) << "  Kind  " << Pad("Time", 19)
        << (set.Solid() ? "  Stream\n" : "  Codec   Volume\n");
    for (std::size_t i = 0; i < set.Files().size(); ++i) {
        const FileListEntry& e = set.Files()[i];
        if (!e.problem.empty()) {
            out << names[i] << "  (malformed: " << e.problem << ")\n";
            continue;
        }
        out << Pad(names[i], width) << "  " << PadLeft(std::to_string(e.offset), 10) << "  "
            << PadLeft(std::to_string(e.size), 10) << "  " << Pad(std::string(1, e.kind), 4) << "  "
            << Pad(set.CodePage().Display(e.time), 19) << "  ";
        if (set.Solid()) {
            out << StreamsOf(set, e) << "\n";
        } else {
            out << Pad(e.fileKind == tarv::FileKind::kStored ? "stored" : "lzss", 6) << "  "
                << set.VolumeOf(e.offset) << "\n";
        }
    }
    out << "\n" << set.Files().size() << " file(s)\n";
    return kExitOk;
}

}  // namespace tarvpack
