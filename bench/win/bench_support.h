// What the Windows benchmarks share: the clock and the summaries of repeated runs, a throw-away
// folder, whole-file writes, and the install worker's stand-in for the progress page.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/worker_ui.h"

namespace bench {

namespace fs = std::filesystem;

inline double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

inline double Best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

inline std::string ReadWhole(const fs::path& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path.string().c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

inline bool WriteWhole(const fs::path& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    HANDLE file = CreateFileA(path.string().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// A fresh folder "<name>-<process id>" under the temp folder, removed with its contents at the end.
class BenchDir {
public:
    explicit BenchDir(const std::string& name) {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        path_ = fs::path(temp) / (name + "-" + std::to_string(GetCurrentProcessId()));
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

// The progress page's stand-in that answers nothing: no Cancel, No to write errors, no volumes.
class SilentUi : public tarv::WorkerUi {
public:
    void SetInstallStatus(const tarv::BoundString&) override {}
    void SetInstallProgress(int) override {}
    bool AskWriteError(const tarv::BoundString&, const tarv::BoundString&) override {
        ++writeErrors;
        return false;
    }
    bool AskCancel(const tarv::BoundString&, const tarv::BoundString&) override { return false; }
    tarv::BoundString AskForVolume(const tarv::BoundString&, int) override { return ""; }
    void EndInstall(bool success) override { succeeded = success; }

    int writeErrors = 0;
    bool succeeded = false;
};

}  // namespace bench
