// Decoding speed under Wine of the setup program's reader on one product: a tar of this machine's
// C++ standard headers, common licences and cmake program (made beside this program at build
// time), packed here by tarvpack as one file, with each codec. Against copying the tar
// (ReadFile/WriteFile, 1 MiB at a time), measured in the same run, best of several runs:
//   LZSS through PayloadReader::ExtractFile (the calling thread and a helper in turns);
//   the solid setup through PayloadReader::ExtractMember, with 1, 2 and 4 frames decoded side by
//   side (each run a fresh reader: its threads start, its first frame decodes before any byte is
//   written);
//   zstd's frame decoder alone, as the setup program is built with it, on one thread: the
//   frames in memory, decoded whole, nothing written;
//   the LZMA2 chain through PayloadReader::ExtractMember, decoded by the calling thread or one
//   frame ahead by the helper, and the chain decoder alone on the frames in memory.
//
//   codec_decode_bench
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "payload/lzma_chain.h"
#include "payload/payload_reader.h"
#include "payload/zstd_frame.h"
#include "set_reader.h"

namespace {

// Seconds as a double. The counter's starting point is arbitrary, so a value means something only
// as the difference of two calls.
double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

std::string Beside(const char* name) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    return p.substr(0, p.find_last_of("\\/") + 1) + name;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fseek(f, 0, SEEK_END);
    out.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    const bool ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    std::fclose(f);
    return ok;
}

bool WriteText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// Keeps the shortest of the runs, since disturbance from the rest of the machine only adds time. A
// run that returns false ends the program, because its time would not stand for the full work.
template <typename F>
double Best(int runs, F f) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double t0 = Now();
        if (!f()) {
            std::fprintf(stderr, "codec_decode_bench: a run failed\n");
            std::exit(1);
        }
        best = std::min(best, Now() - t0);
    }
    return best;
}

// Packs the tar into DIR/CODEC/Setup.exe behind a stand-in stub.
bool Pack(const std::string& dir, const std::string& codec) {
    const std::string folder = dir + codec + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::ostringstream out, err;
    tarvpack::CliEnvironment environment;
    const int code = tarvpack::RunTarvpack({"build", dir + "desc.ini", "-o", folder + "Setup.exe", "--stub",
                                            dir + "stub.exe", "--quiet", "--codec", codec},
                                           out, err, environment);
    if (code != 0) std::fprintf(stderr, "packing %s failed: %s\n", codec.c_str(), err.str().c_str());
    return code == 0;
}

// The product file of a packed set, its place, and the reader as the setup program has it.
struct OpenedSet {
    tarvpack::SetupSet set;
    tarvpack::FileListEntry product;
};

std::unique_ptr<OpenedSet> Open(const std::string& setup, const std::string& dir) {
    auto opened = std::make_unique<OpenedSet>();
    tarvpack::Diagnostics diag;
    if (!opened->set.Open(setup, dir + "project.xml", diag) || opened->set.Files().size() != 2)
        return nullptr;
    opened->product = opened->set.Files()[1];
    return opened;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string tarPath = Beside("product.tar");
    std::vector<uint8_t> tar;
    if (!ReadWhole(tarPath, tar)) {
        std::fprintf(stderr, "codec_decode_bench: product.tar missing beside the program\n");
        return 1;
    }
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string dir = std::string(temp) + "tarv-codec-decode-bench\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string out = dir + "out.bin";
    if (!WriteText(dir + "stub.exe", "MZ" + std::string(3000, '\x90')) ||
        !WriteText(dir + "lang.lng", "[Language=409]\r\nLoadingInstallFiles=Loading...\r\n") ||
        !WriteText(dir + "desc.ini",
                   "[Product]\nName = Bench\nVersion = 1.0\nInstallPath = [Program Files]\\Bench\n"
                   "[Setup]\nLanguageFile = " +
                       dir + "lang.lng\nUninstaller = none\n[Files]\nFile = " + tarPath +
                       " -> [InstallDir]\\product.tar\n"))
        return 1;
    if (!Pack(dir, "zstd") || !Pack(dir, "lzss") || !Pack(dir, "lzma2")) return 1;
    const std::unique_ptr<OpenedSet> zstd = Open(dir + "zstd\\Setup.exe", dir);
    const std::unique_ptr<OpenedSet> lzss = Open(dir + "lzss\\Setup.exe", dir);
    const std::unique_ptr<OpenedSet> lzma2 = Open(dir + "lzma2\\Setup.exe", dir);
    if (!zstd || !lzss || !lzma2 || !zstd->set.Solid() || !lzma2->set.Solid()) return 1;

    const int runs = 7;
    const double copy = Best(runs, [&] {
        HANDLE in =
            CreateFileA(tarPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        HANDLE o = CreateFileA(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        std::vector<uint8_t> block(1 << 20);
        DWORD got = 0, put = 0;
        bool ok = in != INVALID_HANDLE_VALUE && o != INVALID_HANDLE_VALUE;
        while (ok && ReadFile(in, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) && got > 0)
            ok = WriteFile(o, block.data(), got, &put, nullptr) && put == got;
        CloseHandle(in);
        CloseHandle(o);
        return ok;
    });
    std::atomic<uint8_t> stop{0};
    const auto reader = [&](const std::string& setup) {
        auto r = std::make_unique<tarv::PayloadReader>(stop);
        r->OpenSetupFile(setup.c_str());
        r->ExtractProjectDocument((dir + "project.xml").c_str());
        r->SetVolumeSize(0x7FFFFFFF);
        return r;
    };
    const auto lzssReader = reader(dir + "lzss\\Setup.exe");
    const double lzssSeconds = Best(runs, [&] {
        return lzssReader->ExtractFile(out.c_str(), static_cast<int32_t>(lzss->product.offset),
                                       static_cast<int32_t>(lzss->product.size), false);
    });
    const unsigned decoders[] = {1, 2, 4};
    double solidSeconds[3];
    for (int d = 0; d < 3; ++d) {
        solidSeconds[d] = Best(runs, [&] {
            const auto r = reader(dir + "zstd\\Setup.exe");
            r->SetFrameDecoders(decoders[d]);
            return r->SetSolidStreams(zstd->set.Streams()) &&
                   r->ExtractMember(out.c_str(), zstd->product.offset, zstd->product.size);
        });
    }
    // LZMA2: the chain through the reader, its helper decoding one frame ahead, or none.
    double chainSeconds[2];
    for (int d = 0; d < 2; ++d) {
        chainSeconds[d] = Best(runs, [&] {
            const auto r = reader(dir + "lzma2\\Setup.exe");
            r->SetFrameDecoders(d == 0 ? 0 : 4);
            return r->SetSolidStreams(lzma2->set.Streams()) &&
                   r->ExtractMember(out.c_str(), lzma2->product.offset, lzma2->product.size);
        });
    }
    // The frames of the product alone, from memory.
    std::vector<uint8_t> setupBytes;
    if (!ReadWhole(dir + "zstd\\Setup.exe", setupBytes)) return 1;
    std::vector<uint8_t> whole(static_cast<std::size_t>(tarv::kMaxFrameBytes));
    tarv::ZstdFrameDecoder frameDecoder;
    int64_t frameBytes = 0;
    const double frameSeconds = Best(runs, [&] {
        frameBytes = 0;
        for (const tarv::SolidStream& s : zstd->set.Streams()) {
            if (s.codec != tarv::StreamCodec::kZstd) continue;
            if (frameDecoder.Decode(setupBytes.data() + s.offset, static_cast<std::size_t>(s.length),
                                    whole.data(),
                                    static_cast<std::size_t>(s.unpackedLength)) != tarv::FrameStatus::kOk)
                return false;
            frameBytes += s.unpackedLength;
        }
        return true;
    });

    std::vector<uint8_t> chainBytes;
    if (!ReadWhole(dir + "lzma2\\Setup.exe", chainBytes)) return 1;
    tarv::LzmaChainDecoder chainDecoder(static_cast<std::size_t>(tarv::kMaxFrameBytes));
    int64_t chainUnpacked = 0;
    const double chainAloneSeconds = Best(runs, [&] {
        chainUnpacked = 0;
        for (const tarv::SolidStream& s : lzma2->set.Streams()) {
            if (!tarv::IsLzma2(s.codec) || s.unpackedStart < lzma2->product.offset) continue;
            tarv::LzmaChainDecoder::Region region;
            if (chainDecoder.Decode(chainBytes.data() + s.offset, static_cast<std::size_t>(s.length),
                                    s.codec == tarv::StreamCodec::kLzma2,
                                    static_cast<std::size_t>(s.unpackedLength), &region) != tarv::FrameStatus::kOk)
                return false;
            chainUnpacked += s.unpackedLength;
        }
        return true;
    });

    const double mb = static_cast<double>(tar.size()) / 1e6;
    std::printf(
        "product: a tar of %.1f MB; packed by tarvpack: LZSS %.2f MB, solid zstd %.2f MB in %zu streams; "
        "best of %d runs\n",
        mb, static_cast<double>(lzss->set.Trailer().projectOffset - 3000 - lzss->set.Files()[0].size) / 1e6,
        static_cast<double>(zstd->set.Trailer().projectOffset - zstd->set.Streams()[1].offset) / 1e6,
        zstd->set.Streams().size() - 1, runs);
    std::printf("  copy (ReadFile/WriteFile 1 MiB)                  %7.0f MB/s  1.00x\n", mb / copy);
    std::printf("  LZSS, PayloadReader::ExtractFile                  %7.0f MB/s  %.2fx the copy's time\n",
                mb / lzssSeconds, lzssSeconds / copy);
    for (int d = 0; d < 3; ++d)
        std::printf(
            "  solid, PayloadReader::ExtractMember, %u decoder%s   %7.0f MB/s  %.2fx the copy's time (%.2fx "
            "LZSS's)\n",
            decoders[d], decoders[d] == 1 ? " " : "s", mb / solidSeconds[d], solidSeconds[d] / copy,
            solidSeconds[d] / lzssSeconds);
    std::printf("  zstd's frame decoder alone, one thread, in memory %7.0f MB/s\n",
                static_cast<double>(frameBytes) / 1e6 / frameSeconds);
    std::printf("LZMA2 chain %.2f MB in %zu frames:\n",
                static_cast<double>(lzma2->set.Trailer().projectOffset - lzma2->set.Streams()[1].offset) / 1e6,
                lzma2->set.Streams().size() - 1);
    for (int d = 0; d < 2; ++d)
        std::printf("  LZMA2, PayloadReader::ExtractMember, %s  %7.0f MB/s  %.2fx the copy's time (%.2fx "
                    "LZSS's)\n",
                    d == 0 ? "no helper  " : "one helper ", mb / chainSeconds[d], chainSeconds[d] / copy,
                    chainSeconds[d] / lzssSeconds);
    std::printf("  the chain decoder alone, one thread, in memory   %7.0f MB/s\n",
                static_cast<double>(chainUnpacked) / 1e6 / chainAloneSeconds);
    DeleteFileA(out.c_str());
    return 0;
}
