#include "set_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "ordered_work.h"
#include "payload/crc32c.h"
#include "payload/integrity_record.h"
#include "payload/lzss_encoder.h"
#include "payload/setup_trailer.h"
#include "payload/volume_names.h"
#include "project_builder.h"
#include "solid_pack.h"
#include "text/sha256.h"
#include "text_helpers.h"

namespace tarvpack {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = 1 << 20;  // source bytes read at a time
// This is 640 MiB, and kDiskSizeStep is 64 MiB; DiskSizeWithoutVolumes uses the step once the
// payload reaches the default.
constexpr int64_t kDefaultDiskSize = 671088640;
constexpr int64_t kDiskSizeStep = 64LL << 20;
const char* const kTempSuffix = ".tarvpack-tmp";

// Appends to the whole file name, extension included, so "Setup2.Cab" becomes
// "Setup2.Cab.tarvpack-tmp" in the same folder.
fs::path WithSuffix(const fs::path& path, const std::string& suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

// Appends the padding, the volume table (a setup file's, when given), the integrity record and
// `trailer` to the file at `path`, whose content is complete: the record's CRC covers that content
// (a PE image's signature fields as zeros, in the setup file), the table and the trailer. With
// `digest`, the SHA-256 of the whole file as sealed. False when the file cannot be read or written.
bool SealFile(const fs::path& path, const tarv::SetupTrailer& trailer, bool setupFile,
              const tarv::VolumeTable* table = nullptr, tarv::VolumeDigest* digest = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> buffer(kChunk);
    tarv::SignatureFields fields;
    uint32_t crc = 0;
    tarv::Sha256 hash;
    int64_t length = 0;
    for (;;) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        const std::size_t n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        if (length == 0 && setupFile) fields = tarv::FindSignatureFields(buffer.data(), n);
        crc = tarv::CrcSkippingSignatureFields(crc, buffer.data(), n, length, fields);
        hash.Add(buffer.data(), n);
        length += static_cast<int64_t>(n);
    }
    if (in.bad()) return false;
    in.close();
    const std::vector<uint8_t> padding(tarv::IntegrityPadding(length), 0);
    const std::vector<uint8_t> tableBytes = table != nullptr ? table->Serialize() : std::vector<uint8_t>();
    crc = tarv::Crc32c(crc, padding.data(), padding.size());
    crc = tarv::Crc32c(crc, tableBytes.data(), tableBytes.size());
    const auto trailerBytes = trailer.Serialize();
    tarv::IntegrityRecord record;
    record.coveredLength = static_cast<uint64_t>(length) + padding.size() + tableBytes.size();
    record.crc = tarv::Crc32c(crc, trailerBytes.data(), trailerBytes.size());
    const auto recordBytes = record.Serialize();
    if (digest != nullptr) {
        hash.Add(padding.data(), padding.size());
        hash.Add(tableBytes.data(), tableBytes.size());
        hash.Add(recordBytes.data(), recordBytes.size());
        hash.Add(trailerBytes.data(), trailerBytes.size());
        *digest = hash.Finish();
    }
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(padding.data()), static_cast<std::streamsize>(padding.size()));
    out.write(reinterpret_cast<const char*>(tableBytes.data()),
              static_cast<std::streamsize>(tableBytes.size()));
    out.write(reinterpret_cast<const char*>(recordBytes.data()),
              static_cast<std::streamsize>(recordBytes.size()));
    out.write(reinterpret_cast<const char*>(trailerBytes.data()),
              static_cast<std::streamsize>(trailerBytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// Takes the error_code overload so that a failed removal does not throw, which matters because
// destructors call this. A file that is already gone is no error.
void RemoveQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// The payload as one continuous run of bytes from offset 0 (the stub's first byte) on, cut into
// the setup file and volume files of `volumeSize` bytes each.
class VolumeSetWriter {
public:
    // A volumeSize of 0 means one undivided setup file. `diag` is kept by reference and must
    // outlive the writer.
    VolumeSetWriter(const fs::path& output, int64_t volumeSize, const std::string& identifier,
                    Diagnostics& diag)
        : output_(output), volumeSize_(volumeSize), identifier_(identifier), diag_(diag) {}
    // Without a successful Commit, every temporary file that was created is removed. The streams
    // are closed first because Windows does not delete a file that is still open this way.
    ~VolumeSetWriter() {
        if (committed_) return;
        setup_.close();
        volume_.close();
        for (const fs::path& temp : temps_) RemoveQuietly(temp);
    }
    VolumeSetWriter(const VolumeSetWriter&) = delete;
    VolumeSetWriter& operator=(const VolumeSetWriter&) = delete;

    // Must succeed before the first Write: volume 1 counts as opened from the start, so Write does
    // not open it itself.
    bool Open() { return OpenPart(1, setup_); }

    // Splits the data at volume boundaries. With volumes of 1000 bytes, 250 bytes at offset 900
    // become 100 bytes for volume 1 (room 1000 - 900) and, from offset 1000 on, 150 bytes for
    // volume 2.
    bool Write(const uint8_t* data, std::size_t size) {
        while (size > 0) {
            int64_t room = static_cast<int64_t>(size);
            int volume = 1;
            if (volumeSize_ > 0) {
                volume = static_cast<int>(offset_ / volumeSize_) + 1;
                room = std::min<int64_t>(room, volume * volumeSize_ - offset_);
            }
            // A volume is created when its first byte arrives, so a payload that ends exactly on a
            // boundary does not open the next one here.
            if (volume > openedVolumes_ && !NextVolume(volume)) return false;
            std::ofstream& out = volume == 1 ? setup_ : volume_;
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(room));
            if (!out) return WriteFailed(volume);
            data += room;
            size -= static_cast<std::size_t>(room);
            offset_ += room;
        }
        return true;
    }

    int64_t Offset() const { return offset_; }
    fs::path SetupTempPath() const { return TempPath(1); }

    // The stub opens the volume that a stream's offset maps to, and reads on through the volumes
    // that its bytes cover: all of them must exist, even one that holds no payload byte.
    void NoteStream(int64_t offset, int64_t length) {
        if (volumeSize_ <= 0) return;
        // With volumes of 1000 bytes, an empty stream at offset 2000 needs volume 3, although
        // Write has stopped at the end of volume 2.
        neededVolumes_ = std::max<int64_t>(neededVolumes_, offset / volumeSize_ + 1);
        // The last byte decides, hence the - 1: 100 bytes at offset 900 end at byte 999 and stay
        // in volume 1, while 101 bytes need volume 2.
        if (length > 0)
            neededVolumes_ = std::max<int64_t>(neededVolumes_, (offset + length - 1) / volumeSize_ + 1);
    }

    // Makes the volumes still needed, ends them with their trailers, and appends the project
    // document and the trailer to the setup file.
    bool Finish(const std::vector<uint8_t>& project, BuildResult& result) {
        while (openedVolumes_ < neededVolumes_)
            if (!NextVolume(openedVolumes_ + 1)) return false;
        if (!CloseVolume()) return false;
        const int64_t projectOffset = volumeSize_ > 0 ? std::min(offset_, volumeSize_) : offset_;
        const int64_t content = projectOffset + static_cast<int64_t>(project.size());
        // Every volume is sealed by now: the setup file's table vouches for each one as written.
        tarv::VolumeTable table;
        table.digests = digests_;
        const int64_t setupSize =
            content + static_cast<int64_t>(tarv::IntegrityPadding(content) + table.Size() +
                                           tarv::kIntegrityRecordSize + tarv::kTrailerSize);
        if (setupSize > kMaxSetOffset) {
            diag_.Error(kExitInput, Shown(output_),
                        "the setup file would be " + std::to_string(setupSize) +
                            " bytes, more than 2147483647; give a smaller --volume-size");
            return false;
        }
        tarv::SetupTrailer trailer;
        trailer.SetSetIdentifier(tarv::BoundString(identifier_));
        trailer.projectOffset = static_cast<int32_t>(projectOffset);
        trailer.projectSize = static_cast<int32_t>(project.size());
        trailer.field68 = static_cast<int32_t>(tarv::kIntegrityMarker);
        trailer.volumeNumber = 1;
        setup_.write(reinterpret_cast<const char*>(project.data()),
                     static_cast<std::streamsize>(project.size()));
        setup_.close();
        if (!setup_ || !SealFile(TempPath(1), trailer, true, &table)) return WriteFailed(1);
        result.volumeCount = openedVolumes_;
        result.setupSize = setupSize;
        result.projectSize = static_cast<int64_t>(project.size());
        return true;
    }

    // Renames the volumes, then the setup file, into place.
    bool Commit() {
        std::vector<fs::path> placed;
        // Goes from the highest number down to 1, so the setup file appears only once all its
        // volumes are in place. If a rename fails, the files already placed are removed here and
        // the remaining temporary ones by the destructor.
        for (int v = openedVolumes_; v >= 1; --v) {
            std::error_code ec;
            fs::rename(TempPath(v), FinalPath(v), ec);
            if (ec) {
                diag_.Error(kExitOutput, Shown(FinalPath(v)), "cannot be written: " + ec.message());
                for (const fs::path& p : placed) RemoveQuietly(p);
                return false;
            }
            placed.push_back(FinalPath(v));
        }
        committed_ = true;
        // Looks at the next number alone: after a set of 3 volumes that is Setup4.Cab.
        const fs::path stale = FinalPath(openedVolumes_ + 1);
        std::error_code ec;
        if (fs::exists(stale, ec))
            diag_.Warning(Shown(stale), "left from an earlier build: it is not part of this set");
        return true;
    }

private:
    fs::path FinalPath(int volume) const {
        return volume == 1 ? output_ : output_.parent_path() / tarv::VolumeFileName(volume).Bytes();
    }
    fs::path TempPath(int volume) const { return WithSuffix(FinalPath(volume), kTempSuffix); }

    bool OpenPart(int volume, std::ofstream& out) {
        const fs::path temp = TempPath(volume);
        std::error_code ec;
        // Tested early because the temporary name differs from the final one: it would open
        // without trouble, and the rename would fail only after the whole build.
        if (fs::is_directory(FinalPath(volume), ec)) {
            diag_.Error(kExitOutput, Shown(FinalPath(volume)), "is a folder");
            return false;
        }
        out.open(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            diag_.Error(kExitOutput, Shown(FinalPath(volume)), "cannot be created (does its folder exist?)");
            return false;
        }
        // Noted only after a successful open, so the destructor removes just the files that this
        // writer created or emptied.
        temps_.push_back(temp);
        return true;
    }

    // The order matters: CloseVolume takes the number of the volume it seals from openedVolumes_,
    // and both volumes share the stream volume_.
    bool NextVolume(int volume) {
        if (!CloseVolume()) return false;
        if (!OpenPart(volume, volume_)) return false;
        openedVolumes_ = volume;
        return true;
    }

    bool CloseVolume() {
        if (openedVolumes_ < 2 || !volume_.is_open()) return true;
        tarv::SetupTrailer trailer;
        trailer.SetSetIdentifier(tarv::BoundString(identifier_));
        trailer.field68 = static_cast<int32_t>(tarv::kIntegrityMarker);
        trailer.volumeNumber = openedVolumes_;
        volume_.close();
        tarv::VolumeDigest digest{};
        if (!volume_ || !SealFile(TempPath(openedVolumes_), trailer, false, nullptr, &digest))
            return WriteFailed(openedVolumes_);
        digests_.push_back(digest);
        return true;
    }

    bool WriteFailed(int volume) {
        diag_.Error(kExitOutput, Shown(FinalPath(volume)), "write failed (disk full?)");
        return false;
    }

    fs::path output_;
    int64_t volumeSize_;
    std::string identifier_;
    Diagnostics& diag_;
    std::ofstream setup_, volume_;
    std::vector<fs::path> temps_;
    int64_t offset_ = 0;
    int openedVolumes_ = 1;
    int64_t neededVolumes_ = 1;
    std::vector<tarv::VolumeDigest> digests_;  // of each volume sealed, volume 2 first
    bool committed_ = false;
};

// One stream as a worker compressed it: in memory, or (when large) in a spill file.
struct Compressed {
    bool ok = true;
    ExitCode code = kExitOk;
    std::string error;
    // On success the data is in one place: either all of it here with `spill` empty, or all of it
    // in the spill file with this vector empty.
    std::vector<uint8_t> bytes;
    fs::path spill;
    uint64_t spillSize = 0;
    // Source bytes read, later compared with the planned size. For a stored stream, WriteStreams
    // fills it in.
    uint64_t inputSize = 0;
};

class Pipeline {
public:
    Pipeline(const PackPlan& plan, const BuildOptions& options, unsigned threads)
        : plan_(plan), options_(options), threads_(threads), work_(plan.items.size(), 2 * threads + 2) {
        for (const PackItem& item : plan.items) bytesTotal_ += item.size;
    }
    ~Pipeline() { Stop(); }

    void Start() {
        work_.Start(threads_, [this] {
            return [this, encoder = tarv::LzssEncoder(), chunk = std::vector<char>(kChunk)](
                       std::size_t index, Compressed& result) mutable {
                if (plan_.items[index].kind != 'N') Compress(encoder, chunk, index, result);
            };
        });
    }

    // Waits for stream `index` (in order); calls progress while waiting.
    std::unique_ptr<Compressed> Take(std::size_t index) {
        return work_.Take(index, [&] { Report(index); });
    }

    void Written(std::size_t count) { work_.Release(count); }

    // For stored streams, which the writing thread copies; workers count the source bytes of
    // compressed ones themselves, so both add up towards bytesTotal_.
    void AddBytes(uint64_t n) { bytesDone_ += n; }
    void Report(std::size_t filesDone) {
        if (!options_.progress) return;
        BuildProgress p;
        p.filesDone = filesDone;
        p.filesTotal = plan_.items.size();
        p.bytesDone = bytesDone_.load();
        p.bytesTotal = bytesTotal_;
        options_.progress(p);
    }

    void Stop() {
        for (auto& r : work_.Stop())
            if (r && !r->spill.empty()) RemoveQuietly(r->spill);
    }

private:
    void Compress(tarv::LzssEncoder& encoder, std::vector<char>& chunk, std::size_t index,
                  Compressed& result) {
        const PackItem& item = plan_.items[index];
        std::ifstream in(item.source, std::ios::binary);
        if (!in) {
            Fail(result, kExitInput, item.source.u8string() + ": cannot be read");
            return;
        }
        std::ofstream spill;
        const auto flush = [&]() {
            if (result.spill.empty()) {
                result.spill = WithSuffix(options_.output, ".tarvpack-spill-" + std::to_string(index));
                spill.open(result.spill, std::ios::binary | std::ios::trunc);
            }
            spill.write(reinterpret_cast<const char*>(result.bytes.data()),
                        static_cast<std::streamsize>(result.bytes.size()));
            result.spillSize += result.bytes.size();
            result.bytes.clear();
            return static_cast<bool>(spill);
        };
        for (;;) {
            if (work_.Stopping()) break;
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got > 0) {
                encoder.Write(reinterpret_cast<const uint8_t*>(chunk.data()), got, result.bytes);
                result.inputSize += got;
                bytesDone_ += got;
                if (result.bytes.size() > options_.spillAbove && !flush()) break;
            }
            if (!in) break;
        }
        if (in.bad() || (!in.eof() && !in)) {
            Fail(result, kExitInput, item.source.u8string() + ": read error");
            encoder.Finish(result.bytes);
            return;
        }
        encoder.Finish(result.bytes);
        if (!result.spill.empty()) {
            if (!flush()) {
                Fail(result, kExitOutput, result.spill.u8string() + ": write failed (disk full?)");
                return;
            }
            spill.close();
            if (!spill) Fail(result, kExitOutput, result.spill.u8string() + ": write failed (disk full?)");
        }
    }

    static void Fail(Compressed& result, ExitCode code, const std::string& error) {
        result.ok = false;
        result.code = code;
        result.error = error;
    }

    const PackPlan& plan_;
    const BuildOptions& options_;
    unsigned threads_;
    std::atomic<uint64_t> bytesDone_{0};
    uint64_t bytesTotal_ = 0;
    OrderedWork<Compressed> work_;  // last: its workers are stopped before the rest goes
};

bool ReadWhole(const fs::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Copies a stored stream from its source, or a compressed one from its spill file.
bool CopyFile(const fs::path& path, VolumeSetWriter& writer, Pipeline* pipeline, uint64_t& copied,
              bool& readOk) {
    // Keeps two failures apart: a false return means that the writer failed and has reported it,
    // while `readOk` false leaves the message to the caller. `copied` is added to, not reset.
    std::ifstream in(path, std::ios::binary);
    readOk = static_cast<bool>(in);
    if (!in) return true;
    std::vector<char> chunk(kChunk);
    for (;;) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > 0) {
            if (!writer.Write(reinterpret_cast<const uint8_t*>(chunk.data()), got)) return false;
            copied += got;
            // The pipeline is null for spill files, whose source bytes the workers have already
            // counted.
            if (pipeline != nullptr) pipeline->AddBytes(got);
        }
        if (!in) break;
    }
    readOk = !in.bad();
    return true;
}

// Removes a spill file however its stream's writing ends.
struct SpillGuard {
    fs::path path;
    ~SpillGuard() {
        if (!path.empty()) RemoveQuietly(path);
    }
};

// Writes every stream in plan order; fills `records`.
bool WriteStreams(const PackPlan& plan, Pipeline& pipeline, VolumeSetWriter& writer,
                  std::vector<StreamRecord>& records, Diagnostics& diag) {
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        const PackItem& item = plan.items[i];
        std::unique_ptr<Compressed> c = pipeline.Take(i);
        // Lives for one pass of the loop, so the spill file goes as soon as its stream is written
        // or an error returns.
        const SpillGuard spillGuard{c->spill};
        if (!c->ok) {
            diag.Error(c->code, item.origin, c->error);
            return false;
        }
        const int64_t offset = writer.Offset();
        const uint64_t planned = item.kind == 'N' ? item.size : c->bytes.size() + c->spillSize;
        // Tested before any byte of the stream is written. For a compressed stream the size is
        // known exactly; for a stored one it is the planned size, which the check below confirms
        // after copying.
        if (offset + static_cast<int64_t>(planned) > kMaxSetOffset) {
            diag.Error(kExitInput, item.origin,
                       "the payload passes 2147483647 bytes here, the most a setup can address");
            return false;
        }
        uint64_t length = 0;
        bool readOk = true;
        if (item.kind == 'N') {
            if (!CopyFile(item.source, writer, &pipeline, length, readOk)) return false;
            c->inputSize = length;
        } else {
            if (!c->spill.empty()) {
                if (!CopyFile(c->spill, writer, nullptr, length, readOk)) return false;
            }
            // Writes nothing after a spill, since `bytes` is then empty.
            if (!writer.Write(c->bytes.data(), c->bytes.size())) return false;
            length += c->bytes.size();
        }
        if (!readOk) {
            diag.Error(kExitInput, item.origin, item.source.u8string() + ": cannot be read");
            return false;
        }
        // Catches a source that grew or shrank after the plan was made, whose figures would no
        // longer fit the stream.
        if (c->inputSize != item.size) {
            diag.Error(kExitInput, item.origin, item.source.u8string() + ": changed while it was packed");
            return false;
        }
        writer.NoteStream(offset, static_cast<int64_t>(length));
        records[i] = StreamRecord{offset, static_cast<int64_t>(length)};
        // Moves the window on by one, which may let a waiting worker start its next stream.
        pipeline.Written(i + 1);
        pipeline.Report(i + 1);
    }
    return true;
}

// Writes a solid setup's streams in order: the frames as the packer hands them over, each stored
// file copied from its source. Fills `solid`'s stream table.
bool WriteSolidStreams(const PackPlan& plan, const std::vector<PlannedStream>& streams, FramePacker& packer,
                       VolumeSetWriter& writer, const BuildOptions& options, SolidRecords& solid,
                       Diagnostics& diag) {
    uint64_t bytesTotal = 0;
    for (const PackItem& item : plan.items) bytesTotal += item.size;
    std::size_t filesDone = 0;
    uint64_t copied = 0;
    const auto report = [&] {
        if (!options.progress) return;
        BuildProgress p;
        p.filesDone = filesDone;
        p.filesTotal = plan.items.size();
        p.bytesDone = packer.BytesRead() + copied;
        p.bytesTotal = bytesTotal;
        options.progress(p);
    };
    for (std::size_t s = 0; s < streams.size(); ++s) {
        const PlannedStream& planned = streams[s];
        const PackItem& first = plan.items[planned.pieces.front().item];
        const auto tooFar = [&](uint64_t length) {
            if (writer.Offset() + static_cast<int64_t>(length) <= kMaxSetOffset) return false;
            diag.Error(kExitInput, first.origin,
                       "the payload passes 2147483647 bytes here, the most a setup can address");
            return true;
        };
        // Packed bytes as a stream of the table, holding `unpacked` bytes from `unpackedAt`.
        const auto write = [&](tarv::StreamCodec codec, const std::vector<uint8_t>& bytes, int64_t unpackedAt,
                               int64_t unpacked) {
            const int64_t offset = writer.Offset();
            if (tooFar(bytes.size()) || !writer.Write(bytes.data(), bytes.size())) return false;
            writer.NoteStream(offset, static_cast<int64_t>(bytes.size()));
            solid.streams.push_back({codec, static_cast<int32_t>(offset), static_cast<int32_t>(bytes.size()),
                                     unpackedAt, unpacked});
            return true;
        };
        if (planned.codec == tarv::StreamCodec::kStored) {
            const int64_t offset = writer.Offset();
            if (tooFar(first.size)) return false;
            uint64_t length = 0;
            bool readOk = true;
            if (!CopyFile(first.source, writer, nullptr, length, readOk)) return false;
            if (!readOk) {
                diag.Error(kExitInput, first.origin, first.source.u8string() + ": cannot be read");
                return false;
            }
            if (length != first.size) {
                diag.Error(kExitInput, first.origin,
                           first.source.u8string() + ": changed while it was packed");
                return false;
            }
            copied += length;
            writer.NoteStream(offset, static_cast<int64_t>(length));
            solid.streams.push_back({planned.codec, static_cast<int32_t>(offset), static_cast<int32_t>(length),
                                     planned.unpackedStart, planned.unpackedLength});
        } else {
            FramePacker::Frame packed = packer.Take(s, report);
            if (!packed.ok) {
                diag.Error(packed.code, packed.origin, packed.error);
                return false;
            }
            if (planned.codec == tarv::StreamCodec::kZstd) {
                if (!write(planned.codec, packed.bytes, planned.unpackedStart, planned.unpackedLength)) return false;
            } else {
                // A chain: its frames become streams of their own, one after the other.
                int64_t unpackedAt = planned.unpackedStart;
                for (std::size_t f = 0; f < packed.chain.size(); ++f) {
                    const tarv::LzmaFrame& frame = packed.chain[f];
                    if (!write(f == 0 ? tarv::StreamCodec::kLzma2 : tarv::StreamCodec::kLzma2More, frame.bytes,
                               unpackedAt, static_cast<int64_t>(frame.unpacked)))
                        return false;
                    unpackedAt += static_cast<int64_t>(frame.unpacked);
                }
            }
        }
        const int64_t written = planned.unpackedStart + planned.unpackedLength;
        while (filesDone < plan.items.size() &&
               solid.positions[filesDone] + static_cast<int64_t>(plan.items[filesDone].size) <= written)
            ++filesDone;
        report();
    }
    return true;
}

}  // namespace

int64_t DiskSizeWithoutVolumes(int64_t payloadEnd) {
    // Strictly beyond the end: an empty stream at the very end must still map to the setup file.
    if (payloadEnd < kDefaultDiskSize) return kDefaultDiskSize;
    // Rounds up to the next step, strictly above the end: a payload of exactly 671088640 bytes is
    // 10 steps and gives 11, or 738197504. In the topmost step the result would be 2147483648, so
    // it is capped at kMaxSetOffset.
    const int64_t size = (payloadEnd / kDiskSizeStep + 1) * kDiskSizeStep;
    return std::min<int64_t>(size, kMaxSetOffset);
}

// Gives 23 digits: 14 for local date and time, 3 for milliseconds and 6 random ones, which make it
// unlikely that two sets made in the same millisecond get the same identifier.
std::string NewSetIdentifier() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    // The two platform functions take the same arguments in opposite order; both fill the caller's
    // struct instead of a shared one.
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    // Room for any int in each field: the compiler cannot tell that they are all small.
    char text[96];
    std::random_device random;
    std::uniform_int_distribution<int> digits(0, 999999);
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d%06d", (local.tm_year + 1900) % 10000,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms), digits(random));
    return text;
}

bool WriteSet(const Description& description, const tarv::InstallProject* loaded, const PackPlan& plan,
              const BuildOptions& options, BuildResult& result, Diagnostics& diag) {
    std::vector<uint8_t> stub;
    if (!ReadWhole(options.stub, stub) || stub.empty()) {
        diag.Error(kExitInput, Shown(options.stub), "cannot read the stub (setup.exe)");
        return false;
    }
    result.stubSize = static_cast<int64_t>(stub.size());
    if (options.volumeSize > 0 && options.volumeSize <= result.stubSize) {
        diag.Error(kExitInput, Shown(options.stub),
                   "the volume size " + std::to_string(options.volumeSize) +
                       " is not larger than the stub (" + std::to_string(stub.size()) +
                       " bytes): the setup file could hold no payload");
        return false;
    }
    if (options.volumeSize > kMaxSetOffset) {
        diag.Error(kExitUsage, "", "the volume size may be at most 2147483647 bytes");
        return false;
    }
    result.setIdentifier = options.setIdentifier.empty() ? NewSetIdentifier() : options.setIdentifier;

    VolumeSetWriter writer(options.output, options.volumeSize, result.setIdentifier, diag);
    if (!writer.Open() || !writer.Write(stub.data(), stub.size())) return false;

    unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    threads =
        std::max<unsigned>(1, std::min<std::size_t>(threads, std::max<std::size_t>(1, plan.items.size())));
    std::vector<StreamRecord> records(plan.items.size());
    SolidRecords solid;
    const bool solidSet = options.codec != Codec::kLzss;
    if (solidSet) {
        const bool chains = options.codec == Codec::kLzma2;
        const std::vector<PlannedStream> streams =
            PlanSolidStreams(plan, options.frameBytes, solid.positions, chains);
        SolidSettings settings;
        settings.zstd.level = options.level;
        settings.zstd.windowLog = tarv::ZstdWindowLogFor(options.frameBytes);
        settings.lzma.level = options.level;
        settings.lzma.dictionary = options.dictionary;
        settings.lzma.frameBytes = options.frameBytes;
        // A packing thread takes about 90 MB at level 19: a 32-bit packer (the Windows kit's) has
        // the room for a few of them only.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        unsigned packers = options.threads      ? options.threads
                           : sizeof(void*) == 4 ? std::min(cores, 4u)
                                                : cores;
        // An LZMA2 chain's encoder takes about 12 times its dictionary (some 400 MB at 32 MiB): a
        // 32-bit packer has the room for two of them in its 2 GB, a 64-bit one is kept to 4 GB.
        if (chains) {
            const uint64_t room = sizeof(void*) == 4 ? uint64_t{1} << 30 : uint64_t{4} << 30;
            const uint64_t each = 12 * uint64_t{std::max<uint32_t>(options.dictionary, 1u << 20)};
            packers = std::max(1u, std::min<unsigned>(packers, static_cast<unsigned>(room / each)));
        }
        FramePacker packer(plan, streams, settings, packers);
        packer.Start();
        if (!WriteSolidStreams(plan, streams, packer, writer, options, solid, diag)) return false;
        result.streamCount = solid.streams.size();
    } else {
        Pipeline pipeline(plan, options, threads);
        pipeline.Start();
        if (!WriteStreams(plan, pipeline, writer, records, diag)) return false;
        result.streamCount = plan.items.size();
    }
    result.payloadEnd = writer.Offset();
    for (const PackItem& item : plan.items) result.sourceBytes += item.size;

    const int64_t diskSize =
        options.volumeSize > 0 ? options.volumeSize : DiskSizeWithoutVolumes(result.payloadEnd);
    const SetFigures figures = ComputeFigures(plan, diskSize);
    const tarv::InstallProject project =
        ComposeProject(description, loaded, plan, records, figures, solidSet ? &solid : nullptr);
    const std::string text = ProjectDocument(project, description.codePage);
    const std::vector<uint8_t> document =
        tarv::LzssEncode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!writer.Finish(document, result)) return false;
    if (options.beforeCommit && !options.beforeCommit(writer.SetupTempPath())) return false;
    return writer.Commit();
}

}  // namespace tarvpack
