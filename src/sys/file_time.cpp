/*
 * Converts a time text into a UTC file time and sets it on a file, reached either by its path or
 * through a stream that is already open. Both ways share FileStampAsUtc, so they accept the same
 * texts.
 */
#include "sys/file_time.h"

#include <windows.h>

#include <io.h>

#include "sys/owned_handle.h"

namespace tarv {
bool FileStampAsUtc(const BoundString& time, FILETIME* utc) {
    const FileStamp stamp = ParseFileStamp(time);
    if (!IsValidFileStamp(stamp)) return false;
    SYSTEMTIME local = {};
    local.wYear = stamp.year;
    local.wMonth = stamp.month;
    local.wDay = stamp.day;
    local.wHour = stamp.hour;
    local.wMinute = stamp.minute;
    local.wSecond = stamp.second;
    FILETIME localTime;
    // With the machine two hours ahead of UTC, a stamp of 12:00 is stored as 10:00.
    return SystemTimeToFileTime(&local, &localTime) && LocalFileTimeToFileTime(&localTime, utc);
}

void ApplyFileTime(const FileEntry& entry) {
    FILETIME utc;
    if (!FileStampAsUtc(entry.time, &utc)) return;
    const OwnedHandle file(CreateFileA(entry.destination.CStr(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                       nullptr));
    if (!file.IsOpen()) return;
    SetFileTime(file.Get(), &utc, &utc, &utc);
}

bool ApplyFileTime(std::FILE* openFile, const FileEntry& entry) {
    FILETIME utc;
    if (!FileStampAsUtc(entry.time, &utc)) return false;
    // The handle still belongs to the stream, so it must not be closed here or put into an
    // OwnedHandle.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(openFile)));
    if (handle == INVALID_HANDLE_VALUE) return false;
    return SetFileTime(handle, &utc, &utc, &utc) != FALSE;
}

// Bytes still in the stream's buffer are not counted, so flush first for an exact size.
long long OpenFileSize(std::FILE* openFile) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(openFile)));
    LARGE_INTEGER size;
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) return -1;
    return size.QuadPart;
}

}  // namespace tarv
