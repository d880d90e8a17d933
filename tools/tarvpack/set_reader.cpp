#include "set_reader.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iomanip>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <system_error>

#include "description.h"
#include "pack_plan.h"
#include "payload/crc32c.h"
#include "payload/integrity_check.h"
#include "payload/integrity_record.h"
#include "payload/volume_names.h"
#include "project/folder_variable_names.h"
#include "project/project_ids.h"
#include "text/bound_string_list.h"
#include "text/code_page.h"
#include "text/decimal.h"
#include "text/sha256.h"
#include "text_convert.h"
#include "text_helpers.h"

namespace tarvpack {
namespace {

namespace fs = std::filesystem;
using tarv::BoundString;
using tarv::FieldCode;
using tarv::SubTaskType;

// In file offsets: the trailer at a setup or volume file's end, and the integrity record before it.
constexpr int64_t kTrailerSize = static_cast<int64_t>(tarv::SetupTrailer::kSize);
constexpr int64_t kRecordSize = static_cast<int64_t>(tarv::kIntegrityRecordSize);

// The limit of ten digits keeps a following stoll or stoull from overflowing; an empty text is not
// a number.
bool AllDigits(const std::string& text) {
    return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

// A decimal number of at most 2147483647; -1 otherwise.
int64_t StrictNumber(const std::string& text) {
    // Signs, spaces and an empty text all give -1, so callers need only test for a negative
    // result. 2147483648 has ten digits and is parsed, then refused by the range test below.
    if (!AllDigits(text)) return -1;
    const long long value = std::stoll(text);
    return value <= 2147483647LL ? value : -1;
}

// A folder in the system's temp folder, removed with its contents at the end.
class ScratchFolder {
public:
    // Tries up to 100 random names and leaves path_ empty if none works; nothing is thrown for
    // that, so users must ask Valid first.
    ScratchFolder() {
        std::random_device random;
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const fs::path candidate = base / ("tarvpack-" + std::to_string(random()));
            // create_directory returns true only if it made the folder. One that already exists is
            // therefore not taken over, and the destructor cannot delete somebody else's files.
            if (fs::create_directory(candidate, ec)) path_ = candidate;
        }
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool Valid() const { return !path_.empty(); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Counts what an LZSS stream decodes to and whether it ends on an item boundary, without
// producing the bytes.
class LzssWalk {
public:
    // State carries over between calls, so a stream may be fed in pieces cut anywhere. A flag byte
    // governs eight items, lowest bit first: 1 is a literal byte, 0 a two-byte reference whose
    // second byte holds the length less 3 in its low four bits, so 3 to 18 bytes. The bytes 01 41
    // 10 02 decode to 6: one literal, then a reference of 2 + 3.
    void Feed(const uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const uint8_t b = data[i];
            // Must be tested before itemsLeft_. When the eighth item is a reference, the counter
            // is already 0 as its second byte arrives, and that byte would otherwise be taken for
            // a new flag byte.
            if (secondByte_) {
                decoded_ += (b & 0x0F) + 3u;
                secondByte_ = false;
            } else if (itemsLeft_ == 0) {
                flags_ = b;
                itemsLeft_ = 8;
            } else {
                const bool literal = (flags_ & 1) != 0;
                flags_ >>= 1;
                --itemsLeft_;
                if (literal) {
                    ++decoded_;
                } else {
                    secondByte_ = true;
                }
            }
        }
    }
    uint64_t Decoded() const { return decoded_; }
    // True for an empty stream too, and for one that ends before all eight items of its last flag
    // byte are used; only a reference cut in half gives false.
    bool EndsOnItem() const { return !secondByte_; }

private:
    uint64_t decoded_ = 0;
    unsigned flags_ = 0;
    int itemsLeft_ = 0;
    bool secondByte_ = false;
};

// The payload's raw bytes by offset, read from the setup file and the volume files.
class RawPayload {
public:
    // Keeps a reference, so the set must be open already and must outlive this object.
    explicit RawPayload(const SetupSet& set) : set_(set) {}

    // A request may cross volumes and is served in parts. With DiskSize 1000, 30 bytes from offset
    // 990 are read as 10 bytes at position 990 of volume 1 and 20 bytes at position 0 of volume 2.
    // After a false return the buffer may be partly filled.
    bool Read(int64_t offset, uint8_t* buffer, std::size_t count) {
        const int64_t size = set_.DiskSize();
        while (count > 0) {
            const int volume = set_.VolumeOf(offset);
            int64_t position = offset;
            std::size_t part = count;
            // Without a positive DiskSize there is one volume, and the offset is already the
            // position in the setup file.
            if (size > 0) {
                position = offset - static_cast<int64_t>(volume - 1) * size;
                part =
                    static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - position));
            }
            // The file stays open from one call to the next, so reading a stream in pieces does
            // not reopen it. Another volume gets a fresh stream object, free of any error state of
            // the last.
            if (volume != openVolume_) {
                file_ = std::make_unique<std::ifstream>(set_.VolumePath(volume), std::ios::binary);
                openVolume_ = volume;
            }
            if (!*file_) return false;
            file_->seekg(position);
            file_->read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(part));
            // A short read means that the volume ends before its share does.
            if (static_cast<std::size_t>(file_->gcount()) != part) return false;
            buffer += part;
            count -= part;
            offset += static_cast<int64_t>(part);
        }
        return true;
    }

private:
    const SetupSet& set_;
    std::unique_ptr<std::ifstream> file_;
    // Volumes count from 1, so 0 matches none and the first Read opens a file before file_ is
    // used.
    int openVolume_ = 0;
};

// Terminal columns of a UTF-8 text: East Asian characters take two.
std::size_t DisplayWidth(const std::string& utf8) {
    // The length of each character is taken from its lead byte, and three- and four-byte
    // characters are counted as two columns. A letter followed by one three-byte character is 4
    // bytes long but 3 columns wide.
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        width += n >= 3 ? 2 : 1;
        i += n;
    }
    return width;
}

// Measures in columns rather than bytes, so that names with East Asian characters still line up. A
// text that is too long is kept whole, not cut.
std::string Pad(const std::string& text, std::size_t width) {
    const std::size_t shown = DisplayWidth(text);
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

// Counts bytes, which is enough for the numbers and plain headings it is used on.
std::string PadLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Names the pages in the order of the table, not of the project's tasks. A task that is absent or
// not executed is left out. The IDs are the ones DescriptionTasks gives its pages.
std::string PagesShown(const tarv::InstallProject& project) {
    static const char* const kPages[][2] = {
        {"2002", "welcome"},          {"2003", "licence"},          {"2004", "readme"},
        {"2005", "user information"}, {"2006", "program folder"},   {"2007", "install path"},
        {"2008", "progress"},         {"2009", "finish (restart)"}, {"2010", "finish (programs to run)"},
    };
    std::string shown;
    for (const auto& page : kPages) {
        const tarv::Task* task = project.FindTask(page[0]);
        if (task == nullptr || !task->IsExecuted()) continue;
        shown += (shown.empty() ? "" : ", ") + std::string(page[1]);
    }
    return shown.empty() ? "(none)" : shown;
}

// In units of 1024 * 1024 bytes: 1572864 gives "1.50 MB".
std::string Megabytes(uint64_t bytes) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << static_cast<double>(bytes) / 1048576.0 << " MB";
    return text.str();
}

}  // namespace

FileListEntry ParseFileListEntry(const std::string& line, ProjectCodePage codePage, bool solid) {
    FileListEntry e;
    e.line = line;
    std::size_t commas[4];
    std::size_t from = 0;
    for (std::size_t& c : commas) {
        c = codePage.Find(line, ',', from);
        if (c == std::string::npos) {
            e.problem = "fewer than five fields";
            return e;
        }
        from = c + 1;
    }
    e.destination = line.substr(0, commas[0]);
    const std::string offset = line.substr(commas[0] + 1, commas[1] - commas[0] - 1);
    const std::string size = line.substr(commas[1] + 1, commas[2] - commas[1] - 1);
    e.kindText = line.substr(commas[2] + 1, commas[3] - commas[2] - 1);
    e.time = line.substr(commas[3] + 1);
    int64_t position = -1;
    if (solid && !tarv::ReadPlainDecimal(BoundString(offset), &position)) position = -1;
    e.offset = solid ? position : StrictNumber(offset);
    e.size = StrictNumber(size);
    const std::string kind = AsciiUpper(e.kindText);
    if (kind.size() == 1 && std::string("AEKLNRU").find(kind[0]) != std::string::npos) e.kind = kind[0];
    if (e.destination.empty()) {
        e.problem = "no destination";
    } else if (e.offset < 0) {
        e.problem = (solid ? "position \"" : "offset \"") + offset + "\" is not a number";
    } else if (e.size < 0) {
        e.problem = "size \"" + size + "\" is not a number";
    } else if (!solid && e.offset + e.size > 2147483647LL) {
        e.problem = "the stream ends beyond offset 2147483647";
    } else if (e.kind == '?') {
        e.problem = "unknown kind \"" + e.kindText + "\"";
    } else if (e.time.empty()) {
        e.problem = "no time";
    }
    return e;
}

bool ExtractionPath(const std::string& destination, fs::path& relative, std::string& why,
                    ProjectCodePage codePage) {
    const std::size_t close = codePage.Find(destination, ']');
    std::string variable;
    if (!destination.empty() && destination[0] == '[' && close != std::string::npos) {
        for (const std::string& name : FolderVariableNames())
            if (AsciiUpper(destination.substr(0, close + 1)) == AsciiUpper(name)) variable = name;
    }
    if (variable.empty()) {
        why = "does not begin with a known folder variable";
        return false;
    }
    const bool absolute = variable == tarv::FolderVariableText(tarv::FolderVariable::kAbsoluteDirectory);
    std::string rest = destination.substr(close + 1);
    if (!absolute && !rest.empty()) {
        if (rest[0] != '\\') {
            why = "has no \"\\\" after its folder variable";
            return false;
        }
        rest = rest.substr(1);
    }
    relative = fs::u8path(variable.substr(1, variable.size() - 2));
    if (rest.empty()) return true;
    std::size_t start = 0;
    for (int index = 0;; ++index) {
        // Big5 trail bytes may be 0x5C: only a backslash of its own separates names.
        const std::size_t slash = codePage.Find(rest, '\\', start);
        std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (absolute && index == 0 && part.size() == 2 && part[1] == ':' && part[0] != '.')
            part = part.substr(0, 1);
        std::string utf8;
        if (part.empty() || part == "." || part == ".." || part.find_first_of("/:") != std::string::npos ||
            part.find('\0') != std::string::npos) {
            why = "has an empty, \".\", \"..\" or unsafe name";
            return false;
        }
        if (!codePage.ToUtf8(part, utf8)) {
            why = std::string("has a name that is not ") + codePage.Name();
            return false;
        }
        relative /= fs::u8path(utf8);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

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

// The reader is given installStop_ and prompt_, and ExtractStream looks at both afterwards to find
// out why a stream failed.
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
    if (project_.FindTask("2401") == nullptr) {
        diag.Error(kExitDamaged, shown, "the project document is damaged (it has no project settings)");
        return false;
    }
    tarv::BoundStringList values;
    project_.GetFieldValues("2412", SubTaskType::kSolidFileList, FieldCode::kFile, values);
    solid_ = values.Count() > 0;
    if (solid_) ReadSolidTables(values);
    if (!solid_) project_.GetFieldValues("2412", SubTaskType::kFileList, FieldCode::kFile, values);
    for (const BoundString& v : values) files_.push_back(ParseFileListEntry(v.Bytes(), codePage_, solid_));
    project_.GetFieldValues("2412", SubTaskType::kFolderList, FieldCode::kFolder, values);
    for (const BoundString& v : values) folders_.push_back(v.Bytes());
    diskSize_ = StrictNumber(Setting(FieldCode::kDiskSize));
    reader_.SetVolumeSize(diskSize_ > 0 ? static_cast<int32_t>(diskSize_) : 0);
    return true;
}

void SetupSet::ReadSolidTables(const tarv::BoundStringList& files) {
    tarv::BoundStringList lines;
    project_.GetFieldValues("2412", SubTaskType::kStreamList, FieldCode::kStream, lines);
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

// The bytes are in the project's code page; callers pass them through Display before printing.
std::string SetupSet::Setting(FieldCode code) const {
    return project_.GetFieldValue("2401", SubTaskType::kGetAllVar, code).Bytes();
}

// Volumes count from 1. With DiskSize 1000, offset 999 is in volume 1 and offset 1000 in volume 2.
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
                                                        static_cast<int32_t>(entry.size), entry.kind == 'N');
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

namespace {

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
            out << Pad(e.kind == 'N' ? "stored" : "lzss", 6) << "  " << set.VolumeOf(e.offset) << "\n";
        }
    }
    out << "\n" << set.Files().size() << " file(s)\n";
    return kExitOk;
}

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
        if (e.kind != 'N' && !walk.EndsOnItem())
            return line + ": the compressed stream is damaged (it ends inside a reference)";
        std::string why;
        if (!set.ExtractStream(e, decoded, why)) return line + ": " + why;
        std::error_code ec;
        const auto length = static_cast<uint64_t>(fs::file_size(decoded, ec));
        const uint64_t expected = e.kind == 'N' ? static_cast<uint64_t>(e.size) : walk.Decoded();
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
    const auto fault = [&](const std::string& message) {
        diag.Error(kExitDamaged, shown, message);
        return diag.Code();
    };
    const auto& files = set.Files();
    if (set.Trailer().SetIdentifier().IsEmpty()) return fault("the trailer's set identifier is empty");
    // A mismatch is reported after the checks below, which say more precisely what is wrong.
    const RecordCheck& record = set.Record();
    std::string mismatch = record.state == RecordState::kMismatch ? shown + ": " + record.why : std::string();
    if (files[0].kind != 'K' ||
        set.CodePage().Upper(files[0].destination) != AsciiUpper(kLanguageDestination))
        return fault("the first file-list line is not the language file");
    const int64_t size = set.DiskSize();
    // Where the payload's streams begin and end: the file list's streams, or a solid setup's.
    const auto& streams = set.Streams();
    const int64_t begin = set.Solid() ? streams.front().offset : files[0].offset;
    const int64_t end = set.Solid() ? int64_t{streams.back().offset} + streams.back().length
                                    : files.back().offset + files.back().size;
    if (begin <= 0) return fault("the first stream starts at offset 0, inside the program image");
    if (set.Trailer().projectOffset != std::min(end, size))
        return fault("the payload ends at " + std::to_string(end) + " but the project document begins at " +
                     std::to_string(set.Trailer().projectOffset) +
                     (end > size
                          ? " (the setup file's share should be DiskSize = " + std::to_string(size) + ")"
                          : ""));
    int counted = 0;
    int volumes = 1;
    for (const FileListEntry& e : files) {
        counted += IsCounted(e.kind) ? 1 : 0;
        if (set.Solid()) continue;
        volumes = std::max(volumes, set.VolumeOf(e.offset));
        if (e.size > 0) volumes = std::max(volumes, set.VolumeOf(e.offset + e.size - 1));
    }
    for (const tarv::SolidStream& stream : streams)
        volumes = std::max(volumes, set.VolumeOf(int64_t{stream.offset} + stream.length - 1));
    if (StrictNumber(set.Setting(FieldCode::kFileQty)) != counted)
        return fault("FileQty is \"" + set.CodePage().Display(set.Setting(FieldCode::kFileQty)) +
                     "\", the file list counts " + std::to_string(counted) + " lines");
    // Version 2: the setup file's table vouches for exactly the volumes the payload needs.
    if (record.version >= 2 && record.volumeDigests.size() != static_cast<std::size_t>(volumes - 1))
        return fault("the integrity record holds the SHA-256 of " +
                     std::to_string(record.volumeDigests.size()) + " volume file(s), the payload needs " +
                     std::to_string(volumes - 1));
    for (int v = 2; v <= volumes; ++v) {
        const fs::path path = set.VolumePath(v);
        const std::string name = Shown(path.filename());
        std::error_code ec;
        if (!fs::is_regular_file(path, ec))
            return fault(name + " (volume " + std::to_string(v) + "): missing");
        const int64_t share = std::max<int64_t>(0, std::min(size, end - static_cast<int64_t>(v - 1) * size));
        const auto length = static_cast<int64_t>(fs::file_size(path, ec));
        const RecordCheck volumeRecord = CheckIntegrityRecord(path, false, record.version >= 2);
        if (volumeRecord.state == RecordState::kDamaged) return fault(name + ": " + volumeRecord.why);
        if (volumeRecord.state == RecordState::kMismatch && mismatch.empty())
            mismatch = name + ": " + volumeRecord.why;
        // A volume's own record proves no origin: only the setup file's digest tells a changed one
        // whose record was made again.
        if (record.version >= 2 && volumeRecord.state != RecordState::kDamaged) {
            tarv::VolumeDigest digest{};
            if (!volumeRecord.hasDigest && !FileDigest(path, &digest))
                return fault(name + ": cannot be read");
            if (volumeRecord.hasDigest) digest = volumeRecord.digest;
            if (digest != record.volumeDigests[static_cast<std::size_t>(v - 2)] && mismatch.empty())
                mismatch = name + ": " + tarv::IntegrityFaultText(tarv::IntegrityFault::kDigestMismatch);
        }
        const int64_t expected =
            share + (volumeRecord.state == RecordState::kAbsent
                         ? kTrailerSize
                         : static_cast<int64_t>(tarv::IntegrityPadding(share)) + kRecordSize + kTrailerSize);
        if (ec || length != expected)
            return fault(name + ": " + std::to_string(length) +
                         " bytes, but its share of the payload, its record and its trailer make " +
                         std::to_string(expected) + " (cut short or damaged)");
        std::ifstream in(path, std::ios::binary);
        tarv::SetupTrailer::Bytes bytes{};
        in.seekg(length - kTrailerSize);
        in.read(reinterpret_cast<char*>(bytes.data()), kTrailerSize);
        tarv::SetupTrailer trailer;
        if (!in || !trailer.Parse(bytes.data(), bytes.size()) || !trailer.SameSet(set.Trailer()))
            return fault(name + ": belongs to another set (its set identifier differs)");
        if (trailer.volumeNumber != v)
            return fault(name + ": its trailer says volume " + std::to_string(trailer.volumeNumber));
    }
    uint64_t installed = 0;
    const std::string problem = set.Solid() ? DecodeSolidFiles(set, scratch.Path() / "stream", installed)
                                            : DecodeStreams(set, scratch.Path(), installed);
    if (!problem.empty()) return fault(problem);
    const std::string softwareSize = set.Setting(FieldCode::kSoftwareSize);
    const bool sizeOk = !softwareSize.empty() && softwareSize.size() <= 19 &&
                        softwareSize.find_first_not_of("0123456789") == std::string::npos &&
                        std::stoull(softwareSize) == installed;
    if (!sizeOk)
        return fault("the installed files decode to " + std::to_string(installed) +
                     " bytes, SoftwareSize says \"" + set.CodePage().Display(softwareSize) + "\"");
    if (!mismatch.empty()) {
        diag.Error(kExitDamaged, "", mismatch);
        return diag.Code();
    }
    out << "OK: " << shown << ": " << files.size() << " file(s), " << volumes << " volume(s), set "
        << set.CodePage().Display(set.Trailer().SetIdentifier().Bytes())
        << (record.state != RecordState::kIntact ? ", no integrity record"
            : record.version >= 2 ? ", integrity records intact (version 2: the volumes' SHA-256 match)"
                                  : ", integrity records intact (version 1)")
        << "\n";
    return kExitOk;
}

}  // namespace tarvpack
