/*
 * Creates a uniquely named folder below the system's temporary directory, builds paths inside it
 * and deletes the whole tree on destruction. The free functions read and write files in binary
 * mode, so line ends and zero bytes pass through unchanged.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace tarv::test {

#ifdef _WIN32
static const char kSep = '\\';
#else
static const char kSep = '/';
#endif

TempDir::TempDir() {
    // Two folders made in one process differ by this counter even if both read the same clock
    // tick.
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::ostringstream name;
    name << "tarvtest-" << stamp << "-" << counter++;
    fs::path p = fs::temp_directory_path() / name.str();
    fs::create_directories(p);
    path_ = p.string();
    // File() adds the separator itself, so path_ must not end in one.
    if (!path_.empty() && path_.back() == kSep) path_.pop_back();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + kSep + name; }

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // A fatal assertion returns from this helper only; the calling test runs on.
    ASSERT_TRUE(out.good()) << "cannot create " << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // ASSERT_TRUE cannot be used in a function that returns a value, hence EXPECT_TRUE.
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

}  // namespace tarv::test
