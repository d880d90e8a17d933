// LzssEncoder: compresses bytes into the LZSS stream format that PayloadReader decodes (4096-byte
// ring of spaces, first byte at ring position 4078, references of 3 to 18 bytes).
//
// The stream is cut into blocks of kBlock bytes. For every position of a block, hash chains find
// the longest match within the last 4096 bytes (the initial spaces included); then the cheapest
// sequence of literals (9 bits with the flag bit) and references (17 bits) that covers the block
// is chosen by dynamic programming. Any shorter prefix of the longest match is a reference too, so
// the parse is optimal for the matches found. The output depends only on the input bytes: not on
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
    unsigned InsertAndFind(uint64_t at, uint64_t lookaheadEnd, uint32_t& bestDistance);
    void ChooseItems(uint64_t blockEnd);
    void EmitItems(uint64_t blockEnd, std::vector<uint8_t>& out);
    void EmitLiteral(uint8_t byte, std::vector<uint8_t>& out);
    void EmitReference(unsigned ringPosition, unsigned length, std::vector<uint8_t>& out);
    void EndGroup(std::vector<uint8_t>& out);
    const uint8_t* At(uint64_t position) const { return buffer_.data() + (position - base_); }

    // Positions count from the stream's first initial space at origin_; its first byte is at
    // origin_ + 4078, so (position - origin_) modulo 4096 is a position's ring position. The hash
    // tables keep positions modulo 2^32; each stream starts well past the last one, so entries
    // of earlier streams lie outside its window and are never followed.
    std::vector<uint8_t> buffer_;  // bytes [base_, end_), and slack for word-sized reads past the end
    uint64_t origin_ = 0;
    uint64_t base_ = 0;
    uint64_t end_ = 0;
    uint64_t blockStart_ = 0;  // next byte to encode; a block starts here
    uint64_t inserted_ = 0;    // next position to enter into the hash chains
    std::vector<uint32_t> head_;
    std::vector<uint32_t> latest3_;
    // Per hash of the first three bytes, a binary tree of the positions in the window, ordered by
    // their next 18 bytes; tree_ holds each position's left and right child.
    std::vector<uint32_t> tree_;

    // Per position of the current block: the longest match (0 for none) and its distance, then
    // the cost in bits of the cheapest encoding from there to the block's end and the length of
    // its first item (1: a literal).
    std::vector<uint8_t> matchLength_;
    std::vector<uint16_t> matchDistance_;
    std::vector<uint32_t> cost_;
    std::vector<uint8_t> step_;

    uint8_t group_[17] = {};
    unsigned groupSize_ = 1;
    unsigned groupBit_ = 1;
};

// The whole stream in one call.
std::vector<uint8_t> LzssEncode(const uint8_t* data, std::size_t size);

// Calls job(index, encoder) once for every index in 0..count-1, handing the indexes out in rising
// order to up to `threads` threads (0: one per processor; the calling thread is one of them). Each
// thread has its own encoder, ready for a new stream. Returns when all jobs are done; the first
// exception a job throws is rethrown then, and jobs not started by that time are skipped.
void LzssForEachParallel(std::size_t count, unsigned threads,
                         const std::function<void(std::size_t index, LzssEncoder& encoder)>& job);

// Encodes each input as a stream of its own, on up to `threads` threads (0: one per processor).
// The result is the same for any number of threads.
std::vector<std::vector<uint8_t>> LzssEncodeMany(
    const std::vector<std::pair<const uint8_t*, std::size_t>>& inputs, unsigned threads);

}  // namespace tarv
