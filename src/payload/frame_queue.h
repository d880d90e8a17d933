// FrameQueue: the zstd frames of a solid setup, decoded ahead of the extraction on helper threads.
// The calling thread reads each frame's bytes in payload order and hands them over; while it
// writes out the oldest decoded frame, the next ones decode side by side, one per helper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "payload/helper_thread.h"
#include "payload/stdio_file.h"
#include "payload/zstd_frame.h"
#include "text/bound_string.h"

namespace tarv {

// What the solid reader asks of the frames decoded ahead of it, whichever the codec: zstd frames
// side by side (FrameQueue) or an LZMA2 chain in order (ChainQueue). Frames are handed over in
// stream order and taken out in the same order.
class DecodeQueue {
public:
    virtual ~DecodeQueue() = default;
    virtual std::size_t Count() const = 0;
    virtual bool Full() const = 0;
    // The stream of the oldest frame held (Count() > 0).
    virtual std::size_t FrontStream() const = 0;
    // Room for the compressed bytes of the next frame handed over: valid until Submit. Null when
    // there is no memory for it. Not when Full().
    virtual uint8_t* Input(std::size_t length) = 0;
    // Hands over the `length` bytes written to Input() as stream `stream`, which unpacks to
    // `unpacked` bytes (at most kMaxFrameBytes).
    virtual void Submit(std::size_t stream, std::size_t length, std::size_t unpacked) = 0;
    // The same, but the helper reads the frame's `length` bytes itself, at `position` of the file
    // at `path` (kept open for the frames after), so that reading goes side by side as well. A
    // read that fails gives a frame that says so (unread).
    virtual void SubmitRead(std::size_t stream, const BoundString& path, int64_t position, std::size_t length,
                            std::size_t unpacked) = 0;
    // A frame whose bytes could not be had: it takes its turn like the others and says so.
    virtual void SubmitUnread(std::size_t stream) = 0;
    // The stream to hand over first so that `stream` can be decoded, when nothing is held and the
    // reading stands at `next`: `stream` itself for frames that are whole in themselves; for a
    // chain, `next` when the decoder goes on from there to `stream`, else the chain's first frame.
    virtual std::size_t FirstToRead(std::size_t stream, std::size_t next) const = 0;

    struct Frame {
        std::size_t stream = 0;
        bool unread = false;  // SubmitUnread: nothing was decoded
        FrameStatus status = FrameStatus::kOk;
        // The unpacked bytes (kOk): `size` of them, the first `firstSize` at `bytes`, the rest at
        // `more`; valid until Pop or Clear.
        const uint8_t* bytes = nullptr;
        std::size_t firstSize = 0;
        const uint8_t* more = nullptr;
        std::size_t size = 0;
    };
    // The oldest frame, once decoded (Count() > 0).
    virtual Frame Front() = 0;
    virtual void Pop() = 0;
    // Drops every frame, once the helpers have ended their work on them.
    virtual void Clear() = 0;
};

class FrameQueue : public DecodeQueue {
public:
    // With `decoders` helper threads the queue holds decoders + 1 frames; without any (0), one,
    // decoded by the calling thread when it is handed over.
    explicit FrameQueue(unsigned decoders);
    ~FrameQueue() override;
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    std::size_t Count() const override { return count_; }
    bool Full() const override { return count_ == slots_.size(); }
    std::size_t FrontStream() const override { return slots_[head_].stream; }
    uint8_t* Input(std::size_t length) override;
    void Submit(std::size_t stream, std::size_t length, std::size_t unpacked) override;
    void SubmitRead(std::size_t stream, const BoundString& path, int64_t position, std::size_t length,
                    std::size_t unpacked) override;
    void SubmitUnread(std::size_t stream) override;
    // zstd frames are each whole in themselves: the frames between are passed over.
    std::size_t FirstToRead(std::size_t stream, std::size_t) const override { return stream; }
    Frame Front() override;
    void Pop() override;
    void Clear() override;

private:
    // A buffer that keeps its size for the frames after.
    struct Buffer {
        std::unique_ptr<uint8_t[]> bytes;
        std::size_t capacity = 0;
        bool Reserve(std::size_t size);
    };
    struct Decoder {
        HelperThread thread;
        ZstdFrameDecoder zstd;
        Buffer input;
        std::ptrdiff_t slot = -1;  // the slot it is decoding into, -1: idle
        UniqueFile file;           // what it reads frames from, and its path
        BoundString path;
    };
    struct Slot {
        std::size_t stream = 0;
        bool unread = false;
        FrameStatus status = FrameStatus::kOk;
        Buffer output;
        std::size_t size = 0;
        std::ptrdiff_t decoder = -1;  // decoding it now, -1: decoded (or not at all)
    };

    Decoder& NextDecoder() { return *decoders_[submitted_ % decoders_.size()]; }
    void Finish(Decoder& decoder);
    // Takes the next slot for `stream` and runs `job` for it on the next decoder (here, without
    // helpers or a thread to be had).
    template <typename Job>
    void Run(std::size_t stream, std::size_t unpacked, Job job);
    Slot& Back() { return slots_[(head_ + count_) % slots_.size()]; }

    std::vector<std::unique_ptr<Decoder>> decoders_;  // at least one: without helpers, its state alone
    bool helpers_;
    std::vector<Slot> slots_;
    std::size_t head_ = 0, count_ = 0;
    std::size_t submitted_ = 0;
};

}  // namespace tarv
