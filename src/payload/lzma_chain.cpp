#include "payload/lzma_chain.h"

#include <algorithm>
#include <new>

#include "payload/crc32c.h"
#include "payload/lzma_sdk.h"

extern "C" {
#include <Lzma2Dec.h>
}

namespace tarv {
namespace {

using lzma_sdk::kAlloc;

}  // namespace

struct LzmaChainDecoder::State {
    CLzma2Dec lzma;
    bool probs = false;
};

uint32_t LzmaDictionaryOf(uint8_t property) {
    if (property >= 40) return 0xFFFFFFFFu;
    return (uint32_t{2} | (property & 1u)) << (property / 2 + 11);
}

LzmaChainDecoder::LzmaChainDecoder(std::size_t maxFrame) : maxFrame_(maxFrame) {}

LzmaChainDecoder::~LzmaChainDecoder() {
    if (state_ && state_->probs) Lzma2Dec_FreeProbs(&state_->lzma, &kAlloc);
}

bool LzmaChainDecoder::Prepare(uint8_t property) {
    if (!state_) {
        state_.reset(new (std::nothrow) State);
        if (!state_) return false;
        Lzma2Dec_CONSTRUCT(&state_->lzma);
    }
    if (state_->probs) Lzma2Dec_FreeProbs(&state_->lzma, &kAlloc);
    state_->probs = Lzma2Dec_AllocateProbs(&state_->lzma, property, &kAlloc) == SZ_OK;
    if (!state_->probs) return false;
    // The ring holds the dictionary and, while one frame is written out of it, the next one. It is
    // made once, for the largest dictionary a frame may ask for: a frame of the chain before may
    // still be written out of it while a chain starts. Only the pages a chain reaches are touched.
    if (!ring_) {
        const std::size_t size = std::max<std::size_t>(kLzmaMaxDictionary, 2 * maxFrame_);
        ring_.reset(new (std::nothrow) uint8_t[size]);
        if (!ring_) return false;
        ringSize_ = size;
    }
    // A new chain goes on where the last one ended in the ring, behind the frame still held.
    const std::size_t at = state_->lzma.decoder.dic == ring_.get() ? state_->lzma.decoder.dicPos : 0;
    state_->lzma.decoder.dic = ring_.get();
    state_->lzma.decoder.dicBufSize = ringSize_;
    Lzma2Dec_Init(&state_->lzma);
    state_->lzma.decoder.dicPos = at;
    property_ = property;
    return true;
}

FrameStatus LzmaChainDecoder::Decode(const uint8_t* in, std::size_t inSize, bool start, std::size_t unpacked,
                                     Region* region) {
    const bool goesOn = live_;
    live_ = false;
    if (inSize < kLzmaFrameOverhead || unpacked == 0 || unpacked > maxFrame_) return FrameStatus::kDamaged;
    const uint8_t property = in[0];
    if (property > 40) return FrameStatus::kDamaged;
    if (property > kLzmaMaxDictionaryProperty) return FrameStatus::kDictionaryTooLarge;
    if (start) {
        if (!Prepare(property)) return FrameStatus::kNoMemory;
    } else if (!goesOn || property != property_) {
        return FrameStatus::kDamaged;
    }
    CLzma2Dec& lzma = state_->lzma;
    if (lzma.decoder.dicPos == ringSize_) lzma.decoder.dicPos = 0;
    const std::size_t begin = lzma.decoder.dicPos;
    const std::size_t end = inSize - 4;
    std::size_t at = 1;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    for (std::size_t produced = 0; produced < unpacked;) {
        if (lzma.decoder.dicPos == ringSize_) lzma.decoder.dicPos = 0;
        const std::size_t from = lzma.decoder.dicPos;
        const std::size_t limit = std::min(ringSize_, from + (unpacked - produced));
        SizeT taken = end - at;
        if (Lzma2Dec_DecodeToDic(&lzma, limit, in + at, &taken, LZMA_FINISH_ANY, &status) != SZ_OK)
            return FrameStatus::kDamaged;
        const std::size_t got = lzma.decoder.dicPos - from;
        at += taken;
        produced += got;
        // The end mark too early, or the chunks ran out.
        if (got == 0 && (taken == 0 || status == LZMA_STATUS_FINISHED_WITH_MARK)) return FrameStatus::kDamaged;
    }
    // Exactly the frame's chunks: the last one ends here, the end mark follows, nothing after it.
    SizeT taken = end - at;
    if (Lzma2Dec_DecodeToDic(&lzma, lzma.decoder.dicPos, in + at, &taken, LZMA_FINISH_END, &status) != SZ_OK ||
        status != LZMA_STATUS_FINISHED_WITH_MARK || at + taken != end)
        return FrameStatus::kDamaged;
    Region r;
    r.first = ring_.get() + begin;
    r.firstSize = std::min(unpacked, ringSize_ - begin);
    r.second = ring_.get();
    r.secondSize = unpacked - r.firstSize;
    const uint32_t crc = Crc32c(Crc32c(0, r.first, r.firstSize), r.second, r.secondSize);
    const uint32_t stored = uint32_t{in[end]} | uint32_t{in[end + 1]} << 8 | uint32_t{in[end + 2]} << 16 |
                            uint32_t{in[end + 3]} << 24;
    if (crc != stored) return FrameStatus::kDamaged;
    // The end mark finished the decoder's stream; the next frame's chunks go on from here with the
    // same dictionary and state, as if the mark had not been there.
    lzma.state = 0;  // LZMA2_STATE_CONTROL
    *region = r;
    live_ = true;
    return FrameStatus::kOk;
}

}  // namespace tarv
