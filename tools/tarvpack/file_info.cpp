#include "file_info.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <system_error>

namespace tarvpack {

namespace fs = std::filesystem;

std::string LocalTimeText(int64_t secondsSince1970) {
    const auto t = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &t) != 0) return "1980-1-1 0:0:0";
#else
    if (localtime_r(&t, &local) == nullptr) return "1980-1-1 0:0:0";
#endif
    return std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
           std::to_string(local.tm_mday) + " " + std::to_string(local.tm_hour) + ":" +
           std::to_string(local.tm_min) + ":" + std::to_string(local.tm_sec);
}

bool ExamineSourceFile(const fs::path& path, SourceFileInfo& info, std::string& why) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        why = "no such file";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        why = fs::is_directory(status) ? "is a folder, not a file" : "is not a regular file";
        return false;
    }
    // The modification time in seconds since 1970: std::filesystem's clock has no portable
    // conversion in C++17, so ask the C library, which gives it exactly.
#ifdef _WIN32
    struct _stat64 st;
    if (_wstat64(path.c_str(), &st) != 0) {
#else
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
#endif
        why = "cannot be examined";
        return false;
    }
    info.size = static_cast<uint64_t>(st.st_size);
    info.time = LocalTimeText(static_cast<int64_t>(st.st_mtime));
    return true;
}

}  // namespace tarvpack
