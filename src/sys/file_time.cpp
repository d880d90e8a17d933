#include "sys/file_time.h"

#include <windows.h>

namespace tarv {
namespace {

class OwnedFile {
public:
    explicit OwnedFile(HANDLE handle) : handle_(handle) {}
    ~OwnedFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    HANDLE Get() const { return handle_; }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

}  // namespace

void ApplyFileTime(const FileEntry& entry) {
    const FileStamp stamp = ParseFileStamp(entry.time);
    if (!IsValidFileStamp(stamp)) return;
    SYSTEMTIME local = {};
    local.wYear = stamp.year;
    local.wMonth = stamp.month;
    local.wDay = stamp.day;
    local.wHour = stamp.hour;
    local.wMinute = stamp.minute;
    local.wSecond = stamp.second;
    FILETIME localTime, utc;
    if (!SystemTimeToFileTime(&local, &localTime) || !LocalFileTimeToFileTime(&localTime, &utc)) return;

    const OwnedFile file(CreateFileA(entry.destination.CStr(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) return;
    SetFileTime(file.Get(), &utc, &utc, &utc);
}

}  // namespace tarv
