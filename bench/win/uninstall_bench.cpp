// Uninstall speed: the uninstaller's whole silent pass (reading the log and the registry, the
// safety checks, the removal, the run log off) over a product of 5,000 small files in 50 folders,
// installed by the install worker with its real steps, against a minimal program that deletes the
// same files and folders, measured in the same run. Both start from the same installed state; the
// order of the two alternates from run to run, and the median and the best of the runs are given.
//
//   uninstall_bench [runs]   (9 by default)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "engine/install_worker.h"
#include "engine/setup_session.h"
#include "payload/file_entry.h"
#include "program/exit_codes.h"
#include "uninstall/uninstall_app.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;

double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

bool WriteWhole(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    FILE* out = std::fopen(path.string().c_str(), "wb");
    if (out == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

// A fresh folder under the temp folder, removed with its contents at the end.
class BenchDir {
public:
    BenchDir() {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        path_ = fs::path(temp) / ("tarv-uninstall-bench-" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(path_);
    }
    ~BenchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;
    fs::path operator/(const std::string& relative) const { return path_ / relative; }

private:
    fs::path path_;
};

class SilentUi : public tarv::WorkerUi {
public:
    void SetInstallStatus(const tarv::BoundString&) override {}
    void SetInstallProgress(int) override {}
    bool AskWriteError(const tarv::BoundString&, const tarv::BoundString&) override { return false; }
    bool AskCancel(const tarv::BoundString&, const tarv::BoundString&) override { return false; }
    tarv::BoundString AskForVolume(const tarv::BoundString&, int) override { return ""; }
    void EndInstall(bool success) override { succeeded = success; }
    bool succeeded = false;
};

// Small text-like files below root/app, packed into root/out/Setup.exe.
bool Pack(const fs::path& root) {
    std::mt19937 random(11);
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int file = 0; file < kFilesPerFolder; ++file) {
            std::string text(200 + random() % 3800, 'x');
            for (char& c : text) c = static_cast<char>('a' + random() % 26);
            const fs::path path = root / "app" / ("folder" + std::to_string(folder)) / ("file" + std::to_string(file) + ".txt");
            if (!WriteWhole(path, text)) return false;
        }
    }
    if (!WriteWhole(root / "stub.exe", "MZ" + std::string(3000, 's'))) return false;
    if (!WriteWhole(root / "lang.lng", "[Language=409]\r\nLoadingInstallFiles=Loading...\r\n")) return false;
    const std::string description =
        "[Product]\nName = Uninstall Bench\nVersion = 1.0\nCompany = TarvSoft\n"
        "InstallPath = [Program Files]\\TarvSoft\\Bench\n\n[Setup]\nLanguageFile = lang.lng\n"
        "Uninstaller = none\n\n[Files]\nFolder = app -> [InstallDir]\n";
    if (!WriteWhole(root / "desc.ini", description)) return false;
    fs::create_directories(root / "out");
    tarvpack::CliEnvironment environment;
    environment.defaultLanguageFiles.push_back(root / "no-default.lng");
    std::ostringstream out, err;
    const int code = tarvpack::RunTarvpack({"build", (root / "desc.ini").string(), "-o",
                                            (root / "out" / "Setup.exe").string(), "--stub",
                                            (root / "stub.exe").string(), "--quiet"},
                                           out, err, environment);
    if (code != 0) std::fprintf(stderr, "packing failed (%d): %s\n", code, err.str().c_str());
    return code == 0;
}

// Installs with the worker and its real steps, as the setup does; the file list comes back.
bool Install(const fs::path& setup, const fs::path& target, tarv::BoundStringList* files) {
    tarv::SetupSession session(0x409);
    session.installFolder = target.string().c_str();
    if (!tarv::LoadSetupData(session, setup.string().c_str())) return false;
    SilentUi ui;
    tarv::InstallWorker worker(session, ui, tarv::DefaultInstallSteps());
    const bool ok = worker.Run() == 0 && ui.succeeded;
    *files = session.fileList;
    tarv::CleanUpTempFiles(session);
    return ok;
}

// The minimal removal: each installed file, the log, then the folders deepest first.
bool DeleteMinimally(const fs::path& target, const tarv::BoundStringList& files) {
    bool ok = true;
    for (const tarv::BoundString& line : files) {
        tarv::FileEntry entry;
        tarv::ParseFileListLine(entry, line, [&target](const tarv::BoundString& path) {
            return tarv::BoundString(target.string()) + path.Mid(path.Find("]") + 1);
        });
        if (entry.kind == tarv::FileKind::kTemp) continue;
        ok = DeleteFileA(entry.destination.CStr()) && ok;
    }
    ok = DeleteFileA((target / "TarvInstall Uninstall Bench 1.0.xml").string().c_str()) && ok;
    for (int folder = 0; folder < kFolders; ++folder)
        ok = RemoveDirectoryA((target / ("folder" + std::to_string(folder))).string().c_str()) && ok;
    return RemoveDirectoryA(target.string().c_str()) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    BenchDir dir;
    if (!Pack(dir / "pack")) return 1;
    const fs::path setup = dir / "pack" / "out" / "Setup.exe";
    std::vector<double> uninstaller, minimal;
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool uninstallerTurn = (run + turn) % 2 == 0;
            const fs::path target = dir / ("target" + std::to_string(run) + "-" + std::to_string(turn));
            tarv::BoundStringList files;
            if (!Install(setup, target, &files)) {
                std::fprintf(stderr, "the installation failed\n");
                return 1;
            }
            const double start = Now();
            bool ok;
            if (uninstallerTurn) {
                const std::string log = (target / "TarvInstall Uninstall Bench 1.0.xml").string();
                ok = tarv::RunUninstaller(("/S " + log).c_str(), tarv::UninstallerParts()) == tarv::kExitSuccess;
            } else {
                ok = DeleteMinimally(target, files);
            }
            const double seconds = Now() - start;
            if (!ok || fs::exists(target)) {
                std::fprintf(stderr, "the %s left the product behind\n", uninstallerTurn ? "uninstaller" : "minimal removal");
                return 1;
            }
            (uninstallerTurn ? uninstaller : minimal).push_back(seconds);
            std::printf("run %d: %-20s %.3f s\n", run + 1, uninstallerTurn ? "uninstaller" : "minimal removal", seconds);
        }
    }
    std::printf("\n%d files in %d folders, %d runs each\n", kFolders * kFilesPerFolder, kFolders, runs);
    std::printf("minimal removal (DeleteFileA, RemoveDirectoryA): median %.3f s, best %.3f s\n", Median(minimal),
                Best(minimal));
    std::printf("uninstaller, silent:                             median %.3f s, best %.3f s\n", Median(uninstaller),
                Best(uninstaller));
    std::printf("uninstaller / minimal: median %.2fx, best %.2fx (goal: at most 1.5x)\n", Median(uninstaller) / Median(minimal),
                Best(uninstaller) / Best(minimal));
    return 0;
}
