// The integrity check's cost per byte: CRC-32C over a buffer of the size of a large setup file's
// read block, with the processor's instruction (where it has one) and with the table, against
// memcpy of the same bytes, all measured in this run.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "payload/crc32c.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of `runs` passes of `work` over the buffer, in seconds.
template <typename Work>
double Best(int runs, Work work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, Seconds(start));
    }
    return best;
}

}  // namespace

int main() {
    constexpr std::size_t kBytes = 64u << 20;  // 64 MiB, read in 1 MiB pieces as the check reads
    constexpr std::size_t kPiece = 1u << 20;
    std::vector<unsigned char> source(kBytes), target(kPiece);
    std::mt19937 random(1);
    for (auto& b : source) b = static_cast<unsigned char>(random());
    volatile uint32_t sink = 0;
    const double copy = Best(5, [&] {
        for (std::size_t at = 0; at < kBytes; at += kPiece) std::memcpy(target.data(), &source[at], kPiece);
        sink = sink + target[7];
    });
    const double instruction = Best(5, [&] {
        uint32_t crc = 0;
        for (std::size_t at = 0; at < kBytes; at += kPiece) crc = tarv::Crc32c(crc, &source[at], kPiece);
        sink = sink + crc;
    });
    const double table = Best(3, [&] {
        uint32_t crc = 0;
        for (std::size_t at = 0; at < kBytes; at += kPiece) crc = tarv::Crc32cByTable(crc, &source[at], kPiece);
        sink = sink + crc;
    });
    const double mib = static_cast<double>(kBytes) / (1 << 20);
    std::printf("CRC-32C over %.0f MiB in 1 MiB pieces (best runs)\n", mib);
    std::printf("  memcpy                     %8.1f MiB/s\n", mib / copy);
    std::printf("  CRC-32C (%s) %8.1f MiB/s  ratio to memcpy %.2fx\n",
                tarv::Crc32cUsesInstruction() ? "instruction" : "table      ", mib / instruction, instruction / copy);
    std::printf("  CRC-32C (table)            %8.1f MiB/s  ratio to memcpy %.2fx\n", mib / table, table / copy);
    return 0;
}
