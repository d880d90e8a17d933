// PayloadReader's part for solid setups: files by their place in the unpacked space, from zstd
// frames decoded ahead on helper threads, and from stored streams.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "payload/payload_reader.h"
#include "text/decimal.h"

namespace tarv {

bool PayloadReader::WriteFrame(std::FILE* file, const DecodeQueue::Frame& frame, std::size_t from,
                               std::size_t count, std::atomic<int>& failure) {
    if (from < frame.firstSize) {
        const std::size_t n = std::min(count, frame.firstSize - from);
        if (!WriteAll(file, frame.bytes + from, n, failure)) return false;
        from += n;
        count -= n;
    }
    return count == 0 || WriteAll(file, frame.more + (from - frame.firstSize), count, failure);
}

bool PayloadReader::SetSolidStreams(std::vector<SolidStream> streams) {
    if (!CheckSolidStreams(streams).empty()) return false;
    solid_ = std::move(streams);
    frameSources_.assign(solid_.size(), BoundString());
    frames_.reset();
    // A chain decodes in order: one helper, one frame ahead of the extraction.
    if (std::any_of(solid_.begin(), solid_.end(), [](const SolidStream& s) { return IsLzma2(s.codec); }))
        frames_ = std::make_unique<ChainQueue>(frameDecoders_ > 0, solid_);
    else
        frames_ = std::make_unique<FrameQueue>(frameDecoders_);
    nextRead_ = 0;
    return true;
}

std::size_t PayloadReader::StreamAt(int64_t position) const {
    // The first stream whose range ends after `position`: streams are in unpacked order.
    const auto it = std::upper_bound(
        solid_.begin(), solid_.end(), position,
        [](int64_t p, const SolidStream& s) { return p < s.unpackedStart + s.unpackedLength; });
    return it == solid_.end() ? solid_.size() - 1 : static_cast<std::size_t>(it - solid_.begin());
}

bool PayloadReader::SeekSolid(int64_t offset) {
    int64_t target = offset;
    if (volumeMode_ && volumeSize_ > 0) {
        const int64_t volume = offset / volumeSize_ + 1;
        if (volume < trailer_.volumeNumber) {
            LogLine(log_, "a stream at payload offset %lld lies in volume %lld, which was already left",
                    static_cast<long long>(offset), static_cast<long long>(volume));
            readFailed_ = true;
            return false;
        }
        // A file passed over may leave whole volumes behind: they are opened in turn, so that each
        // is checked and the prompt asks for the next one in order.
        while (volume > trailer_.volumeNumber) {
            if (!NextVolume()) {
                installStop_ = 1;
                return false;
            }
        }
        target = offset % volumeSize_;
        positionInVolume_ = target;
    } else if (volumeMode_) {
        positionInVolume_ = offset;
    }
    if (!source_) return false;
    if (!SeekTo(source_.get(), target)) {
        readFailed_ = true;
        return false;
    }
    return true;
}

bool PayloadReader::InOpenSource(const SolidStream& s) const {
    if (!source_) return false;
    if (!volumeMode_ || volumeSize_ <= 0) return true;
    return s.offset / volumeSize_ + 1 == trailer_.volumeNumber &&
           s.offset % volumeSize_ + s.length <= volumeSize_;
}

bool PayloadReader::ReadAhead(std::size_t required, bool readHere) {
    while (!frames_->Full() && nextRead_ < solid_.size()) {
        const std::size_t r = nextRead_;
        const SolidStream& stream = solid_[r];
        const auto length = static_cast<std::size_t>(stream.length);
        const auto unpacked = static_cast<std::size_t>(stream.unpackedLength);
        // A stored stream is read when its bytes are written.
        if (stream.codec == StreamCodec::kStored) break;
        const bool inSource = InOpenSource(stream);
        if (inSource && !(readHere && r == required)) {
            // A helper reads it from the source file that is open, beside the others. A read that
            // fails there does not fail the file being written: the frame says so when its turn
            // comes, and is read again here.
            frameSources_[r] = sourcePath_;
            const int64_t position =
                volumeMode_ && volumeSize_ > 0 ? stream.offset % volumeSize_ : stream.offset;
            frames_->SubmitRead(r, sourcePath_, position, length, unpacked);
            ++nextRead_;
            continue;
        }
        // A volume is opened only for a file that needs it, so that its question comes when the
        // installation gets there; the question is asked here, on the extracting thread.
        if (r != required) break;
        uint8_t* const input = frames_->Input(length);
        if (input == nullptr) {
            LogLine(log_, "there is not enough memory to read stream %lld (%d bytes)",
                    static_cast<long long>(r + 1), stream.length);
            readFailed_ = true;
            return false;
        }
        const bool sought = SeekSolid(stream.offset);
        frameSources_[r] = sourcePath_;
        if (!sought || !ReadSpan(input, stream.length)) return false;
        ++nextRead_;
        frames_->Submit(r, length, unpacked);
    }
    return true;
}

bool PayloadReader::StreamFault(std::size_t s, FrameStatus status, const BoundString& file) {
    const SolidStream& stream = solid_[s];
    if (status == FrameStatus::kNoMemory) {
        LogLine(log_, "stream %lld: %s (%lld bytes)", static_cast<long long>(s + 1), FrameStatusText(status),
                static_cast<long long>(stream.unpackedLength));
        readFailed_ = true;
    } else {
        streamDamage_ =
            FormatLogLine("stream %lld (payload offset %d, %d bytes): %s", static_cast<long long>(s + 1),
                          stream.offset, stream.length, FrameStatusText(status));
        LogLine(log_, "%s, in %s", streamDamage_.CStr(), file.CStr());
        streamDamaged_ = true;
        if (damagedFile_.IsEmpty()) damagedFile_ = file;
        installStop_ = 1;
    }
    // What the queue holds after a fault is not to be trusted to follow on: it is read again.
    frames_->Clear();
    nextRead_ = s;
    return false;
}

bool PayloadReader::TakeFrame(std::size_t s, DecodeQueue::Frame* taken) {
    // Frames before this one are done with.
    while (frames_->Count() > 0 && frames_->FrontStream() < s) frames_->Pop();
    if (frames_->Count() == 0 || frames_->FrontStream() != s) {
        frames_->Clear();
        // A chain's frame needs the ones before it.
        nextRead_ = frames_->FirstToRead(s, nextRead_);
    }
    for (int attempt = 0;;) {
        if (!ReadAhead(frames_->Count() > 0 ? frames_->FrontStream() : nextRead_, attempt > 0)) {
            frames_->Clear();
            nextRead_ = s;
            return false;
        }
        const DecodeQueue::Frame frame = frames_->Front();
        if (!frame.unread) {
            if (frame.status != FrameStatus::kOk)
                return StreamFault(frame.stream, frame.status, frameSources_[frame.stream]);
            if (frame.stream == s) {
                *taken = frame;
                return true;
            }
            // A frame before it in its chain, decoded for the dictionary only.
            frames_->Pop();
            attempt = 0;
            continue;
        }
        // Read ahead and failed: read once more, here, so that the failure (a short read) is the
        // extraction's own.
        frames_->Clear();
        nextRead_ = frame.stream;
        if (attempt > 0) {
            readFailed_ = true;
            return false;
        }
        ++attempt;
    }
}

bool PayloadReader::CopyStored(std::FILE* destination, std::size_t s, int64_t from, int64_t count,
                               bool* written) {
    while (frames_->Count() > 0 && frames_->FrontStream() < s) frames_->Pop();
    frames_->Clear();
    const SolidStream& stream = solid_[s];
    nextRead_ = s + 1;
    if (!SeekSolid(int64_t{stream.offset} + from)) return false;
    uint8_t* const block = buffers_->windows[0].data();
    while (count > 0) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(count, kOutputBlock));
        if (!ReadSpan(block, n)) return false;
        *written = WriteAll(destination, block, static_cast<std::size_t>(n), writeErrno_);
        if (!*written) return true;
        count -= n;
    }
    return true;
}

bool PayloadReader::ExtractMember(const BoundString& destination, int64_t position, int64_t size) {
    readFailed_ = false;
    writeErrno_ = 0;
    streamDamaged_ = false;
    if (solid_.empty()) return false;
    const int64_t end = solid_.back().unpackedStart + solid_.back().unpackedLength;
    if (position < 0 || size < 0 || position > end || size > end - position) {
        streamDamage_ = FormatLogLine("a file at %lld (%lld bytes) lies outside the setup's streams",
                                      static_cast<long long>(position), static_cast<long long>(size));
        LogLine(log_, "%s", streamDamage_.CStr());
        streamDamaged_ = true;
        if (damagedFile_.IsEmpty()) damagedFile_ = setupPath_;
        installStop_ = 1;
        return false;
    }
    UniqueFile out = OpenOutput(destination);
    if (!out) return false;
    // Written straight from the decoded frames: a stdio buffer would only copy them once more.
    std::setvbuf(out.get(), nullptr, _IONBF, 0);
    bool ok = true;
    bool written = true;
    for (int64_t at = position, left = size; ok && written && left > 0;) {
        const std::size_t s = StreamAt(at);
        const SolidStream& stream = solid_[s];
        const int64_t from = at - stream.unpackedStart;
        const int64_t n = std::min(left, stream.unpackedLength - from);
        if (stream.codec == StreamCodec::kStored) {
            ok = CopyStored(out.get(), s, from, n, &written);
        } else {
            DecodeQueue::Frame frame;
            ok = TakeFrame(s, &frame);
            if (ok)
                written = WriteFrame(out.get(), frame, static_cast<std::size_t>(from), static_cast<std::size_t>(n),
                                     writeErrno_);
            // Its last byte written: the frame's buffer goes to the frames ahead.
            if (ok && written && from + n == stream.unpackedLength) frames_->Pop();
        }
        at += n;
        left -= n;
    }
    ok = ok && written && installStop_.load() == 0;
    if (ok && finishHook_) {
        ok = std::fflush(out.get()) == 0;
        if (ok) finishHook_(out.get());
    }
    const bool closed = CloseFile(out);
    return ok && closed;
}

bool PayloadReader::ExtractListed(const BoundString& destination, const FileEntry& entry) {
    if (IsSolid()) return ExtractMember(destination, entry.position, entry.size);
    return ExtractFile(destination, entry.offset, entry.size, entry.kind == FileKind::kStored);
}

}  // namespace tarv
