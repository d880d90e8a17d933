// Decoding speed under Wine of the setup program's two codecs on one product (a tar of this
// machine's C++ standard headers, common licences and cmake program, made at build time next to
// this program, with its zstd frame made by the zstd tool: -19, 8 MiB window): LZSS through
// PayloadReader::ExtractFile against the zstd decoder the setup program is built with, writing
// 1 MiB blocks, against copying the unpacked bytes (ReadFile/WriteFile) as the baseline.
//
//   codec_decode_bench
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "payload/lzss_encoder.h"
#include "payload/payload_reader.h"
#include "payload/setup_trailer.h"
#include "payload/zstd_frame.h"

namespace {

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

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, const uint8_t* tail, std::size_t tailSize) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = ok && std::fwrite(tail, 1, tailSize, f) == tailSize;
    return std::fclose(f) == 0 && ok;
}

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

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::vector<uint8_t> tar, frame;
    if (!ReadWhole(Beside("product.tar"), tar) || !ReadWhole(Beside("product.tar.zst"), frame)) {
        std::fprintf(stderr, "codec_decode_bench: product.tar or product.tar.zst missing beside the program\n");
        return 1;
    }
    const std::vector<uint8_t> lzss = tarv::LzssEncode(tar.data(), tar.size());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string dir = std::string(temp) + "tarv-codec-decode-bench\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string setup = dir + "setup.bin", plain = dir + "plain.tar", out = dir + "out.bin";
    tarv::SetupTrailer trailer;
    trailer.SetSetIdentifier("20261218143000123456789");
    trailer.projectOffset = static_cast<int32_t>(lzss.size());
    trailer.field68 = 2;
    const auto trailerBytes = trailer.Serialize();
    if (!WriteWhole(setup, lzss, trailerBytes.data(), trailerBytes.size()) ||
        !WriteWhole(plain, tar, nullptr, 0))
        return 1;

    const int runs = 7;
    const double copy = Best(runs, [&] {
        HANDLE in = CreateFileA(plain.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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
    tarv::PayloadReader reader(stop);
    if (!reader.OpenSetupFile(setup.c_str())) return 1;
    reader.SetVolumeMode(true);
    reader.SetVolumeSize(0x7FFFFFFF);
    const double lzssSeconds = Best(runs, [&] {
        return reader.ExtractFile(out.c_str(), 0, static_cast<int32_t>(lzss.size()), false);
    });
    tarv::ZstdFrameDecoder decoder;
    std::vector<uint8_t> whole(tar.size());
    const double zstdSeconds = Best(runs, [&] {
        HANDLE o = CreateFileA(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (o == INVALID_HANDLE_VALUE) return false;
        const bool ok = decoder.Decode(frame.data(), frame.size(), whole.data(), whole.size()) == tarv::FrameStatus::kOk;
        DWORD put = 0;
        WriteFile(o, whole.data(), static_cast<DWORD>(whole.size()), &put, nullptr);
        CloseHandle(o);
        return ok && put == whole.size();
    });
    const double mb = static_cast<double>(tar.size()) / 1e6;
    std::printf("product: a tar of %.1f MB; LZSS stream %.2f MB, zstd frame %.2f MB; best of %d runs\n", mb,
                static_cast<double>(lzss.size()) / 1e6, static_cast<double>(frame.size()) / 1e6, runs);
    std::printf("  copy (ReadFile/WriteFile 1 MiB)        %7.0f MB/s  1.00x\n", mb / copy);
    std::printf("  LZSS, PayloadReader::ExtractFile        %7.0f MB/s  %.2fx the copy's time\n", mb / lzssSeconds,
                lzssSeconds / copy);
    std::printf("  zstd, the setup program's decoder       %7.0f MB/s  %.2fx the copy's time (%.2fx LZSS's)\n",
                mb / zstdSeconds, zstdSeconds / copy, zstdSeconds / lzssSeconds);
    DeleteFileA(setup.c_str());
    DeleteFileA(plain.c_str());
    DeleteFileA(out.c_str());
    RemoveDirectoryA(dir.c_str());
    return 0;
}
