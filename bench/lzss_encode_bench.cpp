// LZSS encoding: LzssEncode against the classic greedy binary-tree encoder (4096-byte ring,
// references of up to 18 bytes, greedy longest match, InsertNode/DeleteNode trees), written out
// below as the baseline. On real data: a tar of /usr/include and a program (cmake, or the largest
// of a few known programs). Reports the output size as a ratio of the classic encoder's, the
// speed as a ratio of its speed on one core, and the scaling of LzssEncodeMany over thousands of
// files (headers and programs) on 1, 2, 4 and 8 threads. Every output is decoded and compared:
// by a plain decoder here, and one data set also by PayloadReader::ExtractFile. On the first MiB
// of each data set an exhaustive search gives the smallest stream the format allows, and so the
// best size ratio any encoder can reach there.
//
//   lzss_encode_bench [MiB of headers tar] [MiB of files for the scaling runs]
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
#include <utility>
#include <vector>

#include "payload/lzss_encoder.h"
#include "payload/payload_reader.h"
#include "payload/setup_trailer.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kRuns = 3;
constexpr std::size_t kSampleSize = 1 << 20;

// The classic encoder, kept close to its well-known shape: a ring of N bytes with F bytes of
// look-ahead, one binary tree per first byte over the strings in the ring, and at every step the
// longest match the trees give (greedy). Reads from memory and writes to memory, so that the
// comparison is about the parsing and the match finding, not about getc and putc.
class ClassicEncoder {
public:
    Bytes Encode(const uint8_t* in, std::size_t size) {
        Bytes out;
        out.reserve(size / 2 + 64);
        std::size_t inPos = 0;
        auto getc = [&]() -> int { return inPos < size ? in[inPos++] : -1; };

        int i, c, len, r, s, last_match_length, code_buf_ptr;
        unsigned char code_buf[17], mask;
        InitTree();
        code_buf[0] = 0;
        code_buf_ptr = mask = 1;
        s = 0;
        r = N - F;
        for (i = s; i < r; i++) text_buf[i] = ' ';
        for (len = 0; len < F && (c = getc()) != -1; len++) text_buf[r + len] = static_cast<unsigned char>(c);
        if (len == 0) return out;
        for (i = 1; i <= F; i++) InsertNode(r - i);
        InsertNode(r);
        do {
            if (match_length > len) match_length = len;
            if (match_length <= THRESHOLD) {
                match_length = 1;
                code_buf[0] |= mask;
                code_buf[code_buf_ptr++] = text_buf[r];
            } else {
                code_buf[code_buf_ptr++] = static_cast<unsigned char>(match_position);
                code_buf[code_buf_ptr++] = static_cast<unsigned char>(((match_position >> 4) & 0xf0) |
                                                                      (match_length - (THRESHOLD + 1)));
            }
            if ((mask <<= 1) == 0) {
                out.insert(out.end(), code_buf, code_buf + code_buf_ptr);
                code_buf[0] = 0;
                code_buf_ptr = mask = 1;
            }
            last_match_length = match_length;
            for (i = 0; i < last_match_length && (c = getc()) != -1; i++) {
                DeleteNode(s);
                text_buf[s] = static_cast<unsigned char>(c);
                if (s < F - 1) text_buf[s + N] = static_cast<unsigned char>(c);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                InsertNode(r);
            }
            while (i++ < last_match_length) {
                DeleteNode(s);
                s = (s + 1) & (N - 1);
                r = (r + 1) & (N - 1);
                if (--len) InsertNode(r);
            }
        } while (len > 0);
        if (code_buf_ptr > 1) out.insert(out.end(), code_buf, code_buf + code_buf_ptr);
        return out;
    }

private:
    enum { N = 4096, F = 18, THRESHOLD = 2, NIL = N };

    void InitTree() {
        for (int i = N + 1; i <= N + 256; i++) rson[i] = NIL;
        for (int i = 0; i < N; i++) dad[i] = NIL;
    }

    void InsertNode(int r) {
        int i, p, cmp = 1;
        unsigned char* key = &text_buf[r];
        p = N + 1 + key[0];
        rson[r] = lson[r] = NIL;
        match_length = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] != NIL) {
                    p = rson[p];
                } else {
                    rson[p] = r;
                    dad[r] = p;
                    return;
                }
            } else {
                if (lson[p] != NIL) {
                    p = lson[p];
                } else {
                    lson[p] = r;
                    dad[r] = p;
                    return;
                }
            }
            for (i = 1; i < F; i++)
                if ((cmp = key[i] - text_buf[p + i]) != 0) break;
            if (i > match_length) {
                match_position = p;
                if ((match_length = i) >= F) break;
            }
        }
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = r;
        dad[rson[p]] = r;
        if (rson[dad[p]] == p)
            rson[dad[p]] = r;
        else
            lson[dad[p]] = r;
        dad[p] = NIL;
    }

    void DeleteNode(int p) {
        int q;
        if (dad[p] == NIL) return;
        if (rson[p] == NIL) {
            q = lson[p];
        } else if (lson[p] == NIL) {
            q = rson[p];
        } else {
            q = lson[p];
            if (rson[q] != NIL) {
                do {
                    q = rson[q];
                } while (rson[q] != NIL);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = q;
            }
            rson[q] = rson[p];
            dad[rson[p]] = q;
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
            rson[dad[p]] = q;
        else
            lson[dad[p]] = q;
        dad[p] = NIL;
    }

    unsigned char text_buf[N + F - 1] = {};
    int match_position = 0, match_length = 0;
    int lson[N + 1] = {}, rson[N + 257] = {}, dad[N + 1] = {};
};

// A plain decoder of the stream format, for checking every output: a 4096-byte ring whose first
// 4078 bytes are spaces, writing from position 4078.
bool DecodesTo(const Bytes& stream, const uint8_t* expected, std::size_t expectedSize) {
    uint8_t ring[4096];
    std::memset(ring, ' ', sizeof ring);
    unsigned r = 4078;
    std::size_t in = 0, out = 0;
    auto put = [&](uint8_t c) {
        if (out >= expectedSize || expected[out] != c) return false;
        ++out;
        ring[r] = c;
        r = (r + 1) & 4095;
        return true;
    };
    while (in < stream.size()) {
        unsigned flags = stream[in++];
        for (int item = 0; item < 8 && in < stream.size(); ++item, flags >>= 1) {
            if (flags & 1) {
                if (!put(stream[in++])) return false;
            } else {
                if (in + 1 >= stream.size()) return false;
                const unsigned position = stream[in] | (stream[in + 1] & 0xF0) << 4;
                const unsigned length = (stream[in + 1] & 0x0F) + 3;
                in += 2;
                for (unsigned k = 0; k < length; ++k)
                    if (!put(ring[(position + k) & 4095])) return false;
            }
        }
    }
    return out == expectedSize;
}

// The smallest stream of `data` that the format allows, in bytes: the longest match at every
// position by trying every distance (the initial spaces included), then the cheapest sequence of
// literals (9 bits with their flag bit) and references (17 bits). Slow: for a sample only.
std::size_t SmallestPossible(const uint8_t* data, std::size_t size) {
    Bytes ring(4078, ' ');
    ring.insert(ring.end(), data, data + size);
    const std::size_t start = 4078, n = ring.size();
    std::vector<std::size_t> bits(n + 1, 0), items(n + 1, 0);
    for (std::size_t at = n; at-- > start;) {
        std::size_t longest = 0;
        const std::size_t limit = std::min<std::size_t>(18, n - at);
        for (std::size_t distance = 1; distance <= std::min<std::size_t>(4096, at) && longest < limit;
             ++distance) {
            std::size_t length = 0;
            while (length < limit && ring[at - distance + length] == ring[at + length]) ++length;
            longest = std::max(longest, length);
        }
        bits[at] = bits[at + 1] + 9;
        items[at] = items[at + 1] + 1;
        for (std::size_t length = 3; length <= longest; ++length) {
            if (bits[at + length] + 17 < bits[at]) {
                bits[at] = bits[at + length] + 17;
                items[at] = items[at + length] + 1;
            }
        }
    }
    return (bits[start] - items[start]) / 8 + (items[start] + 7) / 8;
}

// The output of `command` (a shell command line), up to `limit` bytes.
Bytes CommandOutput(const std::string& command, std::size_t limit) {
    Bytes out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::vector<uint8_t> chunk(1 << 16);
    while (out.size() < limit) {
        const std::size_t n = std::fread(chunk.data(), 1, std::min(chunk.size(), limit - out.size()), pipe);
        if (n == 0) break;
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    }
    // Reads what is left, so that the command ends normally rather than on a broken pipe.
    while (std::fread(chunk.data(), 1, chunk.size(), pipe) > 0) {
    }
    pclose(pipe);
    return out;
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Regular files under `root` in path order, up to `budget` bytes in all and `maxFile` bytes each.
void TakeFiles(const char* root, std::size_t budget, std::size_t maxFile, std::vector<Bytes>& out) {
    std::vector<fs::path> paths;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && !it->is_symlink(ec) && it->file_size(ec) <= maxFile)
            paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    std::size_t taken = 0;
    for (const fs::path& p : paths) {
        if (taken >= budget) break;
        out.push_back(ReadFile(p));
        taken += out.back().size();
    }
}

double BestSeconds(const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const auto t0 = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

uint64_t Fnv1a(const uint8_t* p, std::size_t n, uint64_t h = 1469598103934665603ull) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Decodes `stream` with PayloadReader from a setup file in a temp folder and compares.
bool ReaderDecodesTo(const Bytes& stream, const Bytes& expected) {
    const fs::path dir = fs::temp_directory_path() / ("tarv-lzss-encode-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string setup = (dir / "setup.exe").string();
    const std::string output = (dir / "out").string();
    tarv::SetupTrailer trailer;
    trailer.SetSetIdentifier("20261217194500123456789");
    trailer.projectOffset = static_cast<int32_t>(stream.size());
    trailer.field68 = 2;
    const auto trailerBytes = trailer.Serialize();
    bool ok = false;
    if (std::FILE* f = std::fopen(setup.c_str(), "wb")) {
        ok = std::fwrite(stream.data(), 1, stream.size(), f) == stream.size() &&
             std::fwrite(trailerBytes.data(), 1, trailerBytes.size(), f) == trailerBytes.size();
        ok = std::fclose(f) == 0 && ok;
    }
    if (ok) {
        std::atomic<uint8_t> stop{0};
        tarv::PayloadReader reader(stop);
        ok = reader.OpenSetupFile(setup);
        reader.SetVolumeMode(true);
        reader.SetVolumeSize(0x7FFFFFFF);
        ok = ok && reader.ExtractFile(output, 0, static_cast<int32_t>(stream.size()), false);
        ok = ok && ReadFile(output) == expected;
    }
    fs::remove_all(dir);
    return ok;
}

struct DataSet {
    std::string name;
    Bytes data;
};

// Compares both encoders on one data set; false when an output does not decode to the input.
bool CompareOnOneCore(const DataSet& set, bool checkWithReader, double& sizeRatio, double& speedRatio) {
    const double mib = set.data.size() / 1048576.0;
    Bytes ours, classic;
    const double oursSeconds =
        BestSeconds([&] { ours = tarv::LzssEncode(set.data.data(), set.data.size()); });
    ClassicEncoder encoder;
    const double classicSeconds =
        BestSeconds([&] { classic = encoder.Encode(set.data.data(), set.data.size()); });
    const bool oursRight = DecodesTo(ours, set.data.data(), set.data.size()) &&
                           (!checkWithReader || ReaderDecodesTo(ours, set.data));
    const bool classicRight = DecodesTo(classic, set.data.data(), set.data.size());
    sizeRatio = static_cast<double>(ours.size()) / classic.size();
    speedRatio = classicSeconds / oursSeconds;
    std::printf("%s: %.1f MiB\n", set.name.c_str(), mib);
    std::printf("  classic greedy  %11zu bytes (%5.1f%%) %7.1f MiB/s%s\n", classic.size(),
                100.0 * classic.size() / set.data.size(), mib / classicSeconds,
                classicRight ? "" : "  WRONG");
    std::printf("  LzssEncode      %11zu bytes (%5.1f%%) %7.1f MiB/s%s\n", ours.size(),
                100.0 * ours.size() / set.data.size(), mib / oursSeconds, oursRight ? "" : "  WRONG");
    std::printf("  size ratio %.4f (goal <= 0.97), speed ratio %.2fx (goal >= 2)\n", sizeRatio, speedRatio);
    // How small any encoder could get, on a sample the exhaustive search can afford.
    const std::size_t sample = std::min<std::size_t>(set.data.size(), kSampleSize);
    const std::size_t smallest = SmallestPossible(set.data.data(), sample);
    const std::size_t classicSample = encoder.Encode(set.data.data(), sample).size();
    const std::size_t oursSample = tarv::LzssEncode(set.data.data(), sample).size();
    std::printf(
        "  first %zu KiB: smallest possible %zu bytes, LzssEncode %zu, classic %zu: best ratio %.4f\n",
        sample >> 10, smallest, oursSample, classicSample, static_cast<double>(smallest) / classicSample);
    return oursRight && classicRight;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t tarMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32;
    const std::size_t filesMiB = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;

    std::vector<DataSet> sets;
    sets.push_back(
        {"tar of /usr/include", CommandOutput("tar cf - -C / usr/include 2>/dev/null", tarMiB << 20)});
    for (const char* program : {"/usr/bin/cmake", "/usr/bin/gdb", "/usr/bin/g++", "/bin/bash"}) {
        std::error_code ec;
        if (fs::is_regular_file(program, ec)) {
            sets.push_back({program, ReadFile(program)});
            break;
        }
    }

    bool ok = true;
    for (DataSet& set : sets) {
        if (set.data.empty()) {
            std::printf("%s: no data, skipped\n", set.name.c_str());
            continue;
        }
        double sizeRatio = 0, speedRatio = 0;
        ok = CompareOnOneCore(set, &set == &sets.front(), sizeRatio, speedRatio) && ok;
    }
    sets.clear();

    // Many files: headers and programs, each its own stream.
    std::vector<Bytes> files;
    TakeFiles("/usr/include", filesMiB << 20 >> 1, std::size_t{1} << 20, files);
    TakeFiles("/usr/bin", filesMiB << 20 >> 1, std::size_t{1} << 20, files);
    std::vector<std::pair<const uint8_t*, std::size_t>> inputs;
    std::size_t total = 0;
    for (const Bytes& f : files) {
        inputs.emplace_back(f.data(), f.size());
        total += f.size();
    }
    const double mib = total / 1048576.0;
    std::printf("%zu files, %.1f MiB (headers and programs), each a stream of its own:\n", files.size(), mib);
    std::size_t classicTotal = 0;
    ClassicEncoder classic;
    const auto c0 = Clock::now();
    for (const Bytes& f : files) classicTotal += classic.Encode(f.data(), f.size()).size();
    const double classicSeconds = std::chrono::duration<double>(Clock::now() - c0).count();
    std::printf("  classic greedy, 1 thread  %8.1f MiB/s, %zu bytes\n", mib / classicSeconds, classicTotal);
    std::printf("  LzssEncodeMany:\n");
    uint64_t firstHash = 0;
    double oneThread = 0;
    for (unsigned threads : {1u, 2u, 4u, 8u}) {
        std::vector<Bytes> outputs;
        const double seconds = BestSeconds([&] { outputs = tarv::LzssEncodeMany(inputs, threads); });
        uint64_t hash = 1469598103934665603ull;
        std::size_t packed = 0;
        for (const Bytes& o : outputs) {
            hash = Fnv1a(o.data(), o.size(), hash);
            packed += o.size();
        }
        if (threads == 1) {
            firstHash = hash;
            oneThread = seconds;
            for (std::size_t i = 0; i < files.size(); ++i) {
                if (!DecodesTo(outputs[i], files[i].data(), files[i].size())) {
                    std::printf("  file %zu does not decode to its input\n", i);
                    ok = false;
                }
            }
        }
        const bool same = hash == firstHash && outputs.size() == files.size();
        ok = ok && same;
        std::printf("  %u thread%s %8.1f MiB/s, speed-up %.2fx, %zu bytes (size ratio %.4f)%s\n", threads,
                    threads > 1 ? "s" : " ", mib / seconds, oneThread / seconds, packed,
                    static_cast<double>(packed) / classicTotal, same ? "" : "  OUTPUT DIFFERS");
    }
    std::printf("%s\n", ok ? "all outputs decode to their inputs" : "FAILED");
    return ok ? 0 : 1;
}
