// What checking a volume costs when the setup program opens it: a 64 MiB volume file read once
// from the system's cache (the baseline), checked against its own record (CRC-32C, a setup file
// with a version-1 record) and against its record and the setup file's SHA-256 of it (version 2:
// the digest from the same reads), all through PayloadReader::NextVolume, in this run.
//
//   volume_check_bench [MiB]     (the volume's size, 64 by default)
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "payload/crc32c.h"
#include "payload/integrity_record.h"
#include "payload/payload_reader.h"
#include "payload/setup_trailer.h"
#include "text/sha256.h"

namespace {

using bench::BenchDir;
using bench::Median;
using bench::Now;
using bench::WriteWhole;

constexpr int kRuns = 9;
constexpr const char* kIdentifier = "20270102120000123456789";

std::string TrailerBytes(int32_t projectOffset, int32_t projectSize, int32_t volumeNumber) {
    tarv::SetupTrailer trailer;
    trailer.SetSetIdentifier(tarv::BoundString(kIdentifier));
    trailer.projectOffset = projectOffset;
    trailer.projectSize = projectSize;
    trailer.field68 = static_cast<int32_t>(tarv::kIntegrityMarker);
    trailer.volumeNumber = volumeNumber;
    const auto bytes = trailer.Serialize();
    return std::string(bytes.begin(), bytes.end());
}

// Content, padding, the volume table when given, the record and the trailer, as the packer seals.
std::string Sealed(std::string content, const std::string& trailer, const tarv::VolumeTable* table) {
    content.append(tarv::IntegrityPadding(static_cast<int64_t>(content.size())), '\0');
    if (table != nullptr) {
        const std::vector<uint8_t> bytes = table->Serialize();
        content.append(bytes.begin(), bytes.end());
    }
    tarv::IntegrityRecord record;
    record.coveredLength = content.size();
    record.crc =
        tarv::Crc32c(tarv::Crc32c(0, content.data(), content.size()), trailer.data(), trailer.size());
    const auto recordBytes = record.Serialize();
    return content + std::string(recordBytes.begin(), recordBytes.end()) + trailer;
}

double ReadOnce(const std::string& path, std::vector<char>& buffer) {
    const double start = Now();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return -1;
    std::setvbuf(file, nullptr, _IONBF, 0);
    while (std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size()) {
    }
    std::fclose(file);
    return Now() - start;
}

// Opens the setup file, checks it and opens volume 2 (checked as the setup program checks it).
double OpenVolumeOnce(const std::string& setup, bool* ok) {
    std::atomic<uint8_t> stop{0};
    tarv::PayloadReader reader(stop);
    *ok = reader.OpenSetupFile(tarv::BoundString(setup.c_str())) &&
          reader.CheckSetupFile(nullptr).state == tarv::IntegrityState::kIntact;
    reader.SetVolumeSize(1 << 30);
    const double start = Now();
    *ok = *ok && reader.NextVolume();
    return Now() - start;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 64;
    BenchDir dir("volume_check_bench");
    std::mt19937 random(7);
    std::string share(mib << 20, '\0');
    for (char& c : share) c = static_cast<char>(random());
    const std::string volume = Sealed(share, TrailerBytes(0, 0, 2), nullptr);
    tarv::Sha256 hash;
    hash.Add(volume.data(), volume.size());
    tarv::VolumeTable table;
    table.digests.push_back(hash.Finish());
    const std::string head(4096, 'h');
    const std::string v1 = (dir / "v1.exe").string(), v2 = (dir / "v2.exe").string();
    WriteWhole(v1, Sealed(head, TrailerBytes(4096, 0, 1), nullptr));
    WriteWhole(v2, Sealed(head, TrailerBytes(4096, 0, 1), &table));
    const std::string volumePath = (dir / "Setup2.Cab").string();
    WriteWhole(volumePath, volume);

    std::vector<char> buffer(256 * 1024);
    std::vector<double> read, crc, digest;
    bool ok = true;
    ReadOnce(volumePath, buffer);  // into the cache
    for (int i = 0; i < kRuns && ok; ++i) {
        read.push_back(ReadOnce(volumePath, buffer));
        crc.push_back(OpenVolumeOnce(v1, &ok));
        bool digestOk = false;
        digest.push_back(OpenVolumeOnce(v2, &digestOk));
        ok = ok && digestOk;
    }
    if (!ok) {
        std::printf("volume_check_bench: a volume did not open\n");
        return 1;
    }
    const double r = Median(read), c = Median(crc), d = Median(digest);
    std::printf("volume of %zu MiB, medians of %d runs (cached):\n", mib, kRuns);
    std::printf("  read once (256 KiB reads)          %7.1f ms  %6.0f MiB/s\n", r * 1e3, mib / r);
    std::printf("  opened, its record checked (v1)    %7.1f ms  %5.2fx the read\n", c * 1e3, c / r);
    std::printf("  opened, record and SHA-256 (v2)    %7.1f ms  %5.2fx the read, %5.2fx the v1 check\n",
                d * 1e3, d / r, d / c);
    // The digest alone, in memory.
    std::vector<double> sha;
    for (int i = 0; i < kRuns; ++i) {
        const double start = Now();
        tarv::Sha256 h;
        h.Add(volume.data(), volume.size());
        volatile uint8_t sink = h.Finish()[0];
        (void)sink;
        sha.push_back(Now() - start);
    }
    std::printf("  SHA-256 alone, in memory           %7.1f ms  %6.0f MiB/s\n", Median(sha) * 1e3,
                mib / Median(sha));
    return 0;
}
