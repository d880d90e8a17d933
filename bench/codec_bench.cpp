// The codecs on one product: the C++ standard headers, the common licences and a 9 MB program
// (this machine's /usr/include/c++/12, /usr/share/common-licenses and /usr/bin/cmake: about 800
// files, 21 MB), packed by tarvpack as a solid zstd setup and as an LZSS setup, against the tools
// over a tar of the same files, all measured in this run:
//   1. sizes: the setups' payloads against gzip -9, xz -9, zstd -19 and zstd --ultra -22 --long
//      over a tar (the goal: the solid setup within 1.10x of xz -9), and zstd -19 a frame per
//      file (what cross-file redundancy is worth);
//   2. packing time: tarvpack build on one core and on all cores, for both codecs;
//   3. decoding natively: tarvpack extract (the setup program's PayloadReader, every file written)
//      of both setups against copying the same files, file by file.
//
//   codec_bench
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "payload/zstd_encoder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

namespace {

// Each entry may be a folder or a single file; LoadProduct tells them apart. main prints the
// entries by index, 0 to 2, so a change in their number must be carried into that printf.
const char* const kRoots[] = {"/usr/include/c++/12", "/usr/share/common-licenses", "/usr/bin/cmake"};

struct Product {
    std::vector<fs::path> paths;
    std::vector<std::string> destinations;  // below [InstallDir]
    uint64_t total = 0;
};

// The regular files below the roots (links not followed), in path order.
bool FindProduct(Product& product) {
    for (const char* root : kRoots) {
        std::vector<fs::path> found;
        std::error_code ec;
        const bool single = fs::is_regular_file(root, ec);
        if (single) {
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
        const fs::path base = fs::path(root).parent_path();
        for (const fs::path& p : found) {
            std::string relative = fs::relative(p, base).string();
            std::replace(relative.begin(), relative.end(), '/', '\\');
            product.paths.push_back(p);
            product.destinations.push_back(relative);
            product.total += fs::file_size(p, ec);
        }
    }
    return true;
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

template <typename F>
double Best(int runs, F f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        if (!f()) {
            std::fprintf(stderr, "codec_bench: a run failed\n");
            std::exit(1);
        }
        best = std::min(best, Seconds(t0));
    }
    return best;
}

// The size of what `command` writes on its standard output, or -1.
long long OutputSize(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    long long size = 0;
    char buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) size += static_cast<long long>(got);
    // The shell reports the status of the last command in the pipe, so a compressor that is not
    // installed gives -1 here rather than the few bytes it wrote.
    return pclose(pipe) == 0 ? size : -1;
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bench's packer: tarvpack's own command, in this process.
class Packer {
public:
    explicit Packer(const fs::path& dir) : dir_(dir) {
        std::mt19937 random(7);
        std::string stub = "MZ";
        for (int i = 0; i < 3000; ++i) stub += static_cast<char>(random());
        std::ofstream(dir / "stub.exe", std::ios::binary) << stub;
        std::ofstream(dir / "lang.lng", std::ios::binary)
            << "[Language=409]\r\nLoadingInstallFiles=Loading...\r\n";
    }
    void Describe(const Product& product) {
        std::ofstream d(dir_ / "desc.ini");
        d << "[Product]\nName = Bench\nVersion = 1.0\nInstallPath = [Program Files]\\TarvSoft\\Bench\n\n"
          << "[Setup]\nLanguageFile = lang.lng\nUninstaller = none\n\n[Files]\n";
        for (std::size_t i = 0; i < product.paths.size(); ++i)
            d << "File = " << product.paths[i].string() << " -> [InstallDir]\\" << product.destinations[i]
              << "\n";
    }
    // Packs into dir/NAME/Setup.exe; the payload's bytes (the setup file without the stub, the
    // project document and what follows it), or -1.
    long long Build(const std::string& name, const std::vector<std::string>& options) {
        fs::create_directories(dir_ / name);
        std::vector<std::string> args = {"build",
                                         (dir_ / "desc.ini").string(),
                                         "-o",
                                         Setup(name).string(),
                                         "--stub",
                                         (dir_ / "stub.exe").string(),
                                         "--quiet",
                                         "--set-id",
                                         "20270102120000000000001"};
        args.insert(args.end(), options.begin(), options.end());
        std::ostringstream out, err;
        tarvpack::CliEnvironment environment;
        if (tarvpack::RunTarvpack(args, out, err, environment) != 0) {
            std::fprintf(stderr, "codec_bench: tarvpack %s failed: %s\n", name.c_str(), err.str().c_str());
            return -1;
        }
        // "... bytes packed into N (...)"
        const std::string text = out.str();
        const std::size_t at = text.find("packed into ");
        return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + 12);
    }
    bool Extract(const std::string& name, const fs::path& into) {
        std::ostringstream out, err;
        return tarvpack::RunTarvpack({"extract", Setup(name).string(), into.string()}, out, err, {}) == 0;
    }
    fs::path Setup(const std::string& name) const { return dir_ / name / "Setup.exe"; }

private:
    fs::path dir_;
};

// The baseline of decoding: every file of the product read and written again, 1 MiB at a time.
bool CopyFiles(const Product& product, const fs::path& into) {
    std::vector<char> buffer(1 << 20);
    for (std::size_t i = 0; i < product.paths.size(); ++i) {
        std::string relative = product.destinations[i];
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const fs::path target = into / relative;
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        FILE* in = std::fopen(product.paths[i].c_str(), "rb");
        FILE* out = std::fopen(target.c_str(), "wb");
        if (in == nullptr || out == nullptr) return false;
        std::size_t got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            std::fwrite(buffer.data(), 1, got, out);
        std::fclose(in);
        if (std::fclose(out) != 0) return false;
    }
    return true;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Product product;
    if (!FindProduct(product)) return 1;
    const double mb = static_cast<double>(product.total) / 1e6;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("product: %zu files, %.2f MB (%s, %s, %s); %u cores\n", product.paths.size(), mb, kRoots[0],
                kRoots[1], kRoots[2], cores);
    const fs::path dir = fs::temp_directory_path() / ("tarv-codec-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    Packer packer(dir);
    packer.Describe(product);

    // 2. Packing, and with it the setups of 1 and 3.
    const std::string all = std::to_string(cores);
    long long zstdSize = 0, lzssSize = 0, zstd16Size = 0;
    const double zstdOne = Best(1, [&] { return (zstdSize = packer.Build("zstd1", {"-j", "1"})) > 0; });
    const double zstdAll = Best(1, [&] { return packer.Build("zstd", {"-j", all}) == zstdSize; });
    const double lzssOne = Best(1, [&] {
        return (lzssSize = packer.Build("lzss1", {"--codec", "lzss", "-j", "1"})) > 0;
    });
    const double lzssAll = Best(1, [&] {
        return packer.Build("lzss", {"--codec", "lzss", "-j", all}) == lzssSize;
    });
    Best(1, [&] { return (zstd16Size = packer.Build("zstd16", {"--frame-size", "16777216"})) > 0; });
    const bool same = ReadAll(packer.Setup("zstd1")) == ReadAll(packer.Setup("zstd")) &&
                      ReadAll(packer.Setup("lzss1")) == ReadAll(packer.Setup("lzss"));

    // 1. Sizes, against the tools over a tar of the same files.
    std::size_t perFile = 0;
    {
        tarv::ZstdFrameEncoder encoder;
        tarv::ZstdPackSettings settings;
        Bytes frame;
        for (const fs::path& p : product.paths) {
            const Bytes bytes = ReadAll(p);
            if (!encoder.Encode(bytes.data(), bytes.size(), settings, frame)) return 1;
            perFile += frame.size();
        }
    }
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
        std::printf("  %-58s %7.2f MB  %5.2fx xz -9\n", what, bytes / 1e6,
                    bytes / static_cast<double>(xzSize));
    };
    std::printf("\n1. size (MB = 10^6 bytes; the goal: the solid setup within 1.10x of xz -9 over a tar)\n");
    row("the files", static_cast<double>(product.total));
    row("tar", static_cast<double>(tarSize));
    row("tarvpack --codec lzss: LZSS, a stream per file", static_cast<double>(lzssSize));
    row("zstd -19, a frame per file", static_cast<double>(perFile));
    row("gzip -9 over a tar", static_cast<double>(gzipSize));
    row("tarvpack (--codec zstd): zstd -19, frames of 8 MiB", static_cast<double>(zstdSize));
    row("tarvpack --frame-size 16777216: zstd -19, frames of 16 MiB", static_cast<double>(zstd16Size));
    row("zstd -19 over a tar", static_cast<double>(zstd19));
    row("zstd --ultra -22 --long over a tar", static_cast<double>(zstd22));
    row("xz -9 over a tar", static_cast<double>(xzSize));

    std::printf("\n2. packing time, tarvpack build (s)%s\n",
                same ? "" : "  (ERROR: the setups of 1 and all cores differ)");
    std::printf("  --codec zstd  1 core %6.2f   %u cores %6.2f  (%.2fx)\n", zstdOne, cores, zstdAll,
                zstdOne / zstdAll);
    std::printf("  --codec lzss  1 core %6.2f   %u cores %6.2f  (%.2fx)\n", lzssOne, cores, lzssAll,
                lzssOne / lzssAll);

    // 3. Decoding: each into a fresh folder, in turns, the best of five.
    const int runs = 5;
    int n = 0;
    const auto fresh = [&] {
        const fs::path into = dir / ("out" + std::to_string(n++));
        return into;
    };
    double copy = 1e30, zstd = 1e30, lzss = 1e30;
    for (int run = 0; run < runs; ++run) {
        const fs::path a = fresh(), b = fresh(), c = fresh();
        copy = std::min(copy, Best(1, [&] { return CopyFiles(product, a); }));
        zstd = std::min(zstd, Best(1, [&] { return packer.Extract("zstd", b); }));
        lzss = std::min(lzss, Best(1, [&] { return packer.Extract("lzss", c); }));
        std::error_code ec;
        for (const fs::path& p : {a, b, c}) fs::remove_all(p, ec);
    }
    std::printf("\n3. decoding natively, every file written, best of %d (MB/s; ratio to copying the files)\n",
                runs);
    std::printf("  copying the files, 1 MiB at a time        %8.0f  1.00x\n", mb / copy);
    std::printf("  tarvpack extract, LZSS setup              %8.0f  %5.2fx\n", mb / lzss, lzss / copy);
    std::printf("  tarvpack extract, solid zstd setup        %8.0f  %5.2fx  (%.2fx LZSS's time)\n", mb / zstd,
                zstd / copy, zstd / lzss);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return same ? 0 : 1;
}
