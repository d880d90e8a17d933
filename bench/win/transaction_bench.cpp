// What installing as a transaction costs: InstallWorker on 5,000 small files in 50 folders, on the
// real Win32 API (under Wine), each figure a ratio against a baseline measured in the same run,
// the two taking turns (each goes first in every other run):
//   1. the worker with its journal against the same worker without it (SetupSession::journal
//      off: each file written straight to its path, nothing recorded), the same setup file;
//   2. an upgrade (1.1 over 1.0: the same paths, other bytes; the earlier installation found as
//      start-up finds it, every file moved to its backup and the new one moved into place, then
//      the commit) against a first installation of the same 1.1 files; with the uninstaller
//      that removes the earlier version's leftovers after the commit, and without it (then the
//      setup drops the journal itself);
//   3. the undoing of an installation cancelled after its last file against a minimal program that
//      deletes the same files and folders.
// Each checks what it left (the files' bytes, no temp files, no journal, the registration, nothing
// after an undoing) before its figures count. Where the time goes is shown by minimal programs
// that do a part of the worker's file work each.
//
//   transaction_bench [runs]   (5 by default)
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
#include "program/exit_codes.h"
#include "startup/earlier_runs.h"
#include "uninstall/uninstall_app.h"

namespace fs = std::filesystem;

namespace {

using bench::BenchDir;
using bench::Best;
using bench::Median;
using bench::Now;
using bench::WriteWhole;

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;
constexpr int kFiles = kFolders * kFilesPerFolder;
const char kName[] = "Transaction Bench";

struct Item {
    std::string relative;  // "folderF\fileN.txt"
    std::string bytes;
};

struct Product {
    std::string version;
    fs::path setup;
    std::vector<Item> items;
};

std::string FolderName(int folder) { return "folder" + std::to_string(folder); }

// 5,000 files of 200 to 4,000 letters in 50 folders; each version has other bytes at the same
// paths. Packed (solid, the packer's default) into root/out/Setup.exe, without an uninstaller
// of its own: the one in the Windows folder is the bench's to place.
bool Pack(const fs::path& root, const std::string& version, unsigned seed, Product* product) {
    product->version = version;
    product->items.clear();
    std::mt19937 random(seed);
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int file = 0; file < kFilesPerFolder; ++file) {
            std::string text(200 + random() % 3800, 'x');
            for (char& c : text) c = static_cast<char>('a' + random() % 26);
            Item item{FolderName(folder) + "\\file" + std::to_string(file) + ".txt", std::move(text)};
            if (!WriteWhole(root / "app" / item.relative, item.bytes)) return false;
            product->items.push_back(std::move(item));
        }
    }
    if (!WriteWhole(root / "stub.exe", "MZ" + std::string(3000, 's'))) return false;
    if (!WriteWhole(root / "lang.lng", "[Language=409]\r\nLoadingInstallFiles=Loading...\r\n")) return false;
    const std::string description = "[Product]\nName = " + std::string(kName) + "\nVersion = " + version +
                                    "\nCompany = TarvSoft\nInstallPath = [Program Files]\\TarvSoft\\Bench\n\n"
                                    "[Setup]\nLanguageFile = lang.lng\nUninstaller = none\n\n"
                                    "[Files]\nFolder = app -> [InstallDir]\n";
    if (!WriteWhole(root / "desc.ini", description)) return false;
    fs::create_directories(root / "out");
    product->setup = root / "out" / "Setup.exe";
    tarvpack::CliEnvironment environment;
    environment.defaultLanguageFiles.push_back(root / "no-default.lng");
    std::ostringstream out, err;
    const int code =
        tarvpack::RunTarvpack({"build", (root / "desc.ini").string(), "-o", product->setup.string(), "--stub",
                               (root / "stub.exe").string(), "--quiet"},
                              out, err, environment);
    if (code != 0) std::fprintf(stderr, "packing failed (%d): %s\n", code, err.str().c_str());
    return code == 0;
}

// The progress page's stand-in. With `cancelAfterLastFile`, Cancel is pressed when the last file
// is written and answered Yes at the check that follows it; the undoing is timed from that Yes to
// the worker's end.
class BenchUi : public tarv::WorkerUi {
public:
    void SetInstallStatus(const tarv::BoundString& text) override {
        if (yesAt > 0 && undoAt == 0 && text.Bytes() == "Undoing the installation...") undoAt = Now();
        statusAt.push_back(Now());
    }
    void SetInstallProgress(int) override {
        if (lastFileAt == 0 && session != nullptr && session->filesInstalled == kFiles) lastFileAt = Now();
        if (cancelAfterLastFile && session != nullptr && !pressed && session->filesInstalled == kFiles) {
            pressed = true;
            session->cancelRequest = 1;
        }
    }
    bool AskWriteError(const tarv::BoundString&, const tarv::BoundString&) override {
        ++writeErrors;
        return false;
    }
    bool AskCancel(const tarv::BoundString&, const tarv::BoundString&) override {
        ++cancelQuestions;
        if (!cancelAfterLastFile) return false;
        filesAtYes = session->filesInstalled;
        yesAt = Now();
        return true;
    }
    tarv::BoundString AskForVolume(const tarv::BoundString&, int) override { return ""; }
    void EndInstall(bool success) override {
        endAt = Now();
        succeeded = success;
    }

    tarv::SetupSession* session = nullptr;
    bool cancelAfterLastFile = false;
    bool pressed = false;
    int writeErrors = 0;
    int cancelQuestions = 0;
    int filesAtYes = 0;
    double yesAt = 0, undoAt = 0, endAt = 0;
    // When each status showed (the folders, the files, the later steps), and the last file was
    // written: the file list's part is from the second status to the last file.
    std::vector<double> statusAt;
    double lastFileAt = 0;
    bool succeeded = false;

    double FileSeconds() const { return statusAt.size() > 1 ? lastFileAt - statusAt[1] : 0; }
    double AfterFileSeconds() const { return endAt - lastFileAt; }
};

struct Options {
    bool journal = true;
    bool realSteps = false;    // DefaultInstallSteps: the registration, the uninstall log
    bool findEarlier = false;  // session.earlier filled as start-up fills it
};

struct Outcome {
    bool loaded = false;
    int code = -2;
    double seconds = 0;  // InstallWorker::Run
    tarv::VersionStep step = tarv::VersionStep::kFirstInstallation;
    std::string earlierVersion;
    bool undone = false;
};

Outcome Install(const fs::path& setup, const fs::path& target, const Options& options, BenchUi& ui) {
    Outcome outcome;
    tarv::SetupSession session(0x409);
    session.installFolder = target.string().c_str();
    session.journal = options.journal;
    if (!tarv::LoadSetupData(session, setup.string().c_str())) {
        std::fprintf(stderr, "cannot load %s\n", setup.string().c_str());
        return outcome;
    }
    outcome.loaded = true;
    if (options.findEarlier) {
        outcome.step = tarv::DetectEarlierInstallation(session);
        outcome.earlierVersion = session.earlier.version.Bytes();
    }
    ui.session = &session;
    tarv::InstallWorker worker(session, ui,
                               options.realSteps ? tarv::DefaultInstallSteps() : tarv::InstallSteps{});
    const double start = Now();
    outcome.code = worker.Run();
    outcome.seconds = Now() - start;
    outcome.undone = session.undone;
    ui.session = nullptr;
    tarv::CleanUpTempFiles(session);
    return outcome;
}

bool Exists(const fs::path& path) {
    return GetFileAttributesA(path.string().c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string WindowsFolder() {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, sizeof folder);
    return folder;
}

// After a commit or an undoing the journal and its folders are gone.
bool JournalGone() { return !Exists(WindowsFolder() + "\\TarvInstall"); }

// Each file holds the product's bytes, each folder nothing else (no temp file); `extra` files
// beside the folders in the install folder (the uninstall log).
bool HoldsProduct(const fs::path& target, const Product& product, int extra) {
    for (const Item& item : product.items) {
        if (bench::ReadWhole(target / item.relative) != item.bytes) {
            std::fprintf(stderr, "%s does not hold version %s's bytes\n",
                         (target / item.relative).string().c_str(), product.version.c_str());
            return false;
        }
    }
    int entries = 0;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(target, ec)) {
        (void)entry;
        ++entries;
    }
    if (ec || entries != kFiles + kFolders + extra) {
        std::fprintf(stderr, "%s holds %d entries, not %d\n", target.string().c_str(), entries,
                     kFiles + kFolders + extra);
        return false;
    }
    return true;
}

bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void DeleteKeyTree(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    std::vector<std::string> below;
    char name[512];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        below.push_back(name);
    }
    RegCloseKey(key);
    for (const std::string& sub : below) DeleteKeyTree(path + "\\" + sub);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

const char kProductKey[] = "SOFTWARE\\TarvSoft\\TarvInstall\\Transaction Bench";
std::string EntryKey(const std::string& version) {
    return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::string(kName) + " " + version;
}
fs::path LogOf(const fs::path& target, const std::string& version) {
    return target / ("TarvInstall " + std::string(kName) + " " + version + ".xml");
}

// Back to a computer without the product: its uninstallers (the silent removal, as a user runs
// it), then whatever they left.
bool RemoveProduct(const fs::path& target) {
    for (const char* version : {"1.1", "1.0"}) {
        const fs::path log = LogOf(target, version);
        if (Exists(log) && tarv::RunUninstaller(("/S \"" + log.string() + "\"").c_str(),
                                                tarv::UninstallerParts()) != tarv::kExitSuccess) {
            std::fprintf(stderr, "removing version %s failed\n", version);
        }
    }
    std::error_code ec;
    fs::remove_all(target, ec);
    DeleteKeyTree(kProductKey);
    DeleteKeyTree(EntryKey("1.0"));
    DeleteKeyTree(EntryKey("1.1"));
    return !Exists(target) && !KeyExists(kProductKey) && JournalGone();
}

// ---- The minimal programs: a part of the worker's file work each, for where the time goes.

FILETIME FixedTime() {
    SYSTEMTIME system = {};
    system.wYear = 2004;
    system.wMonth = 5;
    system.wDay = 1;
    FILETIME time = {};
    SystemTimeToFileTime(&system, &time);
    return time;
}

// Renames an open file (opened with DELETE access) to `to`, which must not exist: Vista's
// SetFileInformationByHandle with FileRenameInfo, its declarations (above this project's
// Windows version) written out here.
bool RenameOpenFile(HANDLE file, const std::string& to) {
    struct RenameInfo {
        DWORD replaceIfExists;
        HANDLE rootDirectory;
        DWORD fileNameLength;
        WCHAR fileName[1];
    };
    constexpr int kFileRenameInfo = 3;
    using SetInformation = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
    static const auto setInformation = reinterpret_cast<SetInformation>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetFileInformationByHandle")));
    if (setInformation == nullptr) return false;
    const std::wstring name(to.begin(), to.end());  // the bench's paths are ASCII
    std::vector<char> buffer(sizeof(RenameInfo) + name.size() * sizeof(wchar_t), 0);
    RenameInfo* info = reinterpret_cast<RenameInfo*>(buffer.data());
    info->fileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->fileName);
    return setInformation(file, kFileRenameInfo, info, static_cast<DWORD>(buffer.size())) != FALSE;
}

// Writes and dates a file; with `renameTo`, renames it through its handle before closing it.
bool WriteDated(const std::string& path, const std::string& bytes, DWORD disposition,
                const std::string& renameTo = std::string()) {
    static const FILETIME time = FixedTime();
    const DWORD access = GENERIC_WRITE | (renameTo.empty() ? 0 : DELETE);
    HANDLE file = CreateFileA(path.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size() && SetFileTime(file, &time, &time, &time) &&
                    (renameTo.empty() || RenameOpenFile(file, renameTo));
    CloseHandle(file);
    return ok;
}

void MakeFolders(const fs::path& target) {
    CreateDirectoryA(target.string().c_str(), nullptr);
    for (int folder = 0; folder < kFolders; ++folder)
        CreateDirectoryA((target / FolderName(folder)).string().c_str(), nullptr);
}

enum class Writer {
    kDirect,         // CreateFileA at the path, WriteFile, SetFileTime
    kTempAndMove,    // the same under a temp name in the file's folder, then MoveFileExA into place
    kHandleRename,   // the same, renamed into place through its open handle (FileRenameInfo)
    kJournalled,     // kTempAndMove, with a journal line per file written (and flushed) per 256 files
    kInPlace,        // journal lines as kJournalled, the file created at its path (CREATE_NEW)
    kBackupAndMove,  // over an installed file: it moves to the backup folder, then kJournalled
    kSpreadBackups,  // kBackupAndMove with the backups in folders of 100 instead of one folder
};

std::string BackupOf(const fs::path& journal, std::size_t n, bool spread) {
    const fs::path folder = spread ? journal / "b" / std::to_string(n / 100) : journal / "b";
    if (spread && n % 100 == 0) CreateDirectoryA(folder.string().c_str(), nullptr);
    return (folder / std::to_string(n + 1)).string();
}

// Writes the product into `target` (its folders made first, unless it is written over an
// installed one) the way `how` says; `journal` is a folder for the journal and the backups.
bool WriteMinimally(const fs::path& target, const Product& product, Writer how, const fs::path& journal) {
    const bool over = how == Writer::kBackupAndMove || how == Writer::kSpreadBackups;
    if (!over) MakeFolders(target);
    HANDLE log = INVALID_HANDLE_VALUE;
    if (how != Writer::kDirect && how != Writer::kTempAndMove && how != Writer::kHandleRename) {
        CreateDirectoryA(journal.string().c_str(), nullptr);
        CreateDirectoryA((journal / "b").string().c_str(), nullptr);
        log = CreateFileA((journal / "journal.txt").string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (log == INVALID_HANDLE_VALUE) return false;
    }
    bool ok = true;
    std::string batch;
    for (std::size_t i = 0; ok && i < product.items.size(); ++i) {
        const Item& item = product.items[i];
        const std::string path = (target / item.relative).string();
        if (how == Writer::kDirect) {
            ok = WriteDated(path, item.bytes, CREATE_ALWAYS);
            continue;
        }
        const std::string temp = (target / FolderName(static_cast<int>(i) / kFilesPerFolder)).string() +
                                 "\\~tarv0000." + std::to_string(i + 1);
        if (log != INVALID_HANDLE_VALUE && i % 256 == 0) {
            batch.clear();
            for (std::size_t k = i; k < std::min(product.items.size(), i + 256); ++k)
                batch += "N\t" + (target / product.items[k].relative).string() + "\t" + temp + "\r\n";
            DWORD written = 0;
            ok = WriteFile(log, batch.data(), static_cast<DWORD>(batch.size()), &written, nullptr) &&
                 FlushFileBuffers(log);
        }
        if (how == Writer::kInPlace) {
            ok = ok && WriteDated(path, item.bytes, CREATE_NEW);
            continue;
        }
        if (how == Writer::kHandleRename) {
            ok = WriteDated(temp, item.bytes, CREATE_NEW, path);
            continue;
        }
        ok = ok && WriteDated(temp, item.bytes, CREATE_NEW);
        if (over) {
            const std::string backup = BackupOf(journal, i, how == Writer::kSpreadBackups);
            ok = ok && MoveFileExA(path.c_str(), backup.c_str(), MOVEFILE_COPY_ALLOWED);
        }
        ok = ok && MoveFileExA(temp.c_str(), path.c_str(), 0);
    }
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    return ok;
}

// The time of one GetFileAttributesA of a name that is not in `folder` (Wine reads the folder to
// look for it in another case), over 200 names.
double MissingLookupSeconds(const fs::path& folder) {
    const double start = Now();
    for (int i = 0; i < 200; ++i)
        GetFileAttributesA((folder / ("none" + std::to_string(i))).string().c_str());
    return (Now() - start) / 200;
}

// The backups of WriteMinimally dropped: each deleted, or (`asTheSetup`) each made normal,
// deleted and looked for again, as the setup drops its journal folder.
bool DropBackups(const fs::path& journal, bool spread, bool asTheSetup) {
    bool ok = true;
    for (std::size_t n = 0; n < static_cast<std::size_t>(kFiles); ++n) {
        const fs::path folder = spread ? journal / "b" / std::to_string(n / 100) : journal / "b";
        const std::string path = (folder / std::to_string(n + 1)).string();
        if (asTheSetup) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ok = DeleteFileA(path.c_str()) && ok;
        if (asTheSetup) ok = GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES && ok;
    }
    return ok;
}

// The minimal removal: each file, then the folders deepest first.
bool DeleteMinimally(const fs::path& target, const Product& product) {
    bool ok = true;
    for (const Item& item : product.items) ok = DeleteFileA((target / item.relative).string().c_str()) && ok;
    for (int folder = 0; folder < kFolders; ++folder)
        ok = RemoveDirectoryA((target / FolderName(folder)).string().c_str()) && ok;
    return RemoveDirectoryA(target.string().c_str()) && ok;
}

// A timed thing and its runs, reported as median / best.
struct Series {
    const char* label;
    std::vector<double> seconds;
};

// Every run in the order taken: a machine's slow spells show as runs out of line.
void PrintSeries(const Series& s) {
    std::printf("  %-66s median %7.3f s, best %7.3f s; runs", s.label, Median(s.seconds), Best(s.seconds));
    for (double seconds : s.seconds) std::printf(" %.3f", seconds);
    std::printf("\n");
}

void PrintRatio(const char* what, const Series& a, const Series& b, const char* goal) {
    std::printf("  %s = %.2fx median, %.2fx best (%s)\n", what, Median(a.seconds) / Median(b.seconds),
                Best(a.seconds) / Best(b.seconds), goal);
}

// ---- 1. The journal against none.
bool JournalCost(const BenchDir& dir, const Product& product, int runs) {
    Series journal{"InstallWorker::Run, journal on (the default)", {}};
    Series plain{"InstallWorker::Run, journal off (SetupSession::journal = false)", {}};
    Series direct{"minimal: CreateFileA at the path, WriteFile, SetFileTime", {}};
    Series moved{"minimal: the same under a temp name, then MoveFileExA into place", {}};
    Series journalled{"minimal: temp and move, a journal line per file, flushed per 256", {}};
    Series handle{"minimal: temp name, renamed through its open handle (FileRenameInfo)", {}};
    Series inPlace{"minimal: the journal lines, each file created at its path (CREATE_NEW)", {}};
    Series* minimalSeries[] = {&direct, &moved, &journalled, &handle, &inPlace};
    const Writer writers[] = {Writer::kDirect, Writer::kTempAndMove, Writer::kJournalled,
                              Writer::kHandleRename, Writer::kInPlace};
    constexpr int kWriters = sizeof writers / sizeof writers[0];
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool withJournal = (run + turn) % 2 == 0;
            const fs::path target = dir / ("journal-" + std::to_string(run) + "-" + std::to_string(turn));
            BenchUi ui;
            Options options;
            options.journal = withJournal;
            const Outcome outcome = Install(product.setup, target, options, ui);
            if (outcome.code != 0 || !ui.succeeded || ui.writeErrors != 0 ||
                !HoldsProduct(target, product, 0) || !JournalGone()) {
                std::fprintf(stderr, "the installation %s the journal failed or left the wrong files\n",
                             withJournal ? "with" : "without");
                return false;
            }
            (withJournal ? journal : plain).seconds.push_back(outcome.seconds);
            std::error_code ec;
            fs::remove_all(target, ec);
        }
        // The minimal programs, each into a fresh folder, in a turning order.
        for (int step = 0; step < kWriters; ++step) {
            const int which = (run + step) % kWriters;
            const Writer how = writers[which];
            Series& series = *minimalSeries[which];
            const fs::path target = dir / ("minimal-" + std::to_string(run) + "-" + std::to_string(which));
            const double start = Now();
            const bool ok = WriteMinimally(target, product, how, dir / "minimal-journal");
            series.seconds.push_back(Now() - start);
            if (!ok || !HoldsProduct(target, product, 0)) {
                std::fprintf(stderr, "the minimal writer %d failed\n", which);
                return false;
            }
            std::error_code ec;
            fs::remove_all(target, ec);
            fs::remove_all(dir / "minimal-journal", ec);
        }
    }
    std::printf(
        "1. installing %d small files (200-4000 bytes, %d folders), the same solid setup file, %d runs "
        "each\n",
        kFiles, kFolders, runs);
    for (const Series* s : {&journal, &plain, &direct, &moved, &journalled, &handle, &inPlace})
        PrintSeries(*s);
    const auto perFile = [](const Series& a, const Series& b) {
        return 1e6 * (Median(a.seconds) - Median(b.seconds)) / kFiles;
    };
    std::printf(
        "  the journal's cost per file: %.1f us median (%.1f us best runs); in the minimal programs: the "
        "MoveFileExA %.1f us, with the journal lines %.1f us, the rename through the handle %.1f us, the "
        "journal lines with each file created in place %+.1f us\n",
        perFile(journal, plain), 1e6 * (Best(journal.seconds) - Best(plain.seconds)) / kFiles,
        perFile(moved, direct), perFile(journalled, direct), perFile(handle, direct),
        perFile(inPlace, direct));
    PrintRatio("minimal temp-and-move / minimal direct", moved, direct, "what the rename alone costs");
    PrintRatio("minimal rename through the handle / minimal direct", handle, direct, "a cheaper rename");
    PrintRatio("minimal in place with journal lines / minimal direct", inPlace, direct, "without the rename");
    PrintRatio("ratio journal on / journal off", journal, plain, "goal <= 1.15x");
    return true;
}

// ---- 2. The upgrade against a first installation.
bool Upgrade(const BenchDir& dir, const Product& earlier, const Product& later, int runs,
             const std::string& uninstallerSource) {
    const std::string uninstaller = WindowsFolder() + "\\Tarv-UnInstall.exe";
    Series withCleanup{"upgrade 1.1 over 1.0, with the uninstaller's removal of 1.0's leftovers", {}};
    Series withoutCleanup{"upgrade 1.1 over 1.0, no uninstaller (the setup drops the journal)", {}};
    Series first{"first installation of 1.1", {}};
    // The worker's parts: its file list, and what follows it (the later steps, the commit, the
    // journal dropped, the uninstaller).
    Series upgradeFiles{"  upgrade (no uninstaller): the file list", {}};
    Series upgradeAfter{"  upgrade (no uninstaller): after the files (steps, commit, journal dropped)", {}};
    Series cleanupAfter{"  upgrade (uninstaller): after the files (steps, commit, uninstaller)", {}};
    Series firstFiles{"  first installation: the file list", {}};
    Series firstAfter{"  first installation: after the files (steps, commit, journal dropped)", {}};
    Series direct{"minimal: 1.1 written at the paths, into new folders", {}};
    Series backups{"minimal: 1.0 moved to one backup folder, 1.1 in place through temp names", {}};
    Series spread{"minimal: the same, the backups in folders of 100", {}};
    Series drop{"minimal: 5,000 backups in one folder dropped as the setup does", {}};
    Series dropPlain{"minimal: 5,000 backups in one folder, DeleteFileA alone", {}};
    Series dropSpread{"minimal: 5,000 backups in folders of 100 dropped as the setup does", {}};
    std::vector<double> lookupFull, lookupEmpty;
    for (int run = 0; run < runs; ++run) {
        for (int step = 0; step < 3; ++step) {
            const int which = (run + step) % 3;
            const bool upgrade = which != 2;
            const bool cleanup = which == 0;
            // The uninstaller where the setup starts it from, or none.
            DeleteFileA(uninstaller.c_str());
            if (cleanup && !CopyFileA(uninstallerSource.c_str(), uninstaller.c_str(), FALSE)) {
                std::fprintf(stderr, "cannot copy %s\n", uninstallerSource.c_str());
                return false;
            }
            const fs::path target = dir / ("upgrade-" + std::to_string(run) + "-" + std::to_string(which));
            Options options;
            options.realSteps = true;
            options.findEarlier = true;
            if (upgrade) {
                BenchUi ui;
                const Outcome installed = Install(earlier.setup, target, options, ui);
                if (installed.code != 0 || installed.step != tarv::VersionStep::kFirstInstallation ||
                    !Exists(LogOf(target, "1.0"))) {
                    std::fprintf(stderr, "version 1.0 was not installed\n");
                    return false;
                }
            }
            BenchUi ui;
            const Outcome outcome = Install(later.setup, target, options, ui);
            const tarv::VersionStep expected =
                upgrade ? tarv::VersionStep::kUpgrade : tarv::VersionStep::kFirstInstallation;
            if (outcome.code != 0 || !ui.succeeded || outcome.step != expected ||
                (upgrade && outcome.earlierVersion != "1.0")) {
                std::fprintf(stderr, "the %s failed (exit %d, earlier version \"%s\")\n",
                             upgrade ? "upgrade" : "first installation", outcome.code,
                             outcome.earlierVersion.c_str());
                return false;
            }
            // 1.1's files and log (and 1.0's log where no uninstaller removed it), one entry.
            const bool earlierLeft = upgrade && !cleanup;
            if (!HoldsProduct(target, later, earlierLeft ? 2 : 1) || !Exists(LogOf(target, "1.1")) ||
                !KeyExists(EntryKey("1.1")) || KeyExists(EntryKey("1.0")) != earlierLeft || !JournalGone()) {
                std::fprintf(stderr, "the %s left the wrong state\n",
                             upgrade ? "upgrade" : "first installation");
                return false;
            }
            if (which == 0) {
                withCleanup.seconds.push_back(outcome.seconds);
                cleanupAfter.seconds.push_back(ui.AfterFileSeconds());
            } else if (which == 1) {
                withoutCleanup.seconds.push_back(outcome.seconds);
                upgradeFiles.seconds.push_back(ui.FileSeconds());
                upgradeAfter.seconds.push_back(ui.AfterFileSeconds());
            } else {
                first.seconds.push_back(outcome.seconds);
                firstFiles.seconds.push_back(ui.FileSeconds());
                firstAfter.seconds.push_back(ui.AfterFileSeconds());
            }
            if (!RemoveProduct(target)) {
                std::fprintf(stderr, "the product could not be removed after the run\n");
                return false;
            }
        }
        // The minimal programs: 1.1 into a new folder, and over 1.0's files written minimally, the
        // backups in one folder (then dropped as the setup does, or with DeleteFileA alone) or in
        // folders of 100 (dropped as the setup does).
        for (int step = 0; step < 4; ++step) {
            const int which = (run + step) % 4;
            const fs::path target = dir / ("minimal-upgrade-" + std::to_string(run));
            const fs::path journal = dir / "minimal-journal";
            const bool spreadOut = which == 3;
            if (which != 0 && !WriteMinimally(target, earlier, Writer::kDirect, fs::path())) return false;
            const double start = Now();
            bool ok = WriteMinimally(target, later,
                                     which == 0  ? Writer::kDirect
                                     : spreadOut ? Writer::kSpreadBackups
                                                 : Writer::kBackupAndMove,
                                     journal);
            (which == 0 ? direct : spreadOut ? spread : backups).seconds.push_back(Now() - start);
            if (!ok || !HoldsProduct(target, later, 0)) {
                std::fprintf(stderr, "the minimal upgrade failed\n");
                return false;
            }
            if (which == 1) {
                CreateDirectoryA((journal / "empty").string().c_str(), nullptr);
                lookupFull.push_back(MissingLookupSeconds(journal / "b"));
                lookupEmpty.push_back(MissingLookupSeconds(journal / "empty"));
            }
            if (which != 0) {
                const double dropStart = Now();
                ok = DropBackups(journal, spreadOut, which != 2);
                (which == 1   ? drop
                 : which == 2 ? dropPlain
                              : dropSpread)
                    .seconds.push_back(Now() - dropStart);
                if (!ok) {
                    std::fprintf(stderr, "the minimal drop of the backups failed\n");
                    return false;
                }
            }
            std::error_code ec;
            fs::remove_all(target, ec);
            fs::remove_all(journal, ec);
        }
    }
    DeleteFileA(uninstaller.c_str());
    std::printf(
        "2. upgrading %d files (1.1 over 1.0: the same paths, other bytes), the real steps, %d runs each\n",
        kFiles, runs);
    for (const Series* s :
         {&withCleanup, &withoutCleanup, &first, &upgradeFiles, &upgradeAfter, &cleanupAfter, &firstFiles,
          &firstAfter, &direct, &backups, &spread, &drop, &dropPlain, &dropSpread})
        if (!s->seconds.empty()) PrintSeries(*s);
    std::printf(
        "  GetFileAttributesA of a missing name: %.0f us in the backup folder of %d files, %.0f us in an "
        "empty "
        "folder (medians)\n",
        1e6 * Median(lookupFull), kFiles, 1e6 * Median(lookupEmpty));
    std::printf(
        "  the uninstaller's part (its start, 1.0's leftovers, the journal dropped by it, against the setup "
        "dropping it): %+.3f s median\n",
        Median(withCleanup.seconds) - Median(withoutCleanup.seconds));
    PrintRatio("minimal backups in one folder / minimal direct", backups, direct, "moving files aside");
    PrintRatio("minimal backups in folders of 100 / minimal direct", spread, direct, "the same, spread");
    PrintRatio("ratio upgrade without the uninstaller / first installation", withoutCleanup, first,
               "goal <= 2x");
    PrintRatio("ratio upgrade with the uninstaller / first installation (the one that counts)", withCleanup,
               first, "goal <= 2x");
    return true;
}

// ---- 3. The undoing of a cancelled installation against a minimal removal.
bool Rollback(const BenchDir& dir, const Product& product, int runs) {
    Series undo{"undoing, from the Yes to the worker's end", {}};
    Series undoShown{"undoing, from its status text to the worker's end", {}};
    Series minimal{"minimal removal (DeleteFileA, RemoveDirectoryA) of the same", {}};
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool undoTurn = (run + turn) % 2 == 0;
            const fs::path target = dir / ("rollback-" + std::to_string(run) + "-" + std::to_string(turn));
            BenchUi ui;
            ui.cancelAfterLastFile = undoTurn;
            Options options;
            options.realSteps = true;
            const Outcome outcome = Install(product.setup, target, options, ui);
            if (!undoTurn) {
                // The same files and folders, installed and committed.
                if (outcome.code != 0 || !ui.succeeded) return false;
                DeleteFileA(LogOf(target, product.version).string().c_str());
                DeleteKeyTree(kProductKey);
                DeleteKeyTree(EntryKey(product.version));
                if (!HoldsProduct(target, product, 0)) return false;
                const double start = Now();
                const bool ok = DeleteMinimally(target, product);
                minimal.seconds.push_back(Now() - start);
                if (!ok || Exists(target)) {
                    std::fprintf(stderr, "the minimal removal left the product behind\n");
                    return false;
                }
                continue;
            }
            if (outcome.code != -1 || ui.succeeded || ui.cancelQuestions != 1 || ui.filesAtYes != kFiles ||
                ui.undoAt == 0 || !outcome.undone) {
                std::fprintf(
                    stderr,
                    "the cancelled installation did not end as undone (exit %d, %d files at the Yes)\n",
                    outcome.code, ui.filesAtYes);
                return false;
            }
            if (Exists(target) || !JournalGone() || KeyExists(EntryKey(product.version))) {
                std::fprintf(stderr, "the undoing left something behind\n");
                return false;
            }
            undo.seconds.push_back(ui.endAt - ui.yesAt);
            undoShown.seconds.push_back(ui.endAt - ui.undoAt);
            DeleteKeyTree(kProductKey);
        }
    }
    std::printf("3. undoing an installation of %d files cancelled after its last file, %d runs each\n",
                kFiles, runs);
    for (const Series* s : {&undo, &undoShown, &minimal}) PrintSeries(*s);
    PrintRatio("ratio undoing / minimal removal", undo, minimal, "goal <= 1.5x");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string uninstaller = "Z:" + std::string(TARV_RELEASE_UNINSTALLER);
    std::replace(uninstaller.begin(), uninstaller.end(), '/', '\\');
    BenchDir dir("tarv-transaction-bench");
    Product earlier, later;
    if (!Pack(dir / "pack-1.0", "1.0", 11, &earlier) || !Pack(dir / "pack-1.1", "1.1", 12, &later)) return 1;
    if (!JournalCost(dir, earlier, runs)) return 1;
    if (!Upgrade(dir, earlier, later, runs, uninstaller)) return 1;
    if (!Rollback(dir, earlier, runs)) return 1;
    return 0;
}
