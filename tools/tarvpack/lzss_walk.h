// What verify reads of an LZSS setup's streams before it decodes them: their raw bytes across the
// volumes, and what each decodes to, counted without producing the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>

#include "setup_set.h"

namespace tarvpack {

// Counts what an LZSS stream decodes to and whether it ends on an item boundary, without
// producing the bytes.
class LzssWalk {
public:
    void Feed(const uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const uint8_t b = data[i];
            if (secondByte_) {
                decoded_ += (b & 0x0F) + 3u;
                secondByte_ = false;
            } else if (itemsLeft_ == 0) {
                flags_ = b;
                itemsLeft_ = 8;
            } else {
                const bool literal = (flags_ & 1) != 0;
                flags_ >>= 1;
                --itemsLeft_;
                if (literal) {
                    ++decoded_;
                } else {
                    secondByte_ = true;
                }
            }
        }
    }
    uint64_t Decoded() const { return decoded_; }
    bool EndsOnItem() const { return !secondByte_; }

private:
    uint64_t decoded_ = 0;
    unsigned flags_ = 0;
    int itemsLeft_ = 0;
    bool secondByte_ = false;
};

// The payload's raw bytes by offset, read from the setup file and the volume files.
class RawPayload {
public:
    explicit RawPayload(const SetupSet& set) : set_(set) {}

    bool Read(int64_t offset, uint8_t* buffer, std::size_t count) {
        const int64_t size = set_.DiskSize();
        while (count > 0) {
            const int volume = set_.VolumeOf(offset);
            int64_t position = offset;
            std::size_t part = count;
            if (size > 0) {
                position = offset - static_cast<int64_t>(volume - 1) * size;
                part =
                    static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(count), size - position));
            }
            if (volume != openVolume_) {
                file_ = std::make_unique<std::ifstream>(set_.VolumePath(volume), std::ios::binary);
                openVolume_ = volume;
            }
            if (!*file_) return false;
            file_->seekg(position);
            file_->read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(part));
            if (static_cast<std::size_t>(file_->gcount()) != part) return false;
            buffer += part;
            count -= part;
            offset += static_cast<int64_t>(part);
        }
        return true;
    }

private:
    const SetupSet& set_;
    std::unique_ptr<std::ifstream> file_;
    int openVolume_ = 0;
};

}  // namespace tarvpack
