// A setup set opened for reading back: its trailer, integrity record, project document and
// tables, and its files decoded through the same PayloadReader as the setup program's.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "file_list_entry.h"
#include "payload/integrity_check.h"
#include "payload/integrity_record.h"
#include "payload/payload_reader.h"
#include "payload/setup_trailer.h"
#include "project/install_project.h"
#include "text_convert.h"

namespace tarvpack {

// In file offsets: the trailer at a setup or volume file's end, and the integrity record before it.
constexpr int64_t kTrailerSize = static_cast<int64_t>(tarv::SetupTrailer::kSize);
constexpr int64_t kRecordSize = static_cast<int64_t>(tarv::kIntegrityRecordSize);

// What a file's integrity record says (docs/tarvpack.md, "The integrity record"): the setup
// program's own states.
using RecordState = tarv::IntegrityState;
struct RecordCheck {
    RecordState state = RecordState::kAbsent;
    int64_t covered = 0;    // with a record: the bytes before it (content, padding and volume table)
    int version = 0;        // of a record that reads: 1, or 2 with the volume table
    int64_t tableSize = 0;  // version 2: the volume table's bytes
    std::vector<tarv::VolumeDigest> volumeDigests;  // version 2: of volume 2, 3, ...
    std::string why;                                // for kDamaged and kMismatch
    // With `digest`: the SHA-256 of the whole file, when it was read to its end.
    tarv::VolumeDigest digest{};
    bool hasDigest = false;
};
// Reads and checks the record of `file` as the setup program does. `setupFile`: its trailer lies
// before a signature's certificate table, and the signature fields of its program image are left out.
// `digest`: also the SHA-256 of the whole file (a volume's), from the same reads.
RecordCheck CheckIntegrityRecord(const std::filesystem::path& file, bool setupFile, bool digest = false);
// The SHA-256 of a whole file; false when it cannot be read.
bool FileDigest(const std::filesystem::path& file, tarv::VolumeDigest* digest);

class SetupSet {
public:
    SetupSet();
    SetupSet(const SetupSet&) = delete;
    SetupSet& operator=(const SetupSet&) = delete;

    // Reads the trailer, decodes the project document to `projectPath` and reads it in the code
    // page that its first line declares. Errors (kExitDamaged) for a file that is no setup file or whose
    // project cannot be had.
    bool Open(const std::filesystem::path& setup, const std::filesystem::path& projectPath,
              Diagnostics& diag);

    const std::filesystem::path& Path() const { return path_; }
    int64_t FileLength() const { return fileLength_; }
    // Where the trailer ends: the file's end, or the start of a signature's certificate table.
    int64_t TrailerEnd() const { return trailerEnd_; }
    const tarv::SetupTrailer& Trailer() const { return trailer_; }
    // The setup file's integrity record as Open found it (intact or not).
    const RecordCheck& Record() const { return record_; }
    const tarv::InstallProject& Project() const { return project_; }
    // The project's code page: Big5 when the document declares encoding="Big5", else GB2312.
    ProjectCodePage CodePage() const { return codePage_; }
    const std::vector<FileListEntry>& Files() const { return files_; }
    // A solid setup: its files are named by their place in the unpacked space of its streams.
    bool Solid() const { return solid_; }
    const std::vector<tarv::SolidStream>& Streams() const { return streams_; }
    // What is wrong with a solid setup's tables (a stream line that does not read, the rules of
    // CheckSolidStreams and CheckSolidFiles); empty when nothing is.
    const std::string& TableProblem() const { return tableProblem_; }
    const std::vector<std::string>& Folders() const { return folders_; }
    int64_t DiskSize() const { return diskSize_; }
    std::string Setting(tarv::FieldCode code) const;
    // The volume that a payload offset maps to.
    int VolumeOf(int64_t offset) const;
    // The volume file of number n (1: the setup file).
    std::filesystem::path VolumePath(int n) const;

    // Decodes one file's stream (in a solid setup: the file by its place) to `destination` with the
    // payload reader. False with the reason.
    bool ExtractStream(const FileListEntry& entry, const std::filesystem::path& destination,
                       std::string& why);

private:
    void ReadSolidTables(const tarv::BoundStringList& files);

    std::filesystem::path path_;
    int64_t fileLength_ = 0;
    int64_t trailerEnd_ = 0;
    tarv::SetupTrailer trailer_;
    RecordCheck record_;
    tarv::InstallProject project_;
    ProjectCodePage codePage_;
    std::vector<FileListEntry> files_;
    std::vector<std::string> folders_;
    bool solid_ = false;
    std::vector<tarv::SolidStream> streams_;
    std::string tableProblem_;
    int64_t diskSize_ = 0;
    // Asked when a volume is not beside the setup file: there is no one to ask, so it notes the
    // volume and cancels, which ends the extraction.
    class CancellingPrompt : public tarv::VolumePrompt {
    public:
        tarv::BoundString AskForVolume(const tarv::BoundString& expectedPath, int volumeNumber) override {
            path = expectedPath;
            number = volumeNumber;
            return tarv::BoundString();
        }
        tarv::BoundString path;
        int number = 0;
    };

    std::atomic<uint8_t> installStop_{0};
    CancellingPrompt prompt_;
    tarv::PayloadReader reader_;
};

}  // namespace tarvpack
