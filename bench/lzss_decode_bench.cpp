// LZSS decoding speed: PayloadReader::ExtractFile against the classic byte-at-a-time getc/putc
// decoder and against memcpy of the decoded bytes, on 64 MiB of this machine's own files
// (programs, libraries, documentation) packed with LzssEncoder. Also checks that decoding holds
// its memory constant: the peak resident size before and after the decoding runs.
//
//   lzss_decode_bench [MiB]
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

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
#include <vector>

#include "payload/lzss_encoder.h"
#include "payload/payload_reader.h"
#include "payload/setup_trailer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Used by BestSeconds and printed in the report, so the two cannot drift apart.
constexpr int kRuns = 3;

// Regular files under `root` in path order, read until `budget` bytes are taken.
void TakeFiles(const char* root, std::size_t budget, std::vector<uint8_t>& out) {
    std::vector<fs::path> paths;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
        if (ec) break;
        // Paths are only collected here and read after sorting, so that the same machine gives the
        // same data each time. Links are left out because is_regular_file follows them.
        if (it->is_regular_file(ec) && !it->is_symlink(ec)) paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    // The budget counts from what out already holds, so calls add up. With 64 MiB asked for, the
    // first call may fill up to 24 MiB and the second may add 16 more.
    const std::size_t limit = out.size() + budget;
    std::vector<char> chunk(1 << 16);
    for (const fs::path& p : paths) {
        std::ifstream in(p, std::ios::binary);
        // A file that cannot be opened leaves the stream false and is passed over. The last file
        // is cut where the limit falls.
        while (in && out.size() < limit) {
            in.read(chunk.data(), static_cast<std::streamsize>(std::min(chunk.size(), limit - out.size())));
            // The final read of a file usually comes up short and sets the fail state, yet its
            // bytes are valid; gcount says how many to keep.
            out.insert(out.end(), chunk.begin(), chunk.begin() + in.gcount());
        }
        if (out.size() >= limit) break;
    }
}

// The third parameter carries the hash on from an earlier piece, so hashing a file in chunks gives
// the same value as hashing it in one call.
uint64_t Fnv1a(const uint8_t* p, std::size_t n, uint64_t h = 1469598103934665603ull) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Must start from the same value as Fnv1a's default, or equal data would compare as different. A
// file that cannot be opened gives 0 with size 0, and the caller checks the size as well.
uint64_t HashFile(const std::string& path, std::size_t& size) {
    uint64_t h = 1469598103934665603ull;
    size = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::vector<uint8_t> buf(1 << 16);
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0; size += n)
        h = Fnv1a(buf.data(), n, h);
    std::fclose(f);
    return h;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& a, const uint8_t* b = nullptr,
               std::size_t bSize = 0) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(a.data(), 1, a.size(), f) == a.size();
    if (b) ok = ok && std::fwrite(b, 1, bSize, f) == bSize;
    // Closing comes first so that it happens even after a failed write. Its result counts, because
    // buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// The classic decoder: one getc per input byte, one putc per output byte, a 4096-byte ring.
bool ReferenceDecode(const std::string& in, const std::string& out) {
    std::FILE* infile = std::fopen(in.c_str(), "rb");
    std::FILE* outfile = std::fopen(out.c_str(), "wb");
    if (!infile || !outfile) return false;
    // N is a power of two, so masking with N - 1 wraps a ring position: 4096 becomes 0.
    enum { N = 4096, F = 18, THRESHOLD = 2 };
    static unsigned char text_buf[N];
    int i, j, k, r, c;
    unsigned int flags;
    // A reference may point at ring places not yet written, and the format has them read as
    // spaces. Output starts at 4096 - 18 = 4078.
    for (i = 0; i < N - F; i++) text_buf[i] = ' ';
    r = N - F;
    flags = 0;
    for (;;) {
        // The 0xff00 set at loading counts the items. Each shift moves those bits down; after
        // seven shifts bit 8 is still set, after the eighth it is clear, and a new flag byte is
        // read. One flag byte thus covers eight items, lowest bit first.
        if (((flags >>= 1) & 256) == 0) {
            if ((c = getc(infile)) == EOF) break;
            flags = c | 0xff00;
        }
        if (flags & 1) {
            if ((c = getc(infile)) == EOF) break;
            putc(c, outfile);
            text_buf[r++] = c;
            r &= (N - 1);
        } else {
            if ((i = getc(infile)) == EOF) break;
            if ((j = getc(infile)) == EOF) break;
            // A reference is two bytes: a 12-bit ring position and a 4-bit length. For 0x34 0x52
            // the position is 0x34 | 0x500 = 0x534, and j becomes 2 + 2 = 4. The loop below
            // includes j, so it copies 5 bytes.
            i |= ((j & 0xf0) << 4);
            j = (j & 0x0f) + THRESHOLD;
            for (k = 0; k <= j; k++) {
                // Copied one byte at a time because the source may run into the bytes being
                // written: a position just behind r repeats the last byte.
                c = text_buf[(i + k) & (N - 1)];
                putc(c, outfile);
                text_buf[r++] = c;
                r &= (N - 1);
            }
        }
    }
    std::fclose(infile);
    return std::fclose(outfile) == 0;
}

// Gives -1 at the first failed run, a value no real time can have; main tests for it before it
// prints any rates.
double BestSeconds(const std::function<bool()>& run) {
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = Clock::now();
        if (!run()) return -1;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Lowers the peak resident size to the current one (Linux), so that the peak measured afterwards
// belongs to the decoding alone and not to the preparation.
void ResetPeakRss() {
    // If the file cannot be opened, the peak stays that of the preparation, and the later figures
    // then say little about decoding.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const std::size_t total = mib << 20;

    std::vector<uint8_t> data;
    data.reserve(total);
    TakeFiles("/usr/bin", total * 3 / 8, data);
    TakeFiles("/usr/share/doc", total / 4, data);
    // Takes whatever is still lacking, so a small /usr/bin or /usr/share/doc is made up for here.
    // The subtraction cannot go below zero, as the first two calls add at most five eighths of the
    // total.
    TakeFiles("/usr/lib", total - data.size(), data);
    if (data.size() < total) std::printf("note: found only %zu bytes of files\n", data.size());
    const double dataMiB = data.size() / 1048576.0;

    const auto e0 = Clock::now();
    std::vector<uint8_t> stream = tarv::LzssEncode(data.data(), data.size());
    const double encodeSeconds = std::chrono::duration<double>(Clock::now() - e0).count();
    std::printf(
        "data: %.1f MiB from /usr/bin, /usr/share/doc, /usr/lib; LZSS stream %.1f MiB (%.1f%%), "
        "encoded at %.1f MiB/s\n",
        dataMiB, stream.size() / 1048576.0, 100.0 * stream.size() / data.size(), dataMiB / encodeSeconds);

    const fs::path dir = fs::temp_directory_path() / ("tarv-lzss-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string setup = (dir / "setup.exe").string();
    // The classic decoder reads to the end of its file and knows no stream length, so it needs a
    // copy without the trailer.
    const std::string raw = (dir / "stream.lzs").string();
    const std::string outReader = (dir / "reader.out").string();
    const std::string outReference = (dir / "reference.out").string();
    tarv::SetupTrailer trailer;
    trailer.SetSetIdentifier("20261217194500123456789");
    trailer.projectOffset = static_cast<int32_t>(stream.size());
    trailer.field68 = 2;
    const auto trailerBytes = trailer.Serialize();
    if (!WriteFile(setup, stream, trailerBytes.data(), trailerBytes.size()) || !WriteFile(raw, stream)) {
        std::fprintf(stderr, "cannot write into %s\n", dir.string().c_str());
        return 1;
    }
    // Hash and size stand in for the data, which is freed before the memory measurement.
    const uint64_t expectedHash = Fnv1a(data.data(), data.size());
    const std::size_t decodedSize = data.size();
    const auto streamLength = static_cast<int32_t>(stream.size());
    // Swapping with an empty vector releases the storage; clear would keep the capacity and with
    // it the resident memory.
    std::vector<uint8_t>().swap(data);
    std::vector<uint8_t>().swap(stream);
    // Hands the freed heap back to the system. Otherwise it could stay resident and hide memory
    // that the decoder takes.
    malloc_trim(0);

    std::atomic<uint8_t> stop{0};
    tarv::PayloadReader reader(stop);
    if (!reader.OpenSetupFile(setup)) return 1;
    reader.SetVolumeMode(true);
    reader.SetVolumeSize(0x7FFFFFFF);

    // The classic decoder first: once the reader has started its helper thread, the C library
    // locks the stream on every getc and putc, which would slow the classic decoder down.
    const double referenceSeconds = BestSeconds([&] { return ReferenceDecode(raw, outReference); });
    ResetPeakRss();
    // Read after the reset and before the first decode, so the difference from rssAfter is the
    // growth during the decoding runs.
    const long rssBefore = PeakRssKiB();
    const double readerSeconds =
        BestSeconds([&] { return reader.ExtractFile(outReader, 0, streamLength, false); });
    const long rssAfter = PeakRssKiB();

    std::size_t readerSize = 0, referenceSize = 0;
    // The file holds the output of the last run. Checking it here keeps the hashing out of both
    // the decoding time and the peak memory figures.
    const bool readerRight = HashFile(outReader, readerSize) == expectedHash && readerSize == decodedSize;
    const bool referenceRight =
        HashFile(outReference, referenceSize) == expectedHash && referenceSize == decodedSize;

    // Allocated only after rssAfter has been read, as two buffers of the decoded size would swamp
    // the figure.
    std::vector<uint8_t> from(decodedSize, 1), to(decodedSize);
    const double memcpySeconds = BestSeconds([&] {
        std::memcpy(to.data(), from.data(), decodedSize);
        return to[decodedSize / 2] == 1;
    });
    fs::remove_all(dir);

    // Checked after the temporary folder is gone, so a failed decode leaves no files behind
    // either.
    if (readerSeconds < 0 || referenceSeconds < 0 || !readerRight || !referenceRight) {
        std::fprintf(stderr, "decoding failed or gave wrong bytes (reader %s, reference %s)\n",
                     readerRight ? "ok" : "WRONG", referenceRight ? "ok" : "WRONG");
        return 1;
    }
    const double outMiB = decodedSize / 1048576.0;
    const double readerRate = outMiB / readerSeconds;
    const double referenceRate = outMiB / referenceSeconds;
    const double memcpyRate = outMiB / memcpySeconds;
    std::printf("decoded output MiB/s (best of %d):\n", kRuns);
    std::printf("  PayloadReader::ExtractFile  %8.1f\n", readerRate);
    std::printf("  reference getc/putc decoder %8.1f\n", referenceRate);
    std::printf("  memcpy of the output        %8.1f\n", memcpyRate);
    // Both ratios divide rates, so a larger number is better for the reader: 300 MiB/s against 100
    // for the classic decoder prints 3.00x.
    std::printf("ratios: reader / reference = %.2fx, reader / memcpy = %.3f\n", readerRate / referenceRate,
                readerRate / memcpyRate);
    // The difference is printed with its sign. A value near zero means that memory use does not
    // grow with the size of the output.
    std::printf("peak RSS around %d decodes of %.1f MiB each: before %ld KiB, after %ld KiB (%+ld KiB)\n",
                kRuns, outMiB, rssBefore, rssAfter, rssAfter - rssBefore);
    return 0;
}
