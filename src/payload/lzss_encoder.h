// LzssEncoder: compresses bytes into the LZSS stream format that PayloadReader decodes (4096-byte
// ring of spaces, first byte at ring position 4078, references of 3 to 18 bytes). Hash chains
// find the longest match within the last 4096 bytes; one step of lazy matching keeps a literal
// when the next position offers a longer match.
#pragma once

#include <cstddef>
#include <cstdint>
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
    struct Match {
        unsigned length = 0;
        uint64_t position = 0;
    };

    void Reset();
    void Encode(bool finishing, std::vector<uint8_t>& out);
    Match FindMatch(uint64_t at);
    void InsertUpTo(uint64_t at);
    void EmitLiteral(uint8_t byte, std::vector<uint8_t>& out);
    void EmitReference(const Match& match, std::vector<uint8_t>& out);
    void EndGroup(std::vector<uint8_t>& out);
    const uint8_t* At(uint64_t position) const { return buffer_.data() + (position - base_); }

    // Positions count from the first initial space: the stream's first byte is at 4078, so a
    // position taken modulo 4096 is its ring position.
    std::vector<uint8_t> buffer_;  // bytes [base_, end_)
    uint64_t base_ = 0;
    uint64_t end_ = 0;
    uint64_t cursor_ = 0;    // next byte to encode
    uint64_t inserted_ = 0;  // next position to enter into the hash chains
    std::vector<int64_t> head_;
    std::vector<int64_t> chain_;
    bool havePending_ = false;  // `pending_` is the match found for cursor_ by the lazy look-ahead
    Match pending_;

    uint8_t group_[17] = {};
    unsigned groupSize_ = 1;
    unsigned groupBit_ = 1;
};

// The whole stream in one call.
std::vector<uint8_t> LzssEncode(const uint8_t* data, std::size_t size);

}  // namespace tarv
