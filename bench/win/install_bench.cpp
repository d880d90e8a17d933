// Install speed and memory: InstallWorker against setup files packed in this run by the packer
// library, on the real Win32 API (under Wine), compared with a minimal program's work on the same
// bytes measured in the same run:
//   1. 5,000 small text-like files in 50 folders, against CreateFileA/WriteFile/SetFileTime;
//   2. a 200 MiB payload (text with random blocks, each codec) against copying the uncompressed
//      bytes, the worker with its journal (the default) and, to show the journal's share, without;
//   3. the peak working set of an install of 50 MiB and of 200 MiB, each in a process of its own
//      (this program started again), so the packing here does not hide it.
//
//   install_bench [MiB]            (the large payload's size, 200 by default)
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cli.h"
#include "engine/install_worker.h"
#include "engine/setup_session.h"
#include "program/win_run_log.h"

namespace fs = std::filesystem;

namespace {

using bench::BenchDir;
using bench::Best;
using bench::Median;
using bench::Now;
using bench::SilentUi;
using bench::WriteWhole;

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;
constexpr std::size_t kBlock = 64 * 1024;
constexpr int kRuns = 4;       // small files: best of
constexpr int kLargeRuns = 9;  // the large payload: median and best of

std::size_t PeakWorkingSetKiB() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize / 1024;
}

// Words and line breaks: compresses like text.
std::string TextBytes(std::size_t size, std::mt19937& random) {
    static const char* const kWords[] = {"setup",  "install", "folder", "the",      "a",        "file",
                                         "volume", "stream",  "of",     "registry", "shortcut", "\r\n"};
    std::string text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += kWords[random() % (sizeof kWords / sizeof kWords[0])];
        text += ' ';
    }
    text.resize(size);
    return text;
}

std::string RandomBytes(std::size_t size, std::mt19937& random) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Packs `files` (a [Files] section) found below `root` into root/out/Setup.exe with `codec`.
bool Pack(const fs::path& root, const std::string& files, const std::string& codec) {
    std::mt19937 random(7);
    if (!WriteWhole(root / "stub.exe", "MZ" + RandomBytes(3000, random))) return false;
    if (!WriteWhole(root / "lang.lng", "[Language=409]\r\nLoadingInstallFiles=Loading...\r\n")) return false;
    const std::string description =
        "[Product]\nName = Bench\nVersion = 1.0\nCompany = TarvSoft\n"
        "InstallPath = [Program Files]\\TarvSoft\\Bench\n\n[Setup]\nLanguageFile = lang.lng\n\n[Files]\n" +
        files;
    if (!WriteWhole(root / "desc.ini", description)) return false;
    fs::create_directories(root / "out");
    tarvpack::CliEnvironment environment;
    environment.defaultLanguageFiles.push_back(root / "no-default.lng");
    std::ostringstream out, err;
    const int code = tarvpack::RunTarvpack(
        {"build", (root / "desc.ini").string(), "-o", (root / "out" / "Setup.exe").string(), "--stub",
         (root / "stub.exe").string(), "--quiet", "--codec", codec},
        out, err, environment);
    if (code != 0) std::fprintf(stderr, "packing failed (%d): %s\n", code, err.str().c_str());
    return code == 0;
}

struct InstallResult {
    bool ok = false;
    double loadSeconds = 0, runSeconds = 0;
    // The part of loadSeconds that the setup file's integrity check took (0 without a record).
    double checkSeconds = 0;
    // The large payload: the medians of the worker's and of the ReadFile/WriteFile copy's runs.
    double medianInstall = 0, medianCopy = 0;
    std::size_t peakBeforeKiB = 0, peakAfterKiB = 0;
};

// Notes when the integrity check has read its last block.
class CheckTimer : public tarv::IntegrityProgress {
public:
    void Checked(int64_t done, int64_t total) override {
        if (done == total) end = Now();
    }
    double end = 0;
};

// Loads the setup file and runs the worker on this thread, into `target`; with `logFile`, with
// the run log (/LOG) written there; `journal` off runs it without its journal.
InstallResult Install(const fs::path& setup, const fs::path& target, const fs::path& logFile = fs::path(),
                      DWORD pauseMs = 0, bool journal = true) {
    InstallResult result;
    tarv::SetupSession session(0x409);
    session.installFolder = target.string().c_str();
    session.journal = journal;
    tarv::RunLog log;
    if (!logFile.empty()) {
        if (!log.Open(logFile.string().c_str())) {
            std::fprintf(stderr, "cannot write %s\n", logFile.string().c_str());
            return result;
        }
        session.log = &log;
        session.reader.SetEventLog(&log);
    }
    CheckTimer check;
    const double t0 = Now();
    if (!tarv::LoadSetupData(session, setup.string().c_str(), &check)) {
        std::fprintf(stderr, "cannot load %s\n", setup.string().c_str());
        return result;
    }
    // What the wizard's pages give the worker in an interactive run: a solid setup's first frames
    // decode meanwhile.
    if (pauseMs > 0) Sleep(pauseMs);
    const double t1 = Now();
    result.peakBeforeKiB = PeakWorkingSetKiB();
    SilentUi ui;
    tarv::InstallWorker worker(session, ui, tarv::InstallSteps{});
    const int code = worker.Run();
    result.runSeconds = Now() - t1;
    result.loadSeconds = t1 - t0;
    result.checkSeconds = check.end > 0 ? check.end - t0 : 0;
    result.peakAfterKiB = PeakWorkingSetKiB();
    result.ok = code == 0 && ui.succeeded && ui.writeErrors == 0;
    tarv::CleanUpTempFiles(session);
    session.reader.SetEventLog(nullptr);
    return result;
}

// This program started again with --install SETUP TARGET RESULT PAUSE JOURNAL: its figures come
// back in RESULT.
InstallResult InstallInChild(const fs::path& setup, const fs::path& target, const fs::path& resultFile,
                             DWORD pauseMs, bool journal = true) {
    InstallResult result;
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string command = "\"" + std::string(self, n) + "\" --install \"" + setup.string() + "\" \"" +
                          target.string() + "\" \"" + resultFile.string() + "\" " + std::to_string(pauseMs) +
                          (journal ? " 1" : " 0");
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "cannot start %s\n", command.c_str());
        return result;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    FILE* in = std::fopen(resultFile.string().c_str(), "r");
    if (in == nullptr) return result;
    unsigned long long before = 0, after = 0;
    if (std::fscanf(in, "%lf %lf %lf %llu %llu", &result.loadSeconds, &result.checkSeconds,
                    &result.runSeconds, &before, &after) == 5) {
        result.peakBeforeKiB = static_cast<std::size_t>(before);
        result.peakAfterKiB = static_cast<std::size_t>(after);
        result.ok = exitCode == 0;
    }
    std::fclose(in);
    return result;
}

int InstallMain(const char* setup, const char* target, const char* resultFile, DWORD pauseMs, bool journal) {
    const InstallResult result = Install(setup, target, fs::path(), pauseMs, journal);
    FILE* out = std::fopen(resultFile, "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "%.6f %.6f %.6f %llu %llu\n", result.loadSeconds, result.checkSeconds,
                 result.runSeconds, static_cast<unsigned long long>(result.peakBeforeKiB),
                 static_cast<unsigned long long>(result.peakAfterKiB));
    std::fclose(out);
    return result.ok ? 0 : 1;
}

FILETIME FixedTime() {
    SYSTEMTIME system = {};
    system.wYear = 2004;
    system.wMonth = 5;
    system.wDay = 1;
    system.wHour = 3;
    system.wMinute = 49;
    system.wSecond = 42;
    FILETIME time = {};
    SystemTimeToFileTime(&system, &time);
    return time;
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
    FILE* fa = std::fopen(a.string().c_str(), "rb");
    FILE* fb = std::fopen(b.string().c_str(), "rb");
    bool same = fa != nullptr && fb != nullptr;
    std::vector<char> ba(kBlock), bb(kBlock);
    while (same) {
        const std::size_t na = std::fread(ba.data(), 1, kBlock, fa);
        const std::size_t nb = std::fread(bb.data(), 1, kBlock, fb);
        if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) same = false;
        if (na == 0) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

// 1. Small files.
bool SmallFiles(const BenchDir& dir, const std::string& codec) {
    struct Item {
        std::string relative;
        std::string bytes;
    };
    std::vector<Item> items;
    std::mt19937 random(11);
    for (int f = 0; f < kFolders; ++f) {
        for (int i = 0; i < kFilesPerFolder; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "d%02d\\f%03d.txt", f, i);
            items.push_back({name, TextBytes(200 + random() % 3801, random)});
        }
    }
    const fs::path root = dir / ("small-" + codec);
    const FILETIME time = FixedTime();
    for (const Item& item : items) {
        if (!WriteWhole(root / "src" / item.relative, item.bytes)) return false;
    }
    if (!Pack(root, "Folder = src -> [InstallDir]\n", codec)) return false;

    // The minimal program and the worker take turns, each into a fresh folder; the best run of
    // each counts, so neither gains from going second.
    double baseline = 1e30, withReopen = 1e30, worker = 1e30, logged = 1e30, load = 0;
    std::size_t logLines = 0;
    for (int run = 0; run < kRuns; ++run) {
        const fs::path copy = root / ("baseline" + std::to_string(run));
        const double b0 = Now();
        CreateDirectoryA(copy.string().c_str(), nullptr);
        for (int f = 0; f < kFolders; ++f) {
            char name[16];
            std::snprintf(name, sizeof name, "d%02d", f);
            CreateDirectoryA((copy / name).string().c_str(), nullptr);
        }
        for (const Item& item : items) {
            HANDLE file = CreateFileA((copy / item.relative).string().c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) return false;
            DWORD written = 0;
            WriteFile(file, item.bytes.data(), static_cast<DWORD>(item.bytes.size()), &written, nullptr);
            SetFileTime(file, &time, &time, &time);
            CloseHandle(file);
        }
        baseline = std::min(baseline, Now() - b0);

        // The same, but each file closed and opened again to be dated, as the worker does: the
        // part of the gap that this second open explains.
        const fs::path reopened = root / ("reopened" + std::to_string(run));
        const double r0 = Now();
        CreateDirectoryA(reopened.string().c_str(), nullptr);
        for (int f = 0; f < kFolders; ++f) {
            char name[16];
            std::snprintf(name, sizeof name, "d%02d", f);
            CreateDirectoryA((reopened / name).string().c_str(), nullptr);
        }
        for (const Item& item : items) {
            const std::string path = (reopened / item.relative).string();
            HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) return false;
            DWORD written = 0;
            WriteFile(file, item.bytes.data(), static_cast<DWORD>(item.bytes.size()), &written, nullptr);
            CloseHandle(file);
            file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) return false;
            SetFileTime(file, &time, &time, &time);
            CloseHandle(file);
        }
        withReopen = std::min(withReopen, Now() - r0);

        // The worker without and with the run log (/LOG, which lists every file), in turns: each
        // goes first in every other run, so that neither pays for the other's writes.
        const fs::path logFile = root / ("install" + std::to_string(run) + ".log");
        for (int turn = 0; turn < 2; ++turn) {
            const bool logging = (turn + run) % 2 == 1;
            const fs::path target = root / ((logging ? "logged" : "installed") + std::to_string(run));
            const InstallResult result =
                Install(root / "out" / "Setup.exe", target, logging ? logFile : fs::path());
            if (!result.ok) {
                std::fprintf(stderr, "the small-file install failed%s\n",
                             logging ? " (with the run log)" : "");
                return false;
            }
            for (std::size_t i = 0; i < items.size(); i += 997) {
                if (!SameFile(target / items[i].relative, copy / items[i].relative)) {
                    std::fprintf(stderr, "installed %s differs\n", items[i].relative.c_str());
                    return false;
                }
            }
            if (logging) {
                logged = std::min(logged, result.runSeconds);
            } else if (result.runSeconds < worker) {
                worker = result.runSeconds;
                load = result.loadSeconds;
            }
        }
        const std::string text = bench::ReadWhole(logFile);
        logLines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    std::printf("1. %d small files (200-4000 bytes, %d folders), %s setup file, best of %d\n",
                kFolders * kFilesPerFolder, kFolders, codec.c_str(), kRuns);
    std::printf("  minimal writer (CreateFileA/WriteFile/SetFileTime) %8.3f s\n", baseline);
    std::printf("  the same, each file reopened to set its time       %8.3f s\n", withReopen);
    std::printf("  InstallWorker::Run                                 %8.3f s  (LoadSetupData %.3f s)\n",
                worker, load);
    std::printf("  InstallWorker::Run with the run log (%zu lines)     %8.3f s\n", logLines, logged);
    std::printf(
        "  ratio worker / minimal writer = %.2fx (goal <= 1.5x); reopening writer / minimal writer = %.2fx\n",
        worker / baseline, withReopen / baseline);
    std::printf("  ratio worker with run log / worker = %.3fx (goal <= 1.05x)\n", logged / worker);
    return true;
}

// `mib` MiB of text with one random block in eight, written to `path` block by block.
bool WriteLargeSource(const fs::path& path, std::size_t mib) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    HANDLE file = CreateFileA(path.string().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::mt19937 random(mib);
    bool ok = true;
    for (std::size_t i = 0; ok && i < mib * 1024 * 1024 / kBlock; ++i) {
        const std::string block = i % 8 == 7 ? RandomBytes(kBlock, random) : TextBytes(kBlock, random);
        DWORD written = 0;
        ok = WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) &&
             written == block.size();
    }
    CloseHandle(file);
    return ok;
}

// The minimal copy: ReadFile/WriteFile in 64 KiB blocks.
bool CopyBlocks(const fs::path& from, const fs::path& to) {
    HANDLE in = CreateFileA(from.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    HANDLE out = CreateFileA(to.string().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        return false;
    }
    std::vector<char> buffer(kBlock);
    DWORD got = 0;
    bool ok = true;
    while (ok && ReadFile(in, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        DWORD written = 0;
        ok = WriteFile(out, buffer.data(), got, &written, nullptr) && written == got;
    }
    CloseHandle(out);
    CloseHandle(in);
    return ok;
}

// 2 and 3. One large file of `mib` MiB, installed in a process of its own.
bool LargePayload(const BenchDir& dir, std::size_t mib, bool compareCopy, const std::string& codec,
                  DWORD pauseMs, InstallResult& result) {
    const fs::path root = dir / ("large" + std::to_string(mib) + "-" + codec);
    const fs::path source = root / "src" / "data.bin";
    if (!WriteLargeSource(source, mib)) return false;
    if (!Pack(root, "File = src/data.bin -> [InstallDir]\\data.bin\n", codec)) return false;
    std::error_code ec;
    const auto setupSize = fs::file_size(root / "out" / "Setup.exe", ec);

    // The four take turns, each into fresh files, so that a slow spell of the machine hits all of
    // them alike; the ratio of the medians is the figure, the ratio of the best runs is shown too.
    // Without the comparison, one install is all.
    std::vector<double> blocks, copyFile, install, plain, checks, whole;
    std::size_t peakAfterKiB = 0;
    const int runs = compareCopy ? kLargeRuns : 1;
    for (int run = 0; run < runs; ++run) {
        const std::string n = std::to_string(run);
        auto installOnce = [&] {
            const InstallResult one = InstallInChild(root / "out" / "Setup.exe", root / ("installed" + n),
                                                     root / ("result" + n + ".txt"), pauseMs);
            if (!one.ok || !SameFile(root / ("installed" + n) / "data.bin", source)) {
                std::fprintf(stderr, "the %zu MiB install failed or gave wrong bytes\n", mib);
                return false;
            }
            install.push_back(one.runSeconds);
            checks.push_back(one.checkSeconds);
            whole.push_back(one.loadSeconds + one.runSeconds);
            // The fastest run's figures, with the highest peak of all runs.
            peakAfterKiB = std::max(peakAfterKiB, one.peakAfterKiB);
            if (install.size() == 1 || one.runSeconds < result.runSeconds) result = one;
            result.peakAfterKiB = peakAfterKiB;
            return true;
        };
        // Without the journal: how much of the worker's time it takes.
        auto installPlainOnce = [&] {
            const InstallResult one = InstallInChild(root / "out" / "Setup.exe", root / ("plain" + n),
                                                     root / ("plain" + n + ".txt"), pauseMs, false);
            if (!one.ok || !SameFile(root / ("plain" + n) / "data.bin", source)) {
                std::fprintf(stderr, "the %zu MiB install without the journal failed or gave wrong bytes\n",
                             mib);
                return false;
            }
            plain.push_back(one.runSeconds);
            return true;
        };
        auto copyBlocksOnce = [&] {
            const double c0 = Now();
            if (!CopyBlocks(source, root / "copy" / ("blocks" + n))) return false;
            blocks.push_back(Now() - c0);
            return true;
        };
        auto copyFileOnce = [&] {
            const double f0 = Now();
            const bool ok = CopyFileA(source.string().c_str(),
                                      (root / "copy" / ("copyfile" + n)).string().c_str(), FALSE);
            copyFile.push_back(Now() - f0);
            return ok;
        };
        CreateDirectoryA((root / "copy").string().c_str(), nullptr);
        // Each run in another order, so that none of the four always follows the same one.
        bool ok = true;
        for (int step = 0; step < (compareCopy ? 4 : 1); ++step) {
            switch ((run + step) % 4) {
            case 0:
                ok = ok && installOnce();
                break;
            case 1:
                ok = ok && copyBlocksOnce();
                break;
            case 2:
                ok = ok && copyFileOnce();
                break;
            default:
                ok = ok && installPlainOnce();
                break;
            }
        }
        fs::remove_all(root / ("installed" + n), ec);
        fs::remove_all(root / ("plain" + n), ec);
        fs::remove_all(root / "copy", ec);
        if (!ok) return false;
        if (!compareCopy) return true;
    }

    std::printf(
        "2. one %zu MiB file (text, one random block in eight), setup file %.1f MiB (%s), the worker %s, %d "
        "runs each (median / best)\n",
        mib, static_cast<double>(setupSize) / (1024.0 * 1024.0), codec.c_str(),
        pauseMs > 0 ? "after a pause as the wizard gives it" : "right after loading, as in a silent run",
        runs);
    std::printf("  copy of the uncompressed bytes, ReadFile/WriteFile 64 KiB %8.3f / %.3f s\n",
                Median(blocks), Best(blocks));
    std::printf("  copy of the uncompressed bytes, CopyFileA                %8.3f / %.3f s\n",
                Median(copyFile), Best(copyFile));
    std::printf(
        "  InstallWorker::Run with its journal (own process)        %8.3f / %.3f s  (LoadSetupData %.3f s)\n",
        Median(install), Best(install), result.loadSeconds);
    std::printf("  InstallWorker::Run without the journal (own process)     %8.3f / %.3f s\n", Median(plain),
                Best(plain));
    // Every run, in the order taken: a machine's slow spells show as runs out of line.
    std::printf("  runs (worker / ReadFile-WriteFile / CopyFileA / worker without the journal, s):");
    for (std::size_t i = 0; i < install.size(); ++i) {
        std::printf(" %.3f/%.3f/%.3f/%.3f", install[i], blocks[i], copyFile[i], plain[i]);
    }
    std::printf("\n");
    std::printf(
        "  the journal's share: worker with / without it = %.2fx (best runs %.2fx), %+.3f s (medians)\n",
        Median(install) / Median(plain), Best(install) / Best(plain), Median(install) - Median(plain));
    std::printf(
        "  ratio worker / ReadFile-WriteFile copy = %.2fx (best runs %.2fx), worker / CopyFileA = %.2fx "
        "(best runs %.2fx) (goal <= 1.5x)\n",
        Median(install) / Median(blocks), Best(install) / Best(blocks), Median(install) / Median(copyFile),
        Best(install) / Best(copyFile));
    result.medianInstall = Median(install);
    result.medianCopy = Median(blocks);
    // The check reads the whole setup file once before anything is extracted: its share of the
    // whole installation (LoadSetupData and the worker) is the figure.
    std::printf(
        "  integrity check of the setup file at start-up %8.3f / %.3f s: %.1f%% of the installation "
        "(median; goal <= 5%%)\n",
        Median(checks), Best(checks), 100.0 * Median(checks) / Median(whole));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--install")
        return InstallMain(argv[2], argv[3], argv[4], static_cast<DWORD>(std::atoi(argv[5])),
                           std::string(argv[6]) != "0");
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::size_t mib = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 200;
    if (mib < 8) {
        std::fprintf(stderr, "usage: install_bench [MiB of the large payload, at least 8]\n");
        return 2;
    }
    std::vector<std::string> codecs = {"lzma2", "zstd", "lzss"};
    if (argc > 2) codecs = {argv[2]};
    BenchDir dir("tarv-install-bench");
    for (const std::string& codec : codecs)
        if (!SmallFiles(dir, codec)) return 1;
    struct Figures {
        std::string codec;
        InstallResult small, large, paused;
    };
    std::vector<Figures> figures;
    constexpr DWORD kWizardPauseMs = 200;
    for (const std::string& codec : codecs) {
        Figures f{codec, {}, {}, {}};
        if (!LargePayload(dir, mib / 4, false, codec, 0, f.small)) return 1;
        if (!LargePayload(dir, mib, true, codec, 0, f.large)) return 1;
        if (!LargePayload(dir, mib, true, codec, kWizardPauseMs, f.paused)) return 1;
        figures.push_back(f);
    }
    std::printf("3. peak working set of the installing process (KiB), after loading / after the install\n");
    for (const Figures& f : figures) {
        std::printf("  %s, %4zu MiB payload: %8zu / %8zu\n", f.codec.c_str(), mib / 4, f.small.peakBeforeKiB,
                    f.small.peakAfterKiB);
        std::printf("  %s, %4zu MiB payload: %8zu / %8zu\n", f.codec.c_str(), mib, f.large.peakBeforeKiB,
                    f.large.peakAfterKiB);
        std::printf(
            "  %s, growth %4zu MiB -> %zu MiB payload: %+lld KiB (flat: well below the payload's growth of "
            "%zu "
            "KiB)\n",
            f.codec.c_str(), mib / 4, mib,
            static_cast<long long>(f.large.peakAfterKiB) - static_cast<long long>(f.small.peakAfterKiB),
            (mib - mib / 4) * 1024);
    }
    if (figures.size() == 2) {
        // Each against the copy measured beside it: the machine's speed in that stretch cancels out.
        const auto ratio = [](const InstallResult& r) { return r.medianInstall / r.medianCopy; };
        std::printf(
            "4. the %zu MiB payload, worker / ReadFile-WriteFile copy (medians); zstd / lzss (goal: zstd no "
            "slower than lzss, within noise)\n",
            mib);
        std::printf("  right after loading (a silent run):  zstd %.2fx, lzss %.2fx; %.2fx\n",
                    ratio(figures[0].large), ratio(figures[1].large),
                    ratio(figures[0].large) / ratio(figures[1].large));
        std::printf("  after the wizard's pause (%lu ms):   zstd %.2fx, lzss %.2fx; %.2fx\n",
                    static_cast<unsigned long>(kWizardPauseMs), ratio(figures[0].paused),
                    ratio(figures[1].paused), ratio(figures[0].paused) / ratio(figures[1].paused));
    }
    return 0;
}
