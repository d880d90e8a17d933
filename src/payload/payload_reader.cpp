#include "payload/payload_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "payload/crc32c.h"
#include "payload/pe_signature.h"
#include "payload/volume_names.h"
#include "text/decimal.h"
#include "text/path_helpers.h"

namespace tarv {
namespace {

// The folder of a path with its trailing separator. Setup paths use backslashes; a slash counts
// as well, since Windows accepts it and the native build's paths are made of them.
BoundString VolumeFolderOf(const BoundString& path) {
    BoundString folder = FolderPart(path);
    const int slash = path.ReverseFind('/');
    if (slash > folder.Length()) folder = path.Left(slash);
    return folder;
}

// Reads the trailer of an open file: its last 76 bytes, or, in a setup file, the 76 bytes before
// the certificate table that an Authenticode signature appends. False when the file is too short
// to hold one.
bool ReadTrailerOf(std::FILE* file, SetupTrailer& trailer, bool setupFile) {
    int64_t length = FileLength(file);
    uint8_t head[1024];
    const std::size_t headSize = static_cast<std::size_t>(std::min<int64_t>(length, sizeof head));
    if (setupFile && SeekTo(file, 0) && ReadExactly(file, head, headSize)) {
        length = TrailerEnd(FindSignatureFields(head, headSize), length);
    }
    if (length < static_cast<int64_t>(SetupTrailer::kSize)) return false;
    SetupTrailer::Bytes bytes;
    if (!SeekTo(file, length - static_cast<int64_t>(SetupTrailer::kSize))) return false;
    if (!ReadExactly(file, bytes.data(), bytes.size())) return false;
    return trailer.Parse(bytes.data(), bytes.size());
}

// For a reference that repeats the last d < 8 bytes: kRepeatIndex[d][k] = k mod d, and
// kRepeatSpan[d] = the smallest multiple of d that is at least 8.
constexpr uint8_t kRepeatIndex[8][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 2, 0, 1, 2, 0, 1},
    {0, 1, 2, 3, 0, 1, 2, 3}, {0, 1, 2, 3, 4, 0, 1, 2}, {0, 1, 2, 3, 4, 5, 0, 1}, {0, 1, 2, 3, 4, 5, 6, 0}};
constexpr uint8_t kRepeatSpan[8] = {8, 8, 8, 9, 8, 10, 12, 14};

// Number of consecutive 1 bits from bit 0 (flags hold at most 8 bits, so at most 8).
unsigned CountTrailingOnes(unsigned flags) { return static_cast<unsigned>(__builtin_ctz(~flags)); }

// A later part of a setup file's check, on a helper thread through a file of its own.
class PartCheck : public IntegrityHelper {
public:
    PartCheck(HelperThread& thread, const BoundString& path, uint8_t* buffer, std::size_t size)
        : thread_(thread), path_(path), buffer_(buffer), size_(size) {}

    bool Start(int64_t from, int64_t to) override {
        file_ = OpenFile(path_.CStr(), "rb");
        if (!file_ || !SeekTo(file_.get(), from)) return false;
        left_ = to - from;
        return started_ = thread_.Start([this] { Run(); });
    }
    bool Finish(uint32_t* crc) override {
        if (started_) thread_.Join();
        *crc = crc_;
        return ok_;
    }

private:
    void Run() {
        while (left_ > 0) {
            const auto n = static_cast<std::size_t>(std::min<int64_t>(left_, static_cast<int64_t>(size_)));
            if (!ReadExactly(file_.get(), buffer_, n)) return;
            crc_ = Crc32c(crc_, buffer_, n);
            left_ -= static_cast<int64_t>(n);
        }
        ok_ = true;
    }

    HelperThread& thread_;
    BoundString path_;
    uint8_t* buffer_;
    std::size_t size_;
    UniqueFile file_;
    int64_t left_ = 0;
    uint32_t crc_ = 0;
    bool ok_ = false;
    bool started_ = false;
};

}  // namespace

PayloadReader::PayloadReader(std::atomic<uint8_t>& installStop)
    : installStop_(installStop),
      buffers_(std::make_unique<Buffers>()),
      frameDecoders_(std::min(kMaxFrameDecoders, std::max(4u, HelperThread::Processors()))) {}

bool PayloadReader::OpenSetupFile(const BoundString& path) {
    // The trailer comes from the file that is then checked and read, held as a volume is. The
    // reader never holds two source files (they share one buffer).
    source_.reset();
    UniqueFile file = OpenFile(path.CStr(), kReadHeld, buffers_->sourceStdio.data(), kStdioBuffer);
    if (!file) return false;
    SetupTrailer trailer;
    if (!ReadTrailerOf(file.get(), trailer, true) || !SeekTo(file.get(), 0)) return false;
    trailer_ = trailer;
    volumeSize_ = trailer_.projectSize;
    setupPath_ = path;
    volumeFolder_ = VolumeFolderOf(path);
    Use(std::move(file), path);
    return true;
}

bool PayloadReader::ExtractProjectDocument(const BoundString& destination) {
    SetVolumeMode(false);
    const bool ok = ExtractFile(destination, trailer_.projectOffset, trailer_.projectSize, false);
    SetVolumeMode(true);
    return ok;
}

IntegrityCheck PayloadReader::CheckSetupFile(IntegrityProgress* progress) {
    IntegrityCheck check;
    if (!source_) {
        check.state = IntegrityState::kDamaged;
        check.fault = IntegrityFault::kUnreadable;
        return check;
    }
    // The decoding windows and the helper thread are idle before the first extraction.
    // Reads of whole stdio buffers go straight to the system, without a copy through the buffer.
    // A third reader runs on a thread and in memory of its own, for the check alone.
    HelperThread extraThread;
    const std::unique_ptr<uint8_t[]> extraBuffer(new uint8_t[kOutputBlock]);
    PartCheck second(helper_, setupPath_, buffers_->windows[1].data(), kOutputBlock);
    PartCheck third(extraThread, setupPath_, extraBuffer.get(), kOutputBlock);
    IntegrityHelper* const helpers[] = {&second, &third};
    check =
        CheckIntegrity(source_.get(), true, buffers_->windows[0].data(), kOutputBlock, progress, helpers, 2);
    if (!SeekTo(source_.get(), 0) && check.state == IntegrityState::kIntact) {
        check.state = IntegrityState::kDamaged;
        check.fault = IntegrityFault::kUnreadable;
    }
    positionInVolume_ = 0;
    setupSealed_ = check.state == IntegrityState::kIntact;
    volumeTable_ = setupSealed_ && check.version >= 2;
    volumeDigests_ = volumeTable_ ? check.volumeDigests : std::vector<VolumeDigest>();
    return check;
}

PayloadReader::VolumeOpen PayloadReader::OpenVolumeFile(const BoundString& path, bool checkIdentifier,
                                                        int32_t number) {
    source_.reset();
    // Held so that nobody can write, rename or delete it while it is read: the bytes decoded are
    // those checked below, through this same file.
    UniqueFile file = OpenFile(path.CStr(), kReadHeld, buffers_->sourceStdio.data(), kStdioBuffer);
    if (!file) return VolumeOpen::kMissing;
    if (checkIdentifier) {
        SetupTrailer volumeTrailer;
        if (!ReadTrailerOf(file.get(), volumeTrailer, false) || !volumeTrailer.SameSet(trailer_))
            return VolumeOpen::kForeign;
        if (!checkVolumes_) return SeekTo(file.get(), 0) ? Use(std::move(file), path) : VolumeOpen::kMissing;
        // Before anything is decoded from it. A volume is checked while no stream is being
        // decoded from a window (a stream that runs on into it is read through the input buffer
        // only), so the second window holds the reads.
        // With the setup file's volume table, the volume's SHA-256 comes from the same reads.
        VolumeDigest digest{};
        const IntegrityCheck check =
            CheckIntegrity(file.get(), false, buffers_->windows[kWindows - 1].data(), kOutputBlock, nullptr,
                           nullptr, 0, volumeTable_ ? &digest : nullptr);
        if (check.state == IntegrityState::kMismatch || check.state == IntegrityState::kDamaged) {
            damagedFault_ = check.fault;
            return VolumeOpen::kDamaged;
        }
        // A builder that seals its volumes writes each one's own number: another volume of this
        // set in this one's place would decode as garbage.
        if (check.state == IntegrityState::kIntact && volumeTrailer.volumeNumber != number) {
            damagedFault_ = IntegrityFault::kNone;
            return VolumeOpen::kDamaged;
        }
        // A builder that sealed the setup file sealed its volumes too: a volume without a record
        // lost its marker.
        if (check.state == IntegrityState::kAbsent && setupSealed_) {
            damagedFault_ = IntegrityFault::kRecordDamaged;
            return VolumeOpen::kDamaged;
        }
        // A volume's own record proves no origin: anyone can make it again for changed bytes. The
        // setup file's table, which its signature covers, says what each volume must be.
        if (volumeTable_) {
            const auto index = static_cast<std::size_t>(number) - 2;
            if (number < 2 || index >= volumeDigests_.size()) {
                damagedFault_ = IntegrityFault::kNoDigest;
                return VolumeOpen::kDamaged;
            }
            if (check.state != IntegrityState::kIntact || digest != volumeDigests_[index]) {
                damagedFault_ = IntegrityFault::kDigestMismatch;
                return VolumeOpen::kDamaged;
            }
        }
    } else {
        volumeFolder_ = VolumeFolderOf(path);
    }
    if (!SeekTo(file.get(), 0)) return VolumeOpen::kMissing;
    return Use(std::move(file), path);
}

PayloadReader::VolumeOpen PayloadReader::Use(UniqueFile file, const BoundString& path) {
    source_ = std::move(file);
    sourcePath_ = path;
    positionInVolume_ = 0;
    return VolumeOpen::kOpened;
}

bool PayloadReader::OpenVolume(const BoundString& path, bool checkIdentifier) {
    return OpenVolumeFile(path, checkIdentifier, volumeCounter_ + 1) == VolumeOpen::kOpened;
}

void PayloadReader::NoteDamagedVolume(const BoundString& path, int32_t number, IntegrityFault fault) {
    damagedFile_ = path;
    LogLine(log_, "volume %d at %s is damaged, cut short or of another setup: %s", number, path.CStr(),
            fault == IntegrityFault::kNone ? "its trailer is not this volume's" : IntegrityFaultText(fault));
    installStop_ = 1;
}

bool PayloadReader::NextVolume() {
    if (volumeCounter_ == std::numeric_limits<int32_t>::max()) return false;
    const int32_t number = volumeCounter_ + 1;
    const BoundString name = volumeFolder_ + VolumeFileName(number);
    // A path the user gives is for this volume only: the volume folder stays, so the next volume
    // is again looked for beside the setup file.
    damagedFault_ = IntegrityFault::kNone;
    const VolumeOpen opened = OpenVolumeFile(name, true, number);
    if (opened == VolumeOpen::kOpened) {
        LogLine(log_, "volume %d: %s", number, name.CStr());
    } else if (opened == VolumeOpen::kDamaged) {
        // This set's volume, but broken or misplaced: asking for another copy of it would only
        // hide that the copy is broken.
        NoteDamagedVolume(name, number, damagedFault_);
        return false;
    } else {
        LogLine(log_, "volume %d is not at %s%s", number, name.CStr(),
                opened == VolumeOpen::kForeign ? " (the file there is another setup's, or cut short)" : "");
        if (!AskForVolume(name, number)) {
            // A file of the right name that is not this set's volume is what stopped the run,
            // even when the user could not point to a better one.
            if (damagedFile_.IsEmpty() && opened == VolumeOpen::kForeign) {
                NoteDamagedVolume(name, number, IntegrityFault::kNone);
            } else if (damagedFile_.IsEmpty()) {
                volumeMissing_ = true;
                LogLine(log_, "volume %d is missing", number);
            }
            return false;
        }
    }
    volumeCounter_ = number;
    trailer_.volumeNumber = number;
    trailer_.field68 = number;
    return true;
}

bool PayloadReader::AskForVolume(const BoundString& expectedPath, int32_t number) {
    if (prompt_ == nullptr) return false;
    prompt_->ShowMainWindow(false);
    bool opened = false;
    for (;;) {
        const BoundString given = prompt_->AskForVolume(expectedPath, number);
        if (given.IsEmpty()) break;
        const VolumeOpen result = OpenVolumeFile(given, true, number);
        if (result == VolumeOpen::kOpened) {
            LogLine(log_, "volume %d: %s", number, given.CStr());
            opened = true;
            break;
        }
        // Another set's file may be a wrong pick: the prompt asks again. This set's, damaged, is not.
        if (result == VolumeOpen::kDamaged) {
            NoteDamagedVolume(given, number, damagedFault_);
            break;
        }
    }
    prompt_->ShowMainWindow(true);
    return opened;
}

bool PayloadReader::ReadFromSource(uint8_t* buffer, int64_t n) {
    if (!ReadExactly(source_.get(), buffer, static_cast<std::size_t>(n))) {
        readFailed_ = true;
        return false;
    }
    positionInVolume_ += n;
    return true;
}

bool PayloadReader::ReadSpan(uint8_t* buffer, int32_t n) {
    if (n < 0 || !source_) return false;
    int64_t rest = n;
    // A volume file holds volumeSize_ bytes of the payload and then its trailer: a read that
    // reaches past that share continues at the start of the next volume, as often as needed.
    while (volumeSize_ > 0 && positionInVolume_ + rest > volumeSize_) {
        const int64_t first = std::max<int64_t>(0, volumeSize_ - positionInVolume_);
        if (first > 0 && !ReadFromSource(buffer, first)) return false;
        buffer += first;
        rest -= first;
        if (!NextVolume()) {
            installStop_ = 1;
            return false;
        }
    }
    return rest == 0 || ReadFromSource(buffer, rest);
}

bool PayloadReader::MapPayloadOffset(int32_t offset, int64_t* seekTarget) {
    *seekTarget = offset;
    if (volumeMode_ && volumeSize_ > 0) {
        const int64_t volume = int64_t{offset} / volumeSize_ + 1;
        const int64_t position = offset % volumeSize_;
        // File lists have rising offsets, so a stream starts in the current volume or the next.
        if (volume != trailer_.volumeNumber && !NextVolume()) {
            installStop_ = 1;
            return false;
        }
        positionInVolume_ = position;
        *seekTarget = position;
    } else if (volumeMode_) {
        positionInVolume_ = offset;
    }
    return source_ != nullptr;
}

bool PayloadReader::ExtractFile(const BoundString& destination, int32_t offset, int32_t length, bool stored) {
    if (offset < 0 || length < 0) return false;
    readFailed_ = false;
    streamDamaged_ = false;
    writeErrno_ = 0;
    int64_t seekTarget = 0;
    if (!MapPayloadOffset(offset, &seekTarget)) return false;

    UniqueFile out = OpenOutput(destination);
    if (!out) return false;
    // The reader writes whole output blocks itself: a stdio buffer would only copy them once more.
    // Should the library refuse, the file simply stays buffered.
    std::setvbuf(out.get(), nullptr, _IONBF, 0);
    bool ok = true;
    if (length > 0) {
        ok = stored ? StoredCopy(out.get(), seekTarget, length) : DecodeLzss(out.get(), seekTarget, length);
    }
    if (ok && finishHook_) {
        ok = std::fflush(out.get()) == 0;
        if (ok) finishHook_(out.get());
    }
    const bool closed = CloseFile(out);
    return ok && closed;
}

bool PayloadReader::WriteAll(std::FILE* file, const uint8_t* bytes, std::size_t count,
                             std::atomic<int>& failure) {
    while (count > 0) {
        const std::size_t n = std::min<std::size_t>(count, kOutputBlock);
        if (std::fwrite(bytes, 1, n, file) != n) {
            failure = errno != 0 ? errno : EIO;
            return false;
        }
        bytes += n;
        count -= n;
    }
    return true;
}

bool PayloadReader::StoredCopy(std::FILE* destination, int64_t seekTarget, int32_t length) {
    if (!SeekTo(source_.get(), seekTarget)) {
        readFailed_ = true;
        return false;
    }
    // Blocks are read one at a time, as the volumes expect, and collected in the output region
    // so that they are written in large pieces.
    uint8_t* const held = buffers_->windows[0].data() + lzss::kRingSize;
    int32_t count = 0;
    bool readOk = true;
    for (int32_t left = length; left > 0;) {
        const int32_t n = std::min(left, kStoredBlock);
        readOk = ReadSpan(held + count, n);
        if (!readOk) break;
        count += n;
        left -= n;
        if (count > kOutputBlock - kStoredBlock) {
            if (!WriteAll(destination, held, static_cast<std::size_t>(count), writeErrno_)) return false;
            count = 0;
        }
    }
    // The blocks read before a failed read are written as well.
    return WriteAll(destination, held, static_cast<std::size_t>(count), writeErrno_) && readOk;
}

bool PayloadReader::RefillInput(int32_t& remaining, int32_t& fill) {
    if (remaining == 0) return false;
    const int32_t n = std::min(remaining, kInputBlock);
    if (!ReadSpan(buffers_->input.data(), n)) return false;
    remaining -= n;
    fill = n;
    return true;
}

bool PayloadReader::DecodeLzss(std::FILE* destination, int64_t seekTarget, int32_t length) {
    using namespace lzss;
    if (!SeekTo(source_.get(), seekTarget)) {
        readFailed_ = true;
        return false;
    }

    // Initial ring: positions 0..4077 spaces. Positions 4078..4095 are written before any sane
    // stream reads them; zeroing them keeps a stream independent of the one decoded before it.
    uint8_t* const win = buffers_->windows[0].data();
    std::memset(win, 0, kRingSize - kRingStart);
    std::memset(win + (kRingSize - kRingStart), kRingFill, kRingStart);
    LzssCursor cursor{kRingSize, kRingStart - kRingSize, 0, 0, length};

    // Taking turns needs every read of the stream to stay in the current source file: a volume
    // change may ask the user, which only the calling thread may do.
    const bool oneSource = volumeSize_ <= 0 || positionInVolume_ + length <= volumeSize_;
    const bool writeOk = length >= kTurnsLength && oneSource ? DecodeInTurns(destination, cursor)
                                                             : DecodeAlone(destination, cursor);
    return writeOk && !readFailed_ && installStop_.load() == 0;
}

bool PayloadReader::DecodeAlone(std::FILE* destination, LzssCursor& cursor) {
    uint8_t* const win = buffers_->windows[0].data();
    for (;;) {
        const bool full = DecodeBlock(win, cursor);
        const std::size_t count = full ? kOutputBlock : cursor.o - lzss::kRingSize;
        if (!WriteAll(destination, win + lzss::kRingSize, count, writeErrno_)) return false;
        if (!full) return true;
        // The block's last 4096 bytes become the ring, the bytes decoded past it follow.
        std::memmove(win, win + count, cursor.o - count);
        cursor.ringBase += count;
        cursor.o -= count;
    }
}

bool PayloadReader::DecodeInTurns(std::FILE* destination, const LzssCursor& start) {
    // Block k is decoded by thread k mod 2 in its own window; then that thread writes it while the
    // other decodes block k + 1. The cursor goes with the turn; the writes keep their order.
    struct Turns {
        std::atomic<uint64_t> decoded{0};  // blocks decoded, the next one's ring in place
        std::atomic<uint64_t> written{0};  // blocks written (or passed over after a failure)
        std::atomic<bool> ended{false};    // the stream's last block is decoded
        std::atomic<bool> failed{false};   // a write failed: nothing more is decoded or written
        LzssCursor cursor;                 // handed over with `decoded`
    } turns;
    turns.cursor = start;

    auto take = [&](unsigned self) {
        uint8_t* const win = buffers_->windows[self].data();
        uint8_t* const other = buffers_->windows[1 - self].data();
        for (uint64_t k = self;; k += 2) {
            helper_.WaitUntil([&] { return turns.decoded.load() >= k; });
            if (turns.ended.load()) return;
            LzssCursor cursor = turns.cursor;
            const bool full = !turns.failed.load() && DecodeBlock(win, cursor);
            const std::size_t count = full ? kOutputBlock : cursor.o - lzss::kRingSize;
            // The other window is free once the other thread has written block k - 1 from it.
            helper_.WaitUntil([&] { return turns.written.load() >= k; });
            if (full) {
                std::memcpy(other, win + count, cursor.o - count);
                cursor.ringBase += count;
                cursor.o -= count;
            } else {
                turns.ended = true;
            }
            turns.cursor = cursor;
            turns.decoded = k + 1;
            helper_.Notify();
            if (!turns.failed.load() && !WriteAll(destination, win + lzss::kRingSize, count, writeErrno_))
                turns.failed = true;
            turns.written = k + 1;
            helper_.Notify();
            if (!full) return;
        }
    };
    if (!helper_.Start([&] { take(1); })) {
        LzssCursor cursor = start;
        return DecodeAlone(destination, cursor);
    }
    take(0);
    helper_.Join();
    return !turns.failed.load();
}

bool PayloadReader::DecodeBlock(uint8_t* const win, LzssCursor& cursor) {
    using namespace lzss;
    constexpr std::size_t kHighTide = kRingSize + kOutputBlock;
    const uint8_t* const in = buffers_->input.data();
    // Locals while decoding, so that they live in registers.
    std::size_t o = cursor.o;
    const std::size_t ringBase = cursor.ringBase;
    int32_t index = cursor.index;
    int32_t fill = cursor.fill;
    int32_t remaining = cursor.remaining;

    auto next = [&](unsigned& byte) {
        if (index == fill) {
            if (!RefillInput(remaining, fill)) return false;
            index = 0;
        }
        byte = in[index++];
        return true;
    };
    auto reference = [&](unsigned b1, unsigned b2) {
        const unsigned position = b1 | ((b2 & 0xF0) << 4);
        const unsigned count = (b2 & 0x0F) + kMinMatch;
        // Ring position p holds the byte produced `distance` bytes ago (4096 when p is the write
        // position itself, whose old byte is read before it is overwritten).
        const unsigned distance = static_cast<unsigned>((o + ringBase - position - 1) & kRingMask) + 1;
        uint8_t* dst = win + o;
        const uint8_t* src = dst - distance;
        // Byte k of the reference is the byte `distance` before it, so the output repeats the
        // last `distance` bytes. It is copied eight bytes at a time, each piece reading only bytes
        // that are final by then; bytes past `count` land in the slack and are overwritten later.
        if (distance >= 8) {
            std::memcpy(dst, src, 8);
            std::memcpy(dst + 8, src + 8, 8);
            std::memcpy(dst + 16, src + 16, 8);
        } else {
            // A shorter repeat: lay out its first eight bytes from the source alone, then copy
            // from a whole number of repeats back (8 to 14 bytes).
            for (unsigned k = 0; k < 8; ++k) dst[k] = src[kRepeatIndex[distance][k]];
            const unsigned back = kRepeatSpan[distance];
            std::memcpy(dst + 8, dst + 8 - back, 8);
            std::memcpy(dst + 16, dst + 16 - back, 8);
        }
        o += count;
    };

    // Fullness is checked once per group of eight items: the slack behind the output region
    // holds what one group adds.
    auto run = [&] {
        while (o <= kHighTide) {
            if (fill - index >= static_cast<int32_t>(kMaxGroupBytes)) {
                // A whole group is in the input buffer: no end or refill checks per byte. Runs of
                // literals are copied eight bytes at a time (both buffers have slack for that).
                unsigned flags = in[index++];
                unsigned items = 8;
                for (;;) {
                    const unsigned literals = CountTrailingOnes(flags);  // at most `items`
                    std::memcpy(win + o, in + index, 8);
                    o += literals;
                    index += static_cast<int32_t>(literals);
                    items -= literals;
                    if (items == 0) break;
                    reference(in[index], in[index + 1]);
                    index += 2;
                    flags >>= literals + 1;
                    if (--items == 0) break;
                }
                continue;
            }
            // The group may straddle a refill or the end of the stream; the remaining flag
            // bits of a group cut off by the end are ignored, as is half a reference.
            unsigned flags;
            if (!next(flags)) return false;
            for (int item = 0; item < 8; ++item, flags >>= 1) {
                unsigned b1;
                if (!next(b1)) return false;
                if (flags & 1) {
                    win[o++] = static_cast<uint8_t>(b1);
                } else {
                    unsigned b2;
                    if (!next(b2)) return false;
                    reference(b1, b2);
                }
            }
        }
        return true;
    };
    const bool full = run();
    cursor.o = o;
    cursor.index = index;
    cursor.fill = fill;
    cursor.remaining = remaining;
    return full;
}

}  // namespace tarv
