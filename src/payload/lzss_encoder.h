// LzssEncoder: compresses bytes into the LZSS stream format that PayloadReader decodes (4096-byte
// ring of spaces, first byte at ring position 4078, references of 3 to 18 bytes).
//
// The stream is cut into blocks of 32 KiB. For every position of a block the longest match
// within the last 4096 bytes (the initial spaces included) is found: binary trees for matches of
// four bytes and more, the latest position of each three-byte string for the others. Then the
// cheapest sequence of literals (9 bits with their flag bit) and references (17 bits) that covers
// the block is chosen by dynamic programming. Every shorter prefix of a match is a reference too,
// so no parse in this format is smaller (but for references across block ends and the rare
// three-byte match a hash collision hides). The output depends only on the input bytes: not on
// how they are split into Write calls, nor on what the encoder encoded before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tarv {

class LzssEncoder {
public:
    LzssEncoder();

    // Feeds more bytes of the stream; complete groups are appended to `out`.
    void Write(const uint8_t* data, std::size_t size, std::vector<uint8_t>& out);
    // Encodes what is left and appends it to `out`. The encoder is then ready for a new stream.
    void Finish(std::vector<uint8_t>& out);

private:
    void Reset();
    void EncodeBlock(uint64_t blockEnd, std::vector<uint8_t>& out);
    void FindMatches(uint64_t blockEnd);
    void Rebase(uint64_t lowest);
    unsigned InsertAndFind(uint64_t at, uint64_t lookaheadEnd, uint32_t& bestDistance);
    unsigned FindInTree(const uint8_t* here, uint32_t position, uint32_t maxDistance, unsigned lengthLimit,
                        uint32_t& bestDistance);
    void ChooseItems(uint64_t blockEnd);
    void EmitItems(uint64_t blockEnd, std::vector<uint8_t>& out);
    void EmitLiteral(uint8_t byte, std::vector<uint8_t>& out);
    void EmitReference(unsigned ringPosition, unsigned length, std::vector<uint8_t>& out);
    void EndGroup(std::vector<uint8_t>& out);
    const uint8_t* At(uint64_t position) const { return buffer_.data() + (position - base_); }

    // Positions count on from stream to stream: a stream's first initial space is at origin_, its
    // first byte at origin_ + 4078, so (position - origin_) modulo 4096 is a position's ring
    // position. The match tables hold positions less tableBase_ (0: none).
    std::vector<uint8_t> buffer_;  // bytes [base_, end_), and slack for word-sized reads past the end
    uint64_t origin_ = 0;
    uint64_t tableBase_ = 0;
    uint64_t base_ = 0;
    uint64_t end_ = 0;
    uint64_t blockStart_ = 0;  // next byte to encode; a block starts here
    uint64_t inserted_ = 0;    // next position to enter into the match tables
    // Per hash of the first four bytes, the root of a binary tree of the positions in the window
    // ordered by their next 18 bytes; tree_ holds each position's left and right child.
    std::vector<uint32_t> head_;
    std::vector<uint32_t> tree_;
    std::vector<uint32_t> latest3_;  // per hash of the first three bytes, the latest position

    // Per position of the current block: the longest match (0 for none) and its distance (1 to
    // 4096), then the length of the first item of the cheapest encoding from there to the block's
    // end (1: a literal).
    std::vector<uint8_t> matchLength_;
    std::vector<uint16_t> matchDistance_;
    std::vector<uint8_t> step_;

    uint8_t group_[17] = {};
    unsigned groupSize_ = 1;
    unsigned groupBit_ = 1;
};

// The whole stream in one call.
std::vector<uint8_t> LzssEncode(const uint8_t* data, std::size_t size);

// Calls job(index, encoder) once for every index in 0..count-1, handing the indexes out in rising
// order to up to `threads` threads (0: one per processor; the calling thread is one of them). Each
// thread has its own encoder, ready for a new stream; a job leaves it so (it ends its stream with
// Finish). Returns when all jobs are done; the first exception a job throws is rethrown then, and
// jobs not started by that time are skipped.
void LzssForEachParallel(std::size_t count, unsigned threads,
                         const std::function<void(std::size_t index, LzssEncoder& encoder)>& job);

// Encodes each input as a stream of its own, on up to `threads` threads (0: one per processor).
// The result is the same for any number of threads.
std::vector<std::vector<uint8_t>> LzssEncodeMany(
    const std::vector<std::pair<const uint8_t*, std::size_t>>& inputs, unsigned threads);

}  // namespace tarv
