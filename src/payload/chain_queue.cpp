#include "payload/chain_queue.h"

#include <algorithm>
#include <new>

namespace tarv {
namespace {

std::size_t LargestLzmaFrame(const std::vector<SolidStream>& streams) {
    int64_t largest = 1;
    for (const SolidStream& s : streams)
        if (IsLzma2(s.codec)) largest = std::max(largest, s.unpackedLength);
    return static_cast<std::size_t>(std::min(largest, kMaxFrameBytes));
}

}  // namespace

ChainQueue::ChainQueue(bool helper, const std::vector<SolidStream>& streams)
    : streams_(streams), decoder_(LargestLzmaFrame(streams)), helper_(helper) {
    chainStart_.resize(streams.size());
    previous_.assign(streams.size(), -1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].codec != StreamCodec::kLzma2More) start = i;
        chainStart_[i] = start;
        if (streams[i].codec == StreamCodec::kLzma2More) previous_[i] = static_cast<std::ptrdiff_t>(i) - 1;
    }
    slots_.resize(helper ? 2 : 1);
}

ChainQueue::~ChainQueue() { Clear(); }

void ChainQueue::Finish() {
    if (!running_) return;
    thread_.Join();
    running_ = false;
    for (Slot& slot : slots_) slot.decoding = false;
}

bool ChainQueue::Accepts(std::size_t stream) const {
    if (stream >= streams_.size() || !IsLzma2(streams_[stream].codec)) return false;
    if (streams_[stream].codec == StreamCodec::kLzma2) return true;
    return decoded_ >= 0 && previous_[stream] == decoded_;
}

std::size_t ChainQueue::FirstToRead(std::size_t stream, std::size_t next) const {
    return next <= stream && Accepts(next) ? next : chainStart_[stream];
}

uint8_t* ChainQueue::Input(std::size_t length) {
    Slot& slot = Back();
    if (slot.inputCapacity < length || !slot.input) {
        slot.input.reset();
        slot.inputCapacity = 0;
        slot.input.reset(new (std::nothrow) uint8_t[length > 0 ? length : 1]);
        if (!slot.input) return nullptr;
        slot.inputCapacity = length;
    }
    return slot.input.get();
}

void ChainQueue::Decode(Slot& slot, std::size_t length, std::size_t unpacked) {
    const bool start = streams_[slot.stream].codec == StreamCodec::kLzma2;
    slot.status = decoder_.Decode(slot.input.get(), length, start, unpacked, &slot.region);
    decoded_ = slot.status == FrameStatus::kOk ? static_cast<std::ptrdiff_t>(slot.stream) : -1;
}

template <typename Job>
void ChainQueue::Run(std::size_t stream, Job job) {
    // One decoder: the frame before must be done (its region is safe: the ring holds two frames);
    // then the decoder stands where this frame must start.
    Finish();
    const bool follows = Accepts(stream);
    Slot& slot = Back();
    ++count_;
    slot.stream = stream;
    slot.unread = false;
    slot.status = FrameStatus::kOk;
    slot.region = LzmaChainDecoder::Region();
    if (!follows) {
        // Not the frame after the one decoded last: it cannot be decoded on its own.
        decoded_ = -1;
        slot.status = FrameStatus::kDamaged;
        return;
    }
    const auto run = [job, &slot] { job(slot); };
    if (helper_) {
        slot.decoding = true;
        running_ = thread_.Start(run);
        if (running_) return;
        slot.decoding = false;
    }
    run();
}

void ChainQueue::Submit(std::size_t stream, std::size_t length, std::size_t unpacked) {
    Run(stream, [this, length, unpacked](Slot& slot) { Decode(slot, length, unpacked); });
}

void ChainQueue::SubmitRead(std::size_t stream, const BoundString& path, int64_t position, std::size_t length,
                            std::size_t unpacked) {
    // The slot's input buffer is made here, where allocation failures can be told.
    if (Input(length) == nullptr) {
        SubmitUnread(stream);
        return;
    }
    Run(stream, [this, path, position, length, unpacked](Slot& slot) {
        if (!file_ || !(path_ == path)) {
            file_ = OpenFile(path.CStr(), "rb");
            path_ = path;
        }
        if (!file_ || !SeekTo(file_.get(), position) || !ReadExactly(file_.get(), slot.input.get(), length)) {
            file_.reset();
            slot.unread = true;
            return;
        }
        Decode(slot, length, unpacked);
    });
}

void ChainQueue::SubmitUnread(std::size_t stream) {
    Finish();
    Slot& slot = Back();
    ++count_;
    slot.stream = stream;
    slot.unread = true;
    slot.status = FrameStatus::kOk;
    slot.decoding = false;
}

DecodeQueue::Frame ChainQueue::Front() {
    Slot& slot = slots_[head_];
    if (slot.decoding) Finish();
    Frame frame;
    frame.stream = slot.stream;
    frame.unread = slot.unread;
    frame.status = slot.status;
    frame.bytes = slot.region.first;
    frame.firstSize = slot.region.firstSize;
    frame.more = slot.region.second;
    frame.size = slot.region.firstSize + slot.region.secondSize;
    return frame;
}

void ChainQueue::Pop() {
    Slot& slot = slots_[head_];
    // The ring's room for the frame after it: no helper may still be decoding into it.
    if (slot.decoding) Finish();
    head_ = (head_ + 1) % slots_.size();
    --count_;
}

void ChainQueue::Clear() {
    Finish();
    head_ = count_ = 0;
}

}  // namespace tarv
