// The peer benchmark's Windows half (bench/peers/run starts it under Wine, one fresh prefix per
// product): installs and uninstalls each installer of the plan silently, rounds alternating between
// them, checks every installed tree against its source, byte for byte, and measures each install's
// wall time and the installing process's peak working set.
//
//   peers_driver PLAN RESULT
//
// PLAN, one tab-separated line each:
//   rounds  N
//   source  FOLDER                      the product's files as the installers got them
//   noop    PROGRAM                     a trivial program: the start-up that the times are net of
//   installer NAME INSTALL FOLDER UNINSTALL EXTRAS
//           INSTALL and UNINSTALL are command lines; FOLDER is where INSTALL puts the tree;
//           EXTRAS, '|'-separated, the files the installer adds to the tree (its uninstaller).
// RESULT gets one line per measure (noop, install, uninstall), read by bench/peers/run.
//
// Each command runs in a job of its own and counts as done when every process of the job has
// ended: an uninstaller that copies itself to the temp folder and starts the copy is waited for.
// The peak working set is the first process's (the one started), read while it runs, every few
// milliseconds, and once more when it has ended (the figure only grows).
#include <windows.h>
// psapi.h needs windows.h first.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() {
        if (h_) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HANDLE h_;
};

class File {
public:
    File(const fs::path& path, const char* mode) : f_(std::fopen(path.string().c_str(), mode)) {}
    ~File() {
        if (f_) std::fclose(f_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    std::FILE* get() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }

private:
    std::FILE* f_;
};

struct RunResult {
    bool started = false;
    bool timedOut = false;
    DWORD exitCode = 1;
    double seconds = 0;       // until every process of the job had ended
    SIZE_T peakBytes = 0;     // the first process's peak working set
    DWORD processes = 0;      // processes the job saw
    std::set<std::string> names;  // the programs of the processes seen in the job
};

constexpr DWORD kTimeoutMs = 20 * 60 * 1000;

// The file names of the programs running in the job now.
void SampleNames(HANDLE job, std::set<std::string>& names) {
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[63];
    } ids = {};
    ids.list.NumberOfAssignedProcesses = 64;
    if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return;
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList && i < 64; ++i) {
        Handle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(ids.list.ProcessIdList[i])));
        char name[MAX_PATH];
        const DWORD size = process ? GetProcessImageFileNameA(process.get(), name, sizeof name) : 0;
        if (size > 0) names.insert(std::string(name, size));
    }
}

void SamplePeak(HANDLE process, SIZE_T& peak) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(process, &counters, sizeof counters))
        peak = std::max(peak, counters.PeakWorkingSetSize);
}

RunResult Run(const std::string& commandLine) {
    RunResult result;
    Handle job(CreateJobObjectA(nullptr, nullptr));
    Handle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
    if (!job || !port) {
        std::fprintf(stderr, "peers_driver: cannot make a job (error %lu)\n", GetLastError());
        return result;
    }
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {};
    association.CompletionKey = job.get();
    association.CompletionPort = port.get();
    if (!SetInformationJobObject(job.get(), JobObjectAssociateCompletionPortInformation, &association,
                                 sizeof association)) {
        std::fprintf(stderr, "peers_driver: cannot watch the job (error %lu)\n", GetLastError());
        return result;
    }
    std::string line = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    const double t0 = Now();
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                        &startup, &info)) {
        std::fprintf(stderr, "peers_driver: cannot start %s (error %lu)\n", commandLine.c_str(), GetLastError());
        return result;
    }
    Handle process(info.hProcess), thread(info.hThread);
    if (!AssignProcessToJobObject(job.get(), process.get())) {
        std::fprintf(stderr, "peers_driver: cannot put %s in a job (error %lu)\n", commandLine.c_str(),
                     GetLastError());
        TerminateProcess(process.get(), 1);
        return result;
    }
    ResumeThread(thread.get());
    result.started = true;
    const double deadline = t0 + kTimeoutMs / 1000.0;
    while (WaitForSingleObject(process.get(), 4) == WAIT_TIMEOUT) {
        SamplePeak(process.get(), result.peakBytes);
        SampleNames(job.get(), result.names);
        if (Now() > deadline) {
            result.timedOut = true;
            break;
        }
    }
    SamplePeak(process.get(), result.peakBytes);
    SampleNames(job.get(), result.names);
    // The job is empty once the last of its processes has ended.
    while (!result.timedOut) {
        DWORD message = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED overlapped = nullptr;
        if (GetQueuedCompletionStatus(port.get(), &message, &key, &overlapped, 4)) {
            if (key == reinterpret_cast<ULONG_PTR>(job.get()) && message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO)
                break;
        } else if (GetLastError() == WAIT_TIMEOUT) {
            SampleNames(job.get(), result.names);
            result.timedOut = Now() > deadline;
        } else {
            std::fprintf(stderr, "peers_driver: cannot watch the job (error %lu)\n", GetLastError());
            result.timedOut = true;
        }
    }
    result.seconds = Now() - t0;
    if (result.timedOut) TerminateJobObject(job.get(), 1);
    GetExitCodeProcess(process.get(), &result.exitCode);
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    if (QueryInformationJobObject(job.get(), JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                  nullptr))
        result.processes = accounting.TotalProcesses;
    return result;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
    File fa(a, "rb"), fb(b, "rb");
    if (!fa || !fb) return false;
    static std::vector<char> bufferA(1 << 20), bufferB(1 << 20);
    for (;;) {
        const std::size_t na = std::fread(bufferA.data(), 1, bufferA.size(), fa.get());
        const std::size_t nb = std::fread(bufferB.data(), 1, bufferB.size(), fb.get());
        if (na != nb || std::memcmp(bufferA.data(), bufferB.data(), na) != 0) return false;
        if (na == 0) return true;
    }
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Every source file in the tree with the same bytes, and nothing else in it but `extras`.
bool CheckTree(const fs::path& source, const fs::path& tree, const std::vector<std::string>& extras,
               std::string& why) {
    std::map<std::string, bool> known;  // lower-case relative path -> is a folder
    std::error_code ec;
    std::size_t files = 0;
    for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(source);
        const bool folder = it->is_directory();
        known[Lower(relative.generic_string())] = folder;
        if (folder) continue;
        ++files;
        const fs::path installed = tree / relative;
        std::error_code sizeError;
        if (!fs::is_regular_file(installed, sizeError)) {
            why = "missing: " + relative.generic_string();
            return false;
        }
        if (fs::file_size(installed, sizeError) != fs::file_size(it->path(), sizeError) ||
            !SameBytes(it->path(), installed)) {
            why = "different bytes: " + relative.generic_string();
            return false;
        }
    }
    if (ec) {
        why = "cannot read the source " + source.string() + ": " + ec.message();
        return false;
    }
    if (files == 0) {
        why = "the source " + source.string() + " has no files";
        return false;
    }
    for (const std::string& extra : extras) known[Lower(extra)] = false;
    for (fs::recursive_directory_iterator it(tree, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string relative = it->path().lexically_relative(tree).generic_string();
        const auto found = known.find(Lower(relative));
        if (found == known.end() || found->second != it->is_directory()) {
            why = "not in the source: " + relative;
            return false;
        }
    }
    if (ec) {
        why = "cannot read " + tree.string() + ": " + ec.message();
        return false;
    }
    return true;
}

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

struct Installer {
    std::string name, install, folder, uninstall;
    std::vector<std::string> extras;
    std::vector<double> installSeconds, uninstallSeconds;
    SIZE_T peakBytes = 0;
    DWORD installProcesses = 0, uninstallProcesses = 0;
    std::set<std::string> installNames, uninstallNames;
};

struct Plan {
    int rounds = 0;
    fs::path source;
    std::string noop;
    std::vector<Installer> installers;
};

bool ReadPlan(const char* path, Plan& plan) {
    File in(path, "rb");
    if (!in) {
        std::fprintf(stderr, "peers_driver: cannot read %s\n", path);
        return false;
    }
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, in.get())) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> f = Split(line, '\t');
        if (f[0] == "rounds" && f.size() == 2) {
            plan.rounds = std::atoi(f[1].c_str());
        } else if (f[0] == "source" && f.size() == 2) {
            plan.source = f[1];
        } else if (f[0] == "noop" && f.size() == 2) {
            plan.noop = f[1];
        } else if (f[0] == "installer" && f.size() == 6) {
            Installer installer;
            installer.name = f[1];
            installer.install = f[2];
            installer.folder = f[3];
            installer.uninstall = f[4];
            if (!f[5].empty()) installer.extras = Split(f[5], '|');
            plan.installers.push_back(installer);
        } else {
            std::fprintf(stderr, "peers_driver: %s: bad line: %s\n", path, line.c_str());
            return false;
        }
    }
    if (plan.rounds < 1 || plan.source.empty() || plan.noop.empty() || plan.installers.empty()) {
        std::fprintf(stderr, "peers_driver: %s: rounds, source, noop and an installer are needed\n", path);
        return false;
    }
    return true;
}

// Runs `command`; false, said, when it did not end by itself with exit code 0.
bool RunChecked(const char* what, const Installer& installer, const std::string& command, RunResult& result) {
    result = Run(command);
    if (!result.started) return false;
    if (result.timedOut) {
        std::fprintf(stderr, "FAILED: %s %s did not end within %lu s: %s\n", installer.name.c_str(), what,
                     kTimeoutMs / 1000, command.c_str());
        return false;
    }
    if (result.exitCode != 0) {
        std::fprintf(stderr, "FAILED: %s %s ended with exit code %lu: %s\n", installer.name.c_str(), what,
                     result.exitCode, command.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: peers_driver PLAN RESULT\n");
        return 2;
    }
    // Unbuffered, so that a failure's message follows the progress printed before it.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Plan plan;
    if (!ReadPlan(argv[1], plan)) return 2;
    // Wine starts its desktop process (explorer.exe) for the first program that reaches the
    // desktop, and ends it a while after the last: started here, outside the jobs, it neither
    // joins an installer's job nor holds its end back.
    if (GetDesktopWindow() == nullptr) {
        std::fprintf(stderr, "peers_driver: no desktop\n");
        return 1;
    }
    std::vector<double> noopSeconds;
    DWORD noopProcesses = 0;
    std::set<std::string> noopNames;
    const std::size_t n = plan.installers.size();
    for (int round = 0; round < plan.rounds; ++round) {
        RunResult noop = Run(plan.noop);
        if (!noop.started || noop.timedOut || noop.exitCode != 0) {
            std::fprintf(stderr, "FAILED: the trivial program %s did not run\n", plan.noop.c_str());
            return 1;
        }
        noopSeconds.push_back(noop.seconds);
        noopProcesses = std::max(noopProcesses, noop.processes);
        noopNames.insert(noop.names.begin(), noop.names.end());
        std::printf("round %d: noop %.3f s", round + 1, noop.seconds);
        // Each round starts with the next installer, so that none is always first or last.
        for (std::size_t k = 0; k < n; ++k) {
            Installer& installer = plan.installers[(round + k) % n];
            std::error_code ec;
            if (fs::exists(installer.folder, ec)) {
                std::fprintf(stderr, "FAILED: %s: %s exists before the install\n", installer.name.c_str(),
                             installer.folder.c_str());
                return 1;
            }
            RunResult run;
            if (!RunChecked("install", installer, installer.install, run)) return 1;
            installer.installSeconds.push_back(run.seconds);
            installer.peakBytes = std::max(installer.peakBytes, run.peakBytes);
            installer.installProcesses = std::max(installer.installProcesses, run.processes);
            installer.installNames.insert(run.names.begin(), run.names.end());
            std::string why;
            if (!CheckTree(plan.source, installer.folder, installer.extras, why)) {
                std::fprintf(stderr, "FAILED: %s installed a wrong tree in %s: %s\n", installer.name.c_str(),
                             installer.folder.c_str(), why.c_str());
                return 1;
            }
            const double install = run.seconds;
            const SIZE_T installPeak = run.peakBytes;
            if (!RunChecked("uninstall", installer, installer.uninstall, run)) return 1;
            installer.uninstallSeconds.push_back(run.seconds);
            installer.uninstallProcesses = std::max(installer.uninstallProcesses, run.processes);
            installer.uninstallNames.insert(run.names.begin(), run.names.end());
            if (fs::exists(installer.folder, ec)) {
                std::fprintf(stderr, "FAILED: %s: %s is still there after the uninstall\n", installer.name.c_str(),
                             installer.folder.c_str());
                return 1;
            }
            std::printf(", %s %.3f s (%lu MiB) / %.3f s", installer.name.c_str(), install,
                        static_cast<unsigned long>(installPeak >> 20), run.seconds);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    File out(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "peers_driver: cannot write %s\n", argv[2]);
        return 1;
    }
    const auto joined = [](const std::set<std::string>& names) {
        std::string text;
        for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
        return text.empty() ? std::string("-") : text;
    };
    std::fprintf(out.get(), "noop\t%.6f\t%lu\t%s\n", Median(noopSeconds), static_cast<unsigned long>(noopProcesses),
                 joined(noopNames).c_str());
    for (const Installer& installer : plan.installers)
        std::fprintf(out.get(), "installer\t%s\t%.6f\t%.6f\t%lu\t%lu\t%lu\t%s\t%s\n", installer.name.c_str(),
                     Median(installer.installSeconds), Median(installer.uninstallSeconds),
                     static_cast<unsigned long>(installer.peakBytes / 1024),
                     static_cast<unsigned long>(installer.installProcesses),
                     static_cast<unsigned long>(installer.uninstallProcesses), joined(installer.installNames).c_str(),
                     joined(installer.uninstallNames).c_str());
    return std::fflush(out.get()) == 0 && !std::ferror(out.get()) ? 0 : 1;
}
