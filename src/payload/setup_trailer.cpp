/*
 * Converts the trailer between its fixed byte layout and the struct's fields. Parse and Serialize
 * share the same offset constants, so what one writes the other reads back, on a host of either
 * byte order. The identifier is copied whole, bytes after its first NUL included, while
 * SetIdentifier cuts it at that NUL.
 */
#include "payload/setup_trailer.h"

#include <algorithm>
#include <cstring>

namespace tarv {
namespace {

int32_t ReadLe32(const uint8_t* p) {
    // Assembled unsigned so that a top byte of 0x80 or more does not shift into a sign bit; FF FF
    // FF FF becomes -1 in the cast.
    const uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return static_cast<int32_t>(v);
}

void WriteLe32(uint8_t* p, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr std::size_t kProjectOffsetAt = 60;
constexpr std::size_t kProjectSizeAt = 64;
constexpr std::size_t kField68At = 68;
constexpr std::size_t kVolumeNumberAt = 72;

}  // namespace

bool SetupTrailer::Parse(const uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr || size < kSize) return false;
    std::memcpy(setIdentifier.data(), bytes, kIdentifierSize);
    projectOffset = ReadLe32(bytes + kProjectOffsetAt);
    projectSize = ReadLe32(bytes + kProjectSizeAt);
    field68 = ReadLe32(bytes + kField68At);
    volumeNumber = ReadLe32(bytes + kVolumeNumberAt);
    return true;
}

SetupTrailer::Bytes SetupTrailer::Serialize() const {
    Bytes out{};
    std::memcpy(out.data(), setIdentifier.data(), kIdentifierSize);
    WriteLe32(out.data() + kProjectOffsetAt, projectOffset);
    WriteLe32(out.data() + kProjectSizeAt, projectSize);
    WriteLe32(out.data() + kField68At, field68);
    WriteLe32(out.data() + kVolumeNumberAt, volumeNumber);
    return out;
}

BoundString SetupTrailer::SetIdentifier() const {
    const auto* begin = reinterpret_cast<const char*>(setIdentifier.data());
    // memchr is bounded by the field size because a parsed identifier may fill all 60 bytes
    // without a NUL.
    const auto* end = static_cast<const char*>(std::memchr(begin, 0, kIdentifierSize));
    return BoundString(begin, end ? static_cast<std::size_t>(end - begin) : kIdentifierSize);
}

bool SetupTrailer::SetSetIdentifier(const BoundString& text) {
    const std::size_t count = std::min<std::size_t>(text.Bytes().size(), kIdentifierSize - 1);
    // Clearing first removes the tail of a longer earlier identifier and supplies the closing NUL.
    setIdentifier.fill(0);
    std::memcpy(setIdentifier.data(), text.Bytes().data(), count);
    return count == text.Bytes().size();
}

}  // namespace tarv
