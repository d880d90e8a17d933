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

#include "bench_support.h"
#include "cli.h"
#include "engine/install_worker.h"
#include "engine/setup_session.h"
#include "payload/file_entry.h"
#include "program/exit_codes.h"
#include "uninstall/uninstall_app.h"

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

// Small text-like files below root/app, packed into root/out/Setup.exe.
bool Pack(const fs::path& root) {
    std::mt19937 random(11);
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int file = 0; file < kFilesPerFolder; ++file) {
            std::string text(200 + random() % 3800, 'x');
            for (char& c : text) c = static_cast<char>('a' + random() % 26);
            const fs::path path =
                root / "app" / ("folder" + std::to_string(folder)) / ("file" + std::to_string(file) + ".txt");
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
    const int code = tarvpack::RunTarvpack(
        {"build", (root / "desc.ini").string(), "-o", (root / "out" / "Setup.exe").string(), "--stub",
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
    BenchDir dir("tarv-uninstall-bench");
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
                ok = tarv::RunUninstaller(("/S " + log).c_str(), tarv::UninstallerParts()) ==
                     tarv::kExitSuccess;
            } else {
                ok = DeleteMinimally(target, files);
            }
            const double seconds = Now() - start;
            if (!ok || fs::exists(target)) {
                std::fprintf(stderr, "the %s left the product behind\n",
                             uninstallerTurn ? "uninstaller" : "minimal removal");
                return 1;
            }
            (uninstallerTurn ? uninstaller : minimal).push_back(seconds);
            std::printf("run %d: %-20s %.3f s\n", run + 1,
                        uninstallerTurn ? "uninstaller" : "minimal removal", seconds);
        }
    }
    std::printf("\n%d files in %d folders, %d runs each\n", kFolders * kFilesPerFolder, kFolders, runs);
    std::printf("minimal removal (DeleteFileA, RemoveDirectoryA): median %.3f s, best %.3f s\n",
                Median(minimal), Best(minimal));
    std::printf("uninstaller, silent:                             median %.3f s, best %.3f s\n",
                Median(uninstaller), Best(uninstaller));
    std::printf("uninstaller / minimal: median %.2fx, best %.2fx (goal: at most 1.5x)\n",
                Median(uninstaller) / Median(minimal), Best(uninstaller) / Best(minimal));
    return 0;
}
