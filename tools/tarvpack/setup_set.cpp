#include "setup_set.h"

#include <array>
#include <fstream>
#include <system_error>

#include "payload/volume_names.h"
#include "project/project_ids.h"
#include "text/bound_string_list.h"
#include "text/code_page.h"
#include "text/sha256.h"
#include "text_helpers.h"

namespace tarvpack {

namespace fs = std::filesystem;
using tarv::BoundString;
using tarv::FieldCode;
using tarv::SubTaskType;

namespace {

tarv::UniqueFile OpenForReading(const fs::path& file) {
#ifdef _WIN32
    return tarv::UniqueFile(_wfopen(file.c_str(), L"rb"));
#else
    return tarv::UniqueFile(std::fopen(file.c_str(), "rb"));
#endif
}

}  // namespace

bool FileDigest(const fs::path& file, tarv::VolumeDigest* digest) {
    tarv::UniqueFile in = OpenForReading(file);
    if (!in) return false;
    std::vector<uint8_t> buffer(1 << 20);
    tarv::Sha256 hash;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
        hash.Add(buffer.data(), n);
        if (n < buffer.size()) break;
    }
    if (std::ferror(in.get())) return false;
    *digest = hash.Finish();
    return true;
}

RecordCheck CheckIntegrityRecord(const fs::path& file, bool setupFile, bool digest) {
    RecordCheck result;
    // The setup program's own check, on the file named in any script.
    tarv::UniqueFile in = OpenForReading(file);
    if (!in) {
        result.state = RecordState::kDamaged;
        result.why = "cannot be read";
        return result;
    }
    std::vector<uint8_t> buffer(1 << 20);
    tarv::IntegrityCheck check = tarv::CheckIntegrity(in.get(), setupFile, buffer.data(), buffer.size(),
                                                      nullptr, nullptr, 0, digest ? &result.digest : nullptr);
    result.hasDigest = digest && check.state == RecordState::kIntact;
    result.covered = check.covered;
    result.state = check.state;
    result.version = check.version;
    result.tableSize = check.tableSize;
    result.volumeDigests = std::move(check.volumeDigests);
    result.why = check.fault == tarv::IntegrityFault::kLengthMismatch
                     ? "the integrity record covers " + std::to_string(check.covered) + " bytes, but " +
                           std::to_string(check.trailerEnd - kTrailerSize - kRecordSize) + " lie before it"
                     : tarv::IntegrityFaultText(check.fault);
    return result;
}

SetupSet::SetupSet() : reader_(installStop_) {
    reader_.SetVolumePrompt(&prompt_);
    // verify reports every fault it finds and extract takes what can be read: the records are
    // checked last, on their own.
    reader_.SetCheckVolumes(false);
}

bool SetupSet::Open(const fs::path& setup, const fs::path& projectPath, Diagnostics& diag) {
    path_ = setup;
    const std::string shown = Shown(setup);
    std::error_code ec;
    if (!fs::is_regular_file(setup, ec)) {
        diag.Error(kExitDamaged, shown, "no such setup file");
        return false;
    }
    fileLength_ = static_cast<int64_t>(fs::file_size(setup, ec));
    std::ifstream in(setup, std::ios::binary);
    tarv::SetupTrailer::Bytes bytes{};
    if (ec || !in || fileLength_ < static_cast<int64_t>(bytes.size())) {
        diag.Error(kExitDamaged, shown, "too short to be a setup file");
        return false;
    }
    // A signed setup file: its trailer lies before the certificate table that the signature appended.
    {
        std::array<uint8_t, 1024> head{};
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        in.clear();
        trailerEnd_ = tarv::TrailerEnd(tarv::FindSignatureFields(head.data(), got), fileLength_);
    }
    if (trailerEnd_ < static_cast<int64_t>(bytes.size())) {
        diag.Error(kExitDamaged, shown, "too short to be a setup file");
        return false;
    }
    in.seekg(trailerEnd_ - static_cast<int64_t>(bytes.size()));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in || !trailer_.Parse(bytes.data(), bytes.size())) {
        diag.Error(kExitDamaged, shown, "cannot read the trailer");
        return false;
    }
    // With an integrity record, the padding, the volume table and the record lie between the
    // project and the trailer.
    record_ = CheckIntegrityRecord(setup, true);
    const RecordCheck& record = record_;
    if (record.state == RecordState::kDamaged) {
        diag.Error(kExitDamaged, shown, record.why);
        return false;
    }
    const int64_t projectEnd = static_cast<int64_t>(trailer_.projectOffset) + trailer_.projectSize;
    const int64_t contentEnd =
        record.state == RecordState::kAbsent ? trailerEnd_ - kTrailerSize : record.covered - record.tableSize;
    const int64_t padding =
        record.state == RecordState::kAbsent ? 0 : static_cast<int64_t>(tarv::IntegrityPadding(projectEnd));
    if (trailer_.projectOffset < 0 || trailer_.projectSize <= 0 || projectEnd + padding != contentEnd) {
        diag.Error(kExitDamaged, shown,
                   "the trailer does not fit the file (project document at " +
                       std::to_string(trailer_.projectOffset) + ", " + std::to_string(trailer_.projectSize) +
                       " bytes, in a file of " + std::to_string(fileLength_) +
                       "): not a setup file, or cut short");
        return false;
    }
    if (!reader_.OpenSetupFile(BoundString(setup.string())) ||
        !reader_.ExtractProjectDocument(BoundString(projectPath.string()))) {
        diag.Error(kExitDamaged, shown, "the project document cannot be decoded");
        return false;
    }
    {
        std::ifstream document(projectPath, std::ios::binary);
        std::string declaration;
        std::getline(document, declaration);
        codePage_ = ProjectCodePage::FromDeclaration(declaration);
    }
    const tarv::CodePageScope scope(codePage_.Id());
    project_.LoadProject(BoundString(projectPath.string()));
    if (project_.FindTask(tarv::TaskIdOfIndex(tarv::TaskIndex::kProjectSettings)) == nullptr) {
        diag.Error(kExitDamaged, shown, "the project document is damaged (it has no project settings)");
        return false;
    }
    tarv::BoundStringList values;
    const BoundString fileTask = tarv::TaskIdOfIndex(tarv::TaskIndex::kExtractFiles);
    project_.GetFieldValues(fileTask, SubTaskType::kSolidFileList, FieldCode::kFile, values);
    solid_ = values.Count() > 0;
    if (solid_) ReadSolidTables(values);
    if (!solid_) project_.GetFieldValues(fileTask, SubTaskType::kFileList, FieldCode::kFile, values);
    for (const BoundString& v : values) files_.push_back(ParseFileListEntry(v.Bytes(), codePage_, solid_));
    project_.GetFieldValues(fileTask, SubTaskType::kFolderList, FieldCode::kFolder, values);
    for (const BoundString& v : values) folders_.push_back(v.Bytes());
    diskSize_ = StrictNumber(Setting(FieldCode::kDiskSize));
    reader_.SetVolumeSize(diskSize_ > 0 ? static_cast<int32_t>(diskSize_) : 0);
    return true;
}

void SetupSet::ReadSolidTables(const tarv::BoundStringList& files) {
    tarv::BoundStringList lines;
    const BoundString fileTask = tarv::TaskIdOfIndex(tarv::TaskIndex::kExtractFiles);
    project_.GetFieldValues(fileTask, SubTaskType::kStreamList, FieldCode::kStream, lines);
    tarv::SolidTables tables = tarv::ReadSolidTables(lines, files);
    streams_ = std::move(tables.streams);
    if (tables.unreadLine > 0) {
        tableProblem_ = "stream table line " + std::to_string(tables.unreadLine) +
                        " does not read: " + lines.At(tables.unreadLine - 1).Bytes();
        return;
    }
    tableProblem_ = tables.problem;
    if (tableProblem_.empty()) reader_.SetSolidStreams(streams_);
}

std::string SetupSet::Setting(FieldCode code) const {
    return project_.GetFieldValue(tarv::TaskIdOfIndex(tarv::TaskIndex::kProjectSettings), SubTaskType::kGetAllVar, code)
        .Bytes();
}

int SetupSet::VolumeOf(int64_t offset) const {
    return diskSize_ > 0 ? static_cast<int>(offset / diskSize_) + 1 : 1;
}

fs::path SetupSet::VolumePath(int n) const {
    return n == 1 ? path_ : path_.parent_path() / tarv::VolumeFileName(n).Bytes();
}

bool SetupSet::ExtractStream(const FileListEntry& entry, const fs::path& destination, std::string& why) {
    installStop_ = 0;
    const BoundString path(destination.string());
    const bool extracted = solid_ ? reader_.ExtractMember(path, entry.offset, entry.size)
                                  : reader_.ExtractFile(path, static_cast<int32_t>(entry.offset),
                                                        static_cast<int32_t>(entry.size),
                                                        entry.fileKind == tarv::FileKind::kStored);
    if (extracted) return true;
    std::error_code ec;
    if (reader_.StreamDamaged()) {
        why = reader_.StreamDamage().Bytes();
    } else if (installStop_ != 0) {
        const int volume = prompt_.number > 0 ? prompt_.number : reader_.VolumeCounter() + 1;
        const std::string path = prompt_.path.IsEmpty() ? Shown(VolumePath(volume)) : prompt_.path.Bytes();
        why = "volume " + std::to_string(volume) + " (" + path + "): missing, or not of this set";
    } else if (!fs::exists(destination, ec)) {
        why = Shown(destination) + ": cannot be written";
    } else {
        why = "the stream cannot be read whole: the set is cut short";
    }
    return false;
}

}  // namespace tarvpack
