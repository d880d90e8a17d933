// ChainQueue: the LZMA2 frames of a solid setup, decoded in order on one helper thread, one frame
// ahead of the extraction: while the calling thread writes out a frame, the next one decodes into
// the same ring (lzma_chain.h). Each frame of a chain needs the frames before it; the queue checks
// that it gets them in that order, and the reader starts a chain again from its first frame
// where it must (a file read again, a frame that failed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "payload/frame_queue.h"
#include "payload/helper_thread.h"
#include "payload/lzma_chain.h"
#include "payload/solid_layout.h"
#include "payload/stdio_file.h"

namespace tarv {

class ChainQueue : public DecodeQueue {
public:
    // For the LZMA2 streams of `streams` (a table that keeps CheckSolidStreams' rules). With a
    // helper, the queue holds two frames; without (`helper` false), one, decoded by the calling
    // thread when it is handed over.
    ChainQueue(bool helper, const std::vector<SolidStream>& streams);
    ~ChainQueue() override;
    ChainQueue(const ChainQueue&) = delete;
    ChainQueue& operator=(const ChainQueue&) = delete;

    std::size_t Count() const override { return count_; }
    bool Full() const override { return count_ == slots_.size(); }
    std::size_t FrontStream() const override { return slots_[head_].stream; }
    uint8_t* Input(std::size_t length) override;
    void Submit(std::size_t stream, std::size_t length, std::size_t unpacked) override;
    void SubmitRead(std::size_t stream, const BoundString& path, int64_t position, std::size_t length,
                    std::size_t unpacked) override;
    void SubmitUnread(std::size_t stream) override;
    std::size_t FirstToRead(std::size_t stream, std::size_t next) const override;
    Frame Front() override;
    void Pop() override;
    void Clear() override;

private:
    struct Slot {
        std::size_t stream = 0;
        bool unread = false;
        FrameStatus status = FrameStatus::kOk;
        LzmaChainDecoder::Region region;
        std::unique_ptr<uint8_t[]> input;
        std::size_t inputCapacity = 0;
        bool decoding = false;  // by the helper, now
    };

    // Whether `stream` may be decoded next, with the decoder where it stands now: the first frame
    // of a chain, or the frame after the one decoded last.
    bool Accepts(std::size_t stream) const;
    void Finish();
    template <typename Job>
    void Run(std::size_t stream, Job job);
    void Decode(Slot& slot, std::size_t length, std::size_t unpacked);
    Slot& Back() { return slots_[(head_ + count_) % slots_.size()]; }

    const std::vector<SolidStream>& streams_;
    std::vector<std::size_t> chainStart_;   // per stream
    std::vector<std::ptrdiff_t> previous_;  // the frame each goes on from, -1: none
    LzmaChainDecoder decoder_;
    // The last stream decoded, -1 when none or the chain broke since (read by the calling thread
    // only once the helper has ended).
    std::ptrdiff_t decoded_ = -1;
    bool helper_;
    HelperThread thread_;
    bool running_ = false;
    UniqueFile file_;  // what the helper reads frames from, and its path
    BoundString path_;
    std::vector<Slot> slots_;
    std::size_t head_ = 0, count_ = 0;
};

}  // namespace tarv
