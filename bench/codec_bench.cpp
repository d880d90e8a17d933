// The codecs on one product: the C++ standard headers, the common licences and a 9 MB program
// (this machine's /usr/include/c++/12, /usr/share/common-licenses and /usr/bin/cmake: 798 files,
// 21.3 MB). Sizes: our LZSS, one stream per file, against zstd one frame per file, zstd one frame
// over all files (cross-file redundancy, the window the setup program accepts), and the tools
// over a tar of the same files (gzip -9, xz -9, zstd -19, zstd --ultra -22 --long), and the
// packer's frames of 8 MiB (ZstdPackSolid). Times: the
// encoders on one core and on all cores, and the native decoding speed of LZSS and zstd against
// memcpy of the decoded bytes, all measured in this run.
//
//   codec_bench
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "payload/lzss_encoder.h"
#include "payload/payload_reader.h"
#include "payload/setup_trailer.h"
#include "payload/zstd_encoder.h"
#include "payload/zstd_frame.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

namespace {

const char* const kRoots[] = {"/usr/include/c++/12", "/usr/share/common-licenses", "/usr/bin/cmake"};

struct Product {
    std::vector<fs::path> paths;
    std::vector<Bytes> files;
    std::size_t total = 0;
};

bool LoadProduct(Product& product) {
    for (const char* root : kRoots) {
        std::vector<fs::path> found;
        std::error_code ec;
        if (fs::is_regular_file(root, ec)) {
            found.push_back(root);
        } else {
            for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec) && !it->is_symlink(ec)) found.push_back(it->path());
        }
        if (found.empty()) {
            std::fprintf(stderr, "codec_bench: %s is missing\n", root);
            return false;
        }
        std::sort(found.begin(), found.end());
        for (const fs::path& p : found) {
            std::ifstream in(p, std::ios::binary);
            Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            product.total += bytes.size();
            product.paths.push_back(p);
            product.files.push_back(std::move(bytes));
        }
    }
    return true;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// One zstd frame over the inputs one after the other, streamed (no pledged size: the window stays
// the one given, as the packer writes a stream of several files).
Bytes ZstdFrame(const std::vector<const Bytes*>& inputs, int level, int windowLog, int workers, bool longMatching) {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(c, ZSTD_c_nbWorkers, workers);
    if (longMatching) ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1);
    Bytes out;
    Bytes block(ZSTD_CStreamOutSize());
    for (std::size_t i = 0; i <= inputs.size(); ++i) {
        const bool last = i == inputs.size();
        ZSTD_inBuffer in{last ? nullptr : inputs[i]->data(), last ? 0 : inputs[i]->size(), 0};
        std::size_t left;
        do {
            ZSTD_outBuffer o{block.data(), block.size(), 0};
            left = ZSTD_compressStream2(c, &o, &in, last ? ZSTD_e_end : ZSTD_e_continue);
            if (ZSTD_isError(left)) {
                std::fprintf(stderr, "zstd: %s\n", ZSTD_getErrorName(left));
                std::exit(1);
            }
            out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(o.pos));
        } while (last ? left != 0 : in.pos < in.size);
    }
    ZSTD_freeCCtx(c);
    return out;
}

// The size of what `command` writes on its standard output, or -1.
long long OutputSize(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    long long size = 0;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) size += static_cast<long long>(got);
    return pclose(pipe) == 0 ? size : -1;
}

template <typename F>
double Best(int runs, F f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        if (!f()) {
            std::fprintf(stderr, "codec_bench: a decoding run failed\n");
            std::exit(1);
        }
        best = std::min(best, Seconds(t0));
    }
    return best;
}

bool WriteFile(const std::string& path, const Bytes& bytes, const uint8_t* tail = nullptr, std::size_t tailSize = 0) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (tail) out.write(reinterpret_cast<const char*>(tail), static_cast<std::streamsize>(tailSize));
    return static_cast<bool>(out);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Product product;
    if (!LoadProduct(product)) return 1;
    const double mb = static_cast<double>(product.total) / 1e6;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("product: %zu files, %.2f MB (%s, %s, %s); %u cores\n", product.files.size(), mb, kRoots[0], kRoots[1],
                kRoots[2], cores);

    std::vector<std::pair<const uint8_t*, std::size_t>> inputs;
    std::vector<const Bytes*> all;
    for (const Bytes& f : product.files) {
        inputs.emplace_back(f.data(), f.size());
        all.push_back(&f);
    }

    // Encoders.
    auto t0 = Clock::now();
    const auto lzss = tarv::LzssEncodeMany(inputs, 1);
    const double lzssOne = Seconds(t0);
    t0 = Clock::now();
    (void)tarv::LzssEncodeMany(inputs, 0);
    const double lzssAll = Seconds(t0);
    std::size_t lzssSize = 0;
    for (const Bytes& s : lzss) lzssSize += s.size();

    std::size_t perFile = 0;
    for (const Bytes& f : product.files) perFile += ZstdFrame({&f}, 19, 23, 0, false).size();

    t0 = Clock::now();
    const Bytes solid = ZstdFrame(all, 19, 23, 0, false);
    const double solidOne = Seconds(t0);
    t0 = Clock::now();
    const Bytes solidMt = ZstdFrame(all, 19, 23, static_cast<int>(cores), false);
    const double solidAll = Seconds(t0);
    const Bytes solid22 = ZstdFrame(all, 22, tarv::kZstdMaxWindowLog, 0, false);
    // The packer's way: frames of 8 MiB unpacked, packed side by side.
    tarv::ZstdPackSettings pack;
    pack.threads = 1;
    t0 = Clock::now();
    const auto framesOne = tarv::ZstdPackSolid(inputs, pack);
    const double framesOneSeconds = Seconds(t0);
    pack.threads = 0;
    t0 = Clock::now();
    const auto framesAll = tarv::ZstdPackSolid(inputs, pack);
    const double framesAllSeconds = Seconds(t0);
    std::size_t framesSize = 0;
    for (const auto& f : framesAll) framesSize += f.bytes.size();

    // The tools over a tar of the same files.
    const fs::path dir = fs::temp_directory_path() / ("tarv-codec-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string list = (dir / "files").string();
    {
        std::ofstream out(list);
        for (const fs::path& p : product.paths) out << p.string() << '\n';
    }
    const std::string tar = "tar cf - --no-recursion -P -T " + list + " 2>/dev/null";
    const long long tarSize = OutputSize(tar);
    const long long gzipSize = OutputSize(tar + " | gzip -9");
    const long long xzSize = OutputSize(tar + " | xz -9 -T1");
    const long long zstd19 = OutputSize(tar + " | zstd -q -19 -T1");
    const long long zstd22 = OutputSize(tar + " | zstd -q --ultra -22 --long -T1");

    const auto row = [&](const char* what, double bytes) {
        std::printf("  %-52s %7.2f MB  %5.2fx xz -9\n", what, bytes / 1e6, bytes / static_cast<double>(xzSize));
    };
    std::printf("\n1. size (MB = 10^6 bytes; the goal: the new codec within 1.10x of xz -9 over a tar)\n");
    row("the files", static_cast<double>(product.total));
    row("tar", static_cast<double>(tarSize));
    row("LZSS, a stream per file (today's setup files)", static_cast<double>(lzssSize));
    row("zstd -19, 8 MiB window, a frame per file", static_cast<double>(perFile));
    row("gzip -9 over a tar", static_cast<double>(gzipSize));
    row("zstd -19 over a tar", static_cast<double>(zstd19));
    row("zstd --ultra -22 --long over a tar", static_cast<double>(zstd22));
    row("zstd -19, 8 MiB window, one frame over all files", static_cast<double>(solid.size()));
    row("zstd -22, 16 MiB window, one frame over all files", static_cast<double>(solid22.size()));
    row("zstd -19, 8 MiB window, frames of 8 MiB (ZstdPackSolid)", static_cast<double>(framesSize));
    row("xz -9 over a tar", static_cast<double>(xzSize));

    std::printf("\n2. packing time (s; the files in memory)\n");
    std::printf("  LZSS, a stream per file           1 core %6.2f   %u cores %6.2f  (%.2fx)\n", lzssOne, cores,
                lzssAll, lzssOne / lzssAll);
    std::printf("  zstd -19 one frame, 8 MiB window  1 core %6.2f   %u cores %6.2f  (%.2fx; %.2f MB with "
                "workers)\n",
                solidOne, cores, solidAll, solidOne / solidAll, static_cast<double>(solidMt.size()) / 1e6);
    std::printf("  zstd -19 frames of 8 MiB          1 core %6.2f   %u cores %6.2f  (%.2fx)\n", framesOneSeconds,
                cores, framesAllSeconds, framesOneSeconds / framesAllSeconds);

    // Decoding: LZSS through the setup program's reader (file to file), zstd through its decoder
    // (memory to file: 64 KiB of input and 1 MiB of output at a time), memcpy of the decoded bytes as the baseline.
    Bytes joined;
    joined.reserve(product.total);
    for (const Bytes& f : product.files) joined.insert(joined.end(), f.begin(), f.end());
    const Bytes lzssJoined = tarv::LzssEncode(joined.data(), joined.size());
    const std::string setup = (dir / "setup.bin").string();
    tarv::SetupTrailer trailer;
    trailer.SetSetIdentifier("20261218140000123456789");
    trailer.projectOffset = static_cast<int32_t>(lzssJoined.size());
    trailer.field68 = 2;
    const auto trailerBytes = trailer.Serialize();
    if (!WriteFile(setup, lzssJoined, trailerBytes.data(), trailerBytes.size())) return 1;
    std::atomic<uint8_t> stop{0};
    tarv::PayloadReader reader(stop);
    if (!reader.OpenSetupFile(setup)) return 1;
    reader.SetVolumeMode(true);
    reader.SetVolumeSize(0x7FFFFFFF);
    const std::string outLzss = (dir / "lzss.out").string();
    const std::string outZstd = (dir / "zstd.out").string();
    const int runs = 5;
    const double lzssDecode = Best(runs, [&] {
        return reader.ExtractFile(outLzss, 0, static_cast<int32_t>(lzssJoined.size()), false) &&
               fs::file_size(outLzss) == joined.size();
    });
    tarv::ZstdFrameDecoder decoder;
    Bytes whole(joined.size());
    const double zstdDecode = Best(runs, [&] {
        FILE* out = std::fopen(outZstd.c_str(), "wb");
        if (out == nullptr) return false;
        const bool ok = decoder.Decode(solid.data(), solid.size(), whole.data(), whole.size()) == tarv::FrameStatus::kOk;
        std::fwrite(whole.data(), 1, whole.size(), out);
        return std::fclose(out) == 0 && ok;
    });
    Bytes copy(joined.size());
    const double memcpySeconds = Best(runs, [&] {
        std::memcpy(copy.data(), joined.data(), joined.size());
        return copy[copy.size() / 2] == joined[joined.size() / 2];
    });
    std::printf("\n3. decoding natively, %.1f MB, best of %d (MB/s; ratio to memcpy)\n", mb, runs);
    std::printf("  memcpy                                   %8.0f\n", mb / memcpySeconds);
    std::printf("  LZSS, PayloadReader::ExtractFile         %8.0f  %5.1fx\n", mb / lzssDecode,
                lzssDecode / memcpySeconds);
    std::printf("  zstd one frame, ZstdFrameDecoder          %8.0f  %5.1fx  (%.2fx LZSS's time)\n", mb / zstdDecode,
                zstdDecode / memcpySeconds, zstdDecode / lzssDecode);
    fs::remove_all(dir);
    return 0;
}
