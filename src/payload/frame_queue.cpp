#include "payload/frame_queue.h"

#include <new>

namespace tarv {

bool FrameQueue::Buffer::Reserve(std::size_t size) {
    if (capacity >= size && bytes) return true;
    bytes.reset();
    capacity = 0;
    // A frame's buffer is large: without memory for it the frame fails, the program goes on.
    bytes.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
    if (!bytes) return false;
    capacity = size;
    return true;
}

FrameQueue::FrameQueue(unsigned decoders) : helpers_(decoders > 0) {
    for (unsigned i = 0; i < (decoders > 0 ? decoders : 1u); ++i)
        decoders_.push_back(std::make_unique<Decoder>());
    slots_.resize(decoders > 0 ? decoders + 1 : 1);
}

FrameQueue::~FrameQueue() { Clear(); }

void FrameQueue::Finish(Decoder& decoder) {
    if (decoder.slot < 0) return;
    decoder.thread.Join();
    slots_[static_cast<std::size_t>(decoder.slot)].decoder = -1;
    decoder.slot = -1;
}

uint8_t* FrameQueue::Input(std::size_t length) {
    // The helper that takes the next frame may still be decoding its last one from this buffer.
    Decoder& decoder = NextDecoder();
    Finish(decoder);
    return decoder.input.Reserve(length) ? decoder.input.bytes.get() : nullptr;
}

template <typename Job>
void FrameQueue::Run(std::size_t stream, std::size_t unpacked, Job job) {
    const std::size_t decoderIndex = submitted_ % decoders_.size();
    Decoder& decoder = *decoders_[decoderIndex];
    ++submitted_;
    Finish(decoder);
    Slot& slot = Back();
    ++count_;
    slot.stream = stream;
    slot.unread = false;
    slot.size = unpacked;
    slot.decoder = -1;
    if (!slot.output.Reserve(unpacked)) {
        slot.status = FrameStatus::kNoMemory;
        return;
    }
    const auto run = [job, &decoder, &slot] { job(decoder, slot); };
    if (helpers_) {
        decoder.slot = &slot - slots_.data();
        slot.decoder = static_cast<std::ptrdiff_t>(decoderIndex);
        if (decoder.thread.Start(run)) return;
        // No thread to be had: this frame is decoded here, as without helpers.
        decoder.slot = -1;
        slot.decoder = -1;
    }
    run();
}

void FrameQueue::Submit(std::size_t stream, std::size_t length, std::size_t unpacked) {
    Run(stream, unpacked, [length](Decoder& decoder, Slot& slot) {
        slot.status =
            decoder.zstd.Decode(decoder.input.bytes.get(), length, slot.output.bytes.get(), slot.size);
    });
}

void FrameQueue::SubmitRead(std::size_t stream, const BoundString& path, int64_t position, std::size_t length,
                            std::size_t unpacked) {
    Run(stream, unpacked, [path, position, length](Decoder& decoder, Slot& slot) {
        if (!decoder.file || !(decoder.path == path)) {
            decoder.file = OpenFile(path.CStr(), "rb");
            decoder.path = path;
        }
        if (!decoder.file || !decoder.input.Reserve(length) || !SeekTo(decoder.file.get(), position) ||
            !ReadExactly(decoder.file.get(), decoder.input.bytes.get(), length)) {
            decoder.file.reset();
            slot.unread = true;
            return;
        }
        slot.status =
            decoder.zstd.Decode(decoder.input.bytes.get(), length, slot.output.bytes.get(), slot.size);
    });
}

void FrameQueue::SubmitUnread(std::size_t stream) {
    Slot& slot = Back();
    ++count_;
    slot.stream = stream;
    slot.unread = true;
    slot.status = FrameStatus::kOk;
    slot.size = 0;
    slot.decoder = -1;
}

FrameQueue::Frame FrameQueue::Front() {
    Slot& slot = slots_[head_];
    if (slot.decoder >= 0) Finish(*decoders_[static_cast<std::size_t>(slot.decoder)]);
    Frame frame;
    frame.stream = slot.stream;
    frame.unread = slot.unread;
    frame.status = slot.status;
    frame.bytes = slot.output.bytes.get();
    frame.firstSize = slot.size;
    frame.size = slot.size;
    return frame;
}

void FrameQueue::Pop() {
    Slot& slot = slots_[head_];
    // Its buffer is taken by a later frame: no helper may still be writing into it.
    if (slot.decoder >= 0) Finish(*decoders_[static_cast<std::size_t>(slot.decoder)]);
    head_ = (head_ + 1) % slots_.size();
    --count_;
}

void FrameQueue::Clear() {
    for (const auto& decoder : decoders_) Finish(*decoder);
    head_ = count_ = 0;
}

}  // namespace tarv
