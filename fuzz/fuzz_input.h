// What the payload reader's fuzz targets share: reading numbers from the input, a trailer of ours
// for the files they make, and the check that ends a run with a finding.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "payload/setup_trailer.h"

namespace tarv::fuzz {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

// Little-endian numbers from the input's head (zeros past its end), then the rest as bytes.
class Input {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    uint32_t Take(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= uint32_t{at_ < size_ ? data_[at_++] : uint8_t{0}} << (8 * i);
        return v;
    }
    bool Empty() const { return at_ >= size_; }
    std::string Rest() const {
        return at_ < size_ ? std::string(reinterpret_cast<const char*>(data_ + at_), size_ - at_)
                           : std::string();
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The trailer of a set's setup file (volume 1, with its project) or of its volume n.
inline std::string Trailer(int32_t projectOffset, int32_t projectSize, int32_t volumeNumber) {
    SetupTrailer t;
    t.SetSetIdentifier("20261217194500123456789");
    t.projectOffset = projectOffset;
    t.projectSize = projectSize;
    t.field68 = 2;
    t.volumeNumber = volumeNumber;
    const auto bytes = t.Serialize();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace tarv::fuzz
