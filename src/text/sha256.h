// SHA-256 (FIPS 180-4) of byte texts and files. The setup records the digests of the uninstall log
// and of the components it registered where only administrators can write; the uninstaller trusts
// a log or a component file only while its digest still matches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarv {

class Sha256 {
public:
    Sha256();
    void Add(const void* bytes, std::size_t count);
    // The digest of everything added; the object is spent afterwards.
    std::array<uint8_t, 32> Finish();

private:
    void Block(const uint8_t* block);
    void Blocks(const uint8_t* data, std::size_t count);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> pending_{};
    std::size_t pendingCount_ = 0;
    uint64_t totalBytes_ = 0;
};

// The digest of `bytes` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const std::string& bytes);
std::string HexDigest(const std::array<uint8_t, 32>& digest);

}  // namespace tarv
