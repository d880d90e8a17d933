#include "payload/lzss_encoder.h"

#include <algorithm>
#include <cstring>

#include "payload/lzss_format.h"

namespace tarv {
namespace {

constexpr unsigned kHashBits = 15;
constexpr std::size_t kChainSize = 8192;  // > window, so a link is never overwritten while in use
constexpr std::size_t kBufferSize = std::size_t{1} << 17;
constexpr unsigned kMaxChainSteps = 128;
constexpr uint64_t kWindow = lzss::kRingSize;
// Bytes the encoder wants ahead of the cursor: a whole match at the next position (lazy step).
constexpr uint64_t kLookahead = lzss::kMaxMatch + 1;

unsigned Hash3(const uint8_t* p) {
    const uint32_t v = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
}

}  // namespace

LzssEncoder::LzssEncoder() : buffer_(kBufferSize), head_(std::size_t{1} << kHashBits), chain_(kChainSize) {
    Reset();
}

void LzssEncoder::Reset() {
    std::fill(head_.begin(), head_.end(), -1);
    std::fill(chain_.begin(), chain_.end(), -1);
    std::memset(buffer_.data(), lzss::kRingFill, lzss::kRingStart);
    base_ = 0;
    end_ = lzss::kRingStart;
    cursor_ = lzss::kRingStart;
    inserted_ = 0;
    havePending_ = false;
    group_[0] = 0;
    groupSize_ = 1;
    groupBit_ = 1;
}

void LzssEncoder::Write(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out) {
    while (size > 0) {
        if (end_ - base_ == buffer_.size()) {
            // Keep the window behind the cursor; the cursor is far from base_ here, since
            // Encode leaves fewer than kLookahead bytes unencoded.
            const uint64_t keep = cursor_ - kWindow;
            std::memmove(buffer_.data(), At(keep), static_cast<std::size_t>(end_ - keep));
            base_ = keep;
        }
        const std::size_t n = std::min<std::size_t>(size, buffer_.size() - (end_ - base_));
        std::memcpy(buffer_.data() + (end_ - base_), data, n);
        end_ += n;
        data += n;
        size -= n;
        Encode(false, out);
    }
}

void LzssEncoder::Finish(std::vector<uint8_t>& out) {
    Encode(true, out);
    if (groupSize_ > 1) EndGroup(out);
    Reset();
}

void LzssEncoder::InsertUpTo(uint64_t at) {
    for (; inserted_ < at && inserted_ + 2 < end_; ++inserted_) {
        const unsigned h = Hash3(At(inserted_));
        chain_[inserted_ % kChainSize] = head_[h];
        head_[h] = static_cast<int64_t>(inserted_);
    }
}

LzssEncoder::Match LzssEncoder::FindMatch(uint64_t at) {
    InsertUpTo(at);
    Match best;
    const unsigned maxLength = static_cast<unsigned>(std::min<uint64_t>(lzss::kMaxMatch, end_ - at));
    if (maxLength < lzss::kMinMatch) return best;
    // A reference may reach back 4096 bytes: the ring slot it reads is overwritten only by the
    // byte the reference itself produces first, after reading it.
    const uint64_t lowest = at > kWindow ? at - kWindow : 0;
    const uint8_t* const here = At(at);
    int64_t candidate = head_[Hash3(here)];
    for (unsigned steps = 0;
         candidate >= 0 && static_cast<uint64_t>(candidate) >= lowest && steps < kMaxChainSteps; ++steps) {
        const auto c = static_cast<uint64_t>(candidate);
        const uint8_t* there = At(c);
        if (there[best.length] == here[best.length] || best.length == 0) {
            unsigned n = 0;
            while (n < maxLength && there[n] == here[n]) ++n;
            if (n > best.length) {
                best.length = n;
                best.position = c;
                if (n == maxLength) break;
            }
        }
        const int64_t older = chain_[c % kChainSize];
        if (older >= candidate) break;
        candidate = older;
    }
    if (best.length < lzss::kMinMatch) best.length = 0;
    return best;
}

void LzssEncoder::Encode(bool finishing, std::vector<uint8_t>& out) {
    while (finishing ? cursor_ < end_ : end_ - cursor_ >= kLookahead) {
        Match match = havePending_ ? pending_ : FindMatch(cursor_);
        havePending_ = false;
        if (match.length == 0) {
            EmitLiteral(*At(cursor_), out);
            ++cursor_;
            continue;
        }
        if (match.length < lzss::kMaxMatch && cursor_ + 1 < end_) {
            const Match next = FindMatch(cursor_ + 1);
            if (next.length > match.length) {
                EmitLiteral(*At(cursor_), out);
                ++cursor_;
                pending_ = next;
                havePending_ = true;
                continue;
            }
        }
        EmitReference(match, out);
        cursor_ += match.length;
    }
}

void LzssEncoder::EmitLiteral(uint8_t byte, std::vector<uint8_t>& out) {
    group_[0] |= static_cast<uint8_t>(groupBit_);
    group_[groupSize_++] = byte;
    groupBit_ <<= 1;
    if (groupBit_ == 0x100) EndGroup(out);
}

void LzssEncoder::EmitReference(const Match& match, std::vector<uint8_t>& out) {
    const auto position = static_cast<unsigned>(match.position & lzss::kRingMask);
    group_[groupSize_++] = lzss::ReferenceByte1(position);
    group_[groupSize_++] = lzss::ReferenceByte2(position, match.length);
    groupBit_ <<= 1;
    if (groupBit_ == 0x100) EndGroup(out);
}

void LzssEncoder::EndGroup(std::vector<uint8_t>& out) {
    out.insert(out.end(), group_, group_ + groupSize_);
    group_[0] = 0;
    groupSize_ = 1;
    groupBit_ = 1;
}

std::vector<uint8_t> LzssEncode(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size / 2 + 64);
    LzssEncoder encoder;
    encoder.Write(data, size, out);
    encoder.Finish(out);
    return out;
}

}  // namespace tarv
