#include "payload/lzss_encoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "payload/lzss_format.h"

namespace tarv {
namespace {

constexpr unsigned kHashBits = 14;
constexpr unsigned kHash3Bits = 16;
// Tree nodes are kept per position modulo 8192 (> window): a node is never reused while in reach.
constexpr uint32_t kTreeMask = 8191;
constexpr uint64_t kWindow = lzss::kRingSize;
// Parsing is optimal within a block; a reference never crosses a block's end, which costs at most
// a few bytes per block.
constexpr std::size_t kBlock = std::size_t{1} << 15;
constexpr std::size_t kBufferSize = kWindow + 2 * kBlock;
// Match lengths are measured eight bytes at a time, reading up to 7 bytes past the data.
constexpr std::size_t kSlack = 32;
// Table entries are positions less tableBase_, which moves up every so often so that they stay
// far below 2^32 however long the stream or the encoder's life.
constexpr uint64_t kRebaseAfter = uint64_t{1} << 20;
// Nodes visited per position at most; a bound for pathological data, not met by ordinary files.
constexpr unsigned kMaxTreeSteps = 256;
// Bits per item, flag bit included.
constexpr uint32_t kLiteralBits = 9;
constexpr uint32_t kReferenceBits = 17;
// Of the initial spaces only the last 18 positions are searched: a match of spaces found further
// back is found there too, just as long.
constexpr uint64_t kFirstSpaceSearched = lzss::kRingStart - lzss::kMaxMatch;

unsigned Hash3(const uint8_t* p) {
    const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    return (v * 2654435761u) >> (32 - kHash3Bits);
}

unsigned Hash4(const uint8_t* p) {
    const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return (v * 2654435761u) >> (32 - kHashBits);
}

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Equal leading bytes of `a` and `b`, at most `limit` (at most 18); reads up to 24 bytes of each.
unsigned MatchLength(const uint8_t* a, const uint8_t* b, unsigned limit) {
    for (unsigned n = 0; n < limit; n += 8) {
        const uint64_t x = Load64(a + n) ^ Load64(b + n);
        if (x != 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            n += static_cast<unsigned>(__builtin_ctzll(x)) / 8;
#else
            while (a[n] == b[n]) ++n;
#endif
            return std::min(n, limit);
        }
    }
    return limit;
}

}  // namespace

LzssEncoder::LzssEncoder()
    : buffer_(kBufferSize + kSlack),
      head_(std::size_t{1} << kHashBits),
      tree_(2 * (kTreeMask + 1)),
      latest3_(std::size_t{1} << kHash3Bits),
      matchLength_(kBlock),
      matchDistance_(kBlock),
      step_(kBlock) {
    Reset();
}

void LzssEncoder::Reset() {
    // A new stream starts where the last one ended and never looks before its origin: entries of
    // earlier streams are never followed. A new encoder's zero entries lie before position 1.
    origin_ = std::max<uint64_t>(end_, 1);
    std::memset(buffer_.data(), lzss::kRingFill, lzss::kRingStart);
    base_ = origin_;
    end_ = origin_ + lzss::kRingStart;
    blockStart_ = end_;
    inserted_ = origin_ + kFirstSpaceSearched;
    group_[0] = 0;
    groupSize_ = 1;
    groupBit_ = 1;
}

void LzssEncoder::Write(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out) {
    while (size > 0) {
        if (end_ - base_ == kBufferSize) {
            // Fewer than kBlock + 18 bytes wait to be encoded, so this frees nearly kBlock bytes.
            const uint64_t keep = blockStart_ - kWindow;
            std::memmove(buffer_.data(), At(keep), static_cast<std::size_t>(end_ - keep));
            base_ = keep;
        }
        const std::size_t n = std::min<std::size_t>(size, kBufferSize - (end_ - base_));
        std::memcpy(buffer_.data() + (end_ - base_), data, n);
        end_ += n;
        data += n;
        size -= n;
        while (end_ - blockStart_ >= kBlock + lzss::kMaxMatch) EncodeBlock(blockStart_ + kBlock, out);
    }
}

void LzssEncoder::Finish(std::vector<uint8_t>& out) {
    while (blockStart_ < end_) EncodeBlock(std::min<uint64_t>(blockStart_ + kBlock, end_), out);
    if (groupSize_ > 1) EndGroup(out);
    Reset();
}

void LzssEncoder::EncodeBlock(uint64_t blockEnd, std::vector<uint8_t>& out) {
    FindMatches(blockEnd);
    ChooseItems(blockEnd);
    EmitItems(blockEnd, out);
    blockStart_ = blockEnd;
}

void LzssEncoder::FindMatches(uint64_t blockEnd) {
    // Matches may run past the block's end (the parse then shortens them): the longest match at
    // every position is measured against the bytes up to 18 past it, which keeps the trees exact.
    const uint64_t lookaheadEnd = std::min<uint64_t>(end_, blockEnd + lzss::kMaxMatch);
    if (lookaheadEnd - tableBase_ > kRebaseAfter) Rebase(std::min(inserted_, blockStart_));
    uint32_t distance = 0;
    for (; inserted_ < blockStart_; ++inserted_) InsertAndFind(inserted_, lookaheadEnd, distance);
    for (uint64_t at = blockStart_; at < blockEnd; ++at) {
        const std::size_t k = static_cast<std::size_t>(at - blockStart_);
        const unsigned length = InsertAndFind(at, lookaheadEnd, distance);
        matchLength_[k] = static_cast<uint8_t>(length);
        matchDistance_[k] = static_cast<uint16_t>(distance);
    }
    inserted_ = blockEnd;
}

// Moves tableBase_ up to 8192 or more bytes before `lowest`, the first position still to be
// searched, by a multiple of 8192 so that every tree node keeps its slot. Entries for positions
// before the new base (all out of reach) become 0, which then lies out of reach too.
void LzssEncoder::Rebase(uint64_t lowest) {
    const auto shift = static_cast<uint32_t>((lowest - 2 * kWindow - tableBase_) & ~uint64_t{kTreeMask});
    for (std::vector<uint32_t>* table : {&head_, &tree_, &latest3_})
        for (uint32_t& entry : *table) entry = entry > shift ? entry - shift : 0;
    tableBase_ += shift;
}

unsigned LzssEncoder::InsertAndFind(uint64_t at, uint64_t lookaheadEnd, uint32_t& bestDistance) {
    const auto lengthLimit = static_cast<unsigned>(std::min<uint64_t>(lzss::kMaxMatch, lookaheadEnd - at));
    if (lengthLimit < lzss::kMinMatch) return 0;
    const uint8_t* const here = At(at);
    const auto position = static_cast<uint32_t>(at - tableBase_);
    // A reference may reach back 4096 bytes (the ring slot it reads first is overwritten only
    // after it is read), but not before the first initial space.
    const auto maxDistance = static_cast<uint32_t>(std::min<uint64_t>(kWindow, at - origin_));
    const unsigned h3 = Hash3(here);
    const uint32_t latest3 = latest3_[h3];
    latest3_[h3] = position;
    unsigned best = lengthLimit > lzss::kMinMatch
                        ? FindInTree(here, position, maxDistance, lengthLimit, bestDistance)
                        : 0;
    // Three-byte matches: the latest position with the same three bytes is the nearest, so if it
    // is out of the window, so is every other.
    const uint32_t distance = position - latest3;
    if (best < lzss::kMinMatch && distance <= maxDistance && MatchLength(here, here - distance, 3) == 3) {
        best = lzss::kMinMatch;
        bestDistance = distance;
    }
    return best >= lzss::kMinMatch ? best : 0;
}

// Matches of four bytes and more: a binary tree per hash of the first four bytes, of the
// positions in the window ordered by their next 18 bytes (fewer at the very end of the data).
// The new position becomes the root of its bucket's tree. Walking down from the old root, the
// nodes smaller than the new string go to its left subtree, the larger ones to its right. Every
// node is newer than the nodes below it, so a node out of the window ends the walk.
unsigned LzssEncoder::FindInTree(const uint8_t* here, uint32_t position, uint32_t maxDistance,
                                 unsigned lengthLimit, uint32_t& bestDistance) {
    const unsigned h = Hash4(here);
    uint32_t candidate = head_[h];
    head_[h] = position;
    uint32_t* left = &tree_[2 * (position & kTreeMask)];
    uint32_t* right = left + 1;
    unsigned best = 0;
    for (unsigned steps = 0;; ++steps) {
        const uint32_t distance = position - candidate;
        if (distance > maxDistance || steps == kMaxTreeSteps) {
            *left = *right = 0;
            return best;
        }
        uint32_t* const node = &tree_[2 * (candidate & kTreeMask)];
        const uint8_t* const there = here - distance;
        // Compared from the first byte: a length never rests on the trees being in order.
        const unsigned length = MatchLength(here, there, lengthLimit);
        if (length > best) {
            best = length;
            bestDistance = distance;
        }
        if (length == lengthLimit) {
            // Equal as far as strings are compared: the new node takes the old one's place.
            *left = node[0];
            *right = node[1];
            return best;
        }
        if (there[length] < here[length]) {
            *left = candidate;
            left = node + 1;
            candidate = *left;
        } else {
            *right = candidate;
            right = node;
            candidate = *right;
        }
    }
}

void LzssEncoder::ChooseItems(uint64_t blockEnd) {
    const auto n = static_cast<std::size_t>(blockEnd - blockStart_);
    const uint8_t* const matchLength = matchLength_.data();
    uint8_t* const step = step_.data();
    // A reference from k of any length 3..L lands on k+3..k+L, so the cheapest one is the
    // smallest cost in that range. Ranges are at most 16 long: the minimum over any of them is
    // the smaller of two overlapping power-of-two ranges, kept for the last 32 positions.
    // Each position's score is cost * 2^32 + (2^32 - 1 - position): the smallest score is the
    // cheapest and, among equally cheap ones, the furthest (the longest reference).
    constexpr std::size_t kRing = 32;
    constexpr unsigned kLevels = 5;  // ranges of 1, 2, 4, 8 and 16 positions
    static constexpr uint8_t kLevel[17] = {0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4};
    uint64_t range[kLevels][kRing];
    auto score = [](uint64_t cost, std::size_t position) {
        return cost << 32 | (0xFFFFFFFFu - static_cast<uint32_t>(position));
    };
    auto at = [](std::size_t position) { return position % kRing; };
    // Past the block's end: never the cheapest in a range that is asked for.
    for (auto& level : range) std::fill(std::begin(level), std::end(level), ~uint64_t{0});
    range[0][at(n)] = score(0, n);
    uint32_t nextCost = 0;  // cost of position k + 1
    for (std::size_t k = n; k-- > 0;) {
        uint64_t best = score(nextCost + kLiteralBits, k + 1);
        // Every prefix of the longest match is a reference of its own: same cost, same distance.
        const auto longest = std::min<std::size_t>(matchLength[k], n - k);
        if (longest >= lzss::kMinMatch) {
            const std::size_t first = k + lzss::kMinMatch;
            const unsigned level = kLevel[longest - lzss::kMinMatch + 1];
            const std::size_t second = k + longest + 1 - (std::size_t{1} << level);
            const uint64_t reference = std::min(range[level][at(first)], range[level][at(second)]) +
                                       (uint64_t{kReferenceBits} << 32);
            best = std::min(best, reference);
        }
        nextCost = static_cast<uint32_t>(best >> 32);
        step[k] = static_cast<uint8_t>((0xFFFFFFFFu - static_cast<uint32_t>(best)) - k);
        range[0][at(k)] = score(nextCost, k);
        for (unsigned level = 1; level < kLevels; ++level) {
            const std::size_t half = std::size_t{1} << (level - 1);
            range[level][at(k)] = std::min(range[level - 1][at(k)], range[level - 1][at(k + half)]);
        }
    }
}

void LzssEncoder::EmitItems(uint64_t blockEnd, std::vector<uint8_t>& out) {
    const auto n = static_cast<std::size_t>(blockEnd - blockStart_);
    for (std::size_t k = 0; k < n;) {
        const unsigned step = step_[k];
        const uint64_t at = blockStart_ + k;
        if (step == 1) {
            EmitLiteral(*At(at), out);
        } else {
            const uint64_t source = at - matchDistance_[k];
            EmitReference(static_cast<unsigned>((source - origin_) & lzss::kRingMask), step, out);
        }
        k += step;
    }
}

void LzssEncoder::EmitLiteral(uint8_t byte, std::vector<uint8_t>& out) {
    group_[0] |= static_cast<uint8_t>(groupBit_);
    group_[groupSize_++] = byte;
    groupBit_ <<= 1;
    if (groupBit_ == 0x100) EndGroup(out);
}

void LzssEncoder::EmitReference(unsigned ringPosition, unsigned length, std::vector<uint8_t>& out) {
    group_[groupSize_++] = lzss::ReferenceByte1(ringPosition);
    group_[groupSize_++] = lzss::ReferenceByte2(ringPosition, length);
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

void LzssForEachParallel(std::size_t count, unsigned threads,
                         const std::function<void(std::size_t index, LzssEncoder& encoder)>& job) {
    if (count == 0) return;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, count));

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;
    auto work = [&] {
        try {
            LzssEncoder encoder;
            for (std::size_t i; !failed.load() && (i = next++) < count;) job(i, encoder);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(errorMutex);
            if (!error) error = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    try {
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running share the work.
    }
    work();
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

std::vector<std::vector<uint8_t>> LzssEncodeMany(
    const std::vector<std::pair<const uint8_t*, std::size_t>>& inputs, unsigned threads) {
    // Largest first, so that no thread is left with a big input when the others are done.
    std::vector<std::size_t> order(inputs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return inputs[a].second > inputs[b].second; });
    std::vector<std::vector<uint8_t>> outputs(inputs.size());
    LzssForEachParallel(order.size(), threads, [&](std::size_t j, LzssEncoder& encoder) {
        const std::size_t i = order[j];
        std::vector<uint8_t>& out = outputs[i];
        out.reserve(inputs[i].second / 2 + 64);
        encoder.Write(inputs[i].first, inputs[i].second, out);
        encoder.Finish(out);
    });
    return outputs;
}

}  // namespace tarv
