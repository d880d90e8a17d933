#include "program/win_run_log.h"

#include <cstring>
#include <vector>

namespace tarv {
namespace {

// Lines wait in memory until this much is kept.
constexpr std::size_t kFlushBytes = 64 * 1024;

// `value` in decimal with at least `width` digits. By hand: the C library's formatted printing
// would be the largest part of the program for a time stamp.
// `value` as `width` decimal digits at `at`, by hand: the C library's formatted printing would be
// the largest part of the program for a time stamp.
char* PutDigits(char* at, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return at + width;
}

std::string WideToUtf8(const wchar_t* text, int length) {
    if (length <= 0) return std::string();
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

}  // namespace

std::string AnsiToUtf8(const BoundString& text) {
    if (text.IsEmpty()) return std::string();
    // Most lines are plain ASCII, the same in both: no conversion.
    bool ascii = true;
    for (const char c : text.Bytes()) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return text.Bytes();
    const int n = MultiByteToWideChar(CP_ACP, 0, text.CStr(), text.Length(), nullptr, 0);
    if (n <= 0) return text.Bytes();
    std::vector<wchar_t> wide(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_ACP, 0, text.CStr(), text.Length(), wide.data(), n);
    return WideToUtf8(wide.data(), n);
}

std::string WindowsErrorText(DWORD error) {
    // The ANSI function, which Windows 9x has too; the text is in the system code page.
    char* buffer = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    if (n == 0 || buffer == nullptr) return std::string();
    std::string text = AnsiToUtf8(BoundString(buffer, n));
    LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

RunLog::RunLog() { InitializeCriticalSection(&lock_); }

RunLog::~RunLog() {
    Flush();
    if (IsOpen()) CloseHandle(file_);
    DeleteCriticalSection(&lock_);
}

bool RunLog::Open(const BoundString& path) {
    EnterCriticalSection(&lock_);
    if (IsOpen()) CloseHandle(file_);
    path_ = path;
    file_ = CreateFileA(path.CStr(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    collecting_ = false;
    if (IsOpen()) {
        pending_.insert(0, "\xEF\xBB\xBF");
        FlushLocked();
    } else {
        pending_.clear();
    }
    const bool opened = IsOpen();
    LeaveCriticalSection(&lock_);
    return opened;
}

void RunLog::Append(const BoundString& text, const std::string& tail, bool failure) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    EnterCriticalSection(&lock_);
    if (IsOpen() || collecting_) {
        char stamp[13];
        char* at = PutDigits(stamp, now.wHour, 2);
        *at++ = ':';
        at = PutDigits(at, now.wMinute, 2);
        *at++ = ':';
        at = PutDigits(at, now.wSecond, 2);
        *at++ = '.';
        at = PutDigits(at, now.wMilliseconds, 3);
        *at = ' ';
        pending_.append(stamp, sizeof stamp);
        pending_ += AnsiToUtf8(text);
        pending_ += tail;
        pending_ += "\r\n";
        if (failure || pending_.size() >= kFlushBytes) FlushLocked();
    }
    LeaveCriticalSection(&lock_);
}

void RunLog::Line(const BoundString& text) { Append(text, std::string(), false); }

void RunLog::Failure(const BoundString& text, unsigned long error) {
    if (!IsOpen() && !collecting_) return;
    // A failure that no system call reported (a damaged file, a missing volume) says what it is
    // itself; it is written at once like every failure.
    std::string tail = error != 0 ? FormatLogLine(": Windows error %lu", error).Bytes() : std::string();
    // The system's message is UTF-8 already: it joins the line after the conversion.
    const std::string message = error != 0 ? WindowsErrorText(error) : std::string();
    if (!message.empty()) tail += " (" + message + ")";
    Append(text, tail, true);
}

void RunLog::Flush() {
    EnterCriticalSection(&lock_);
    FlushLocked();
    LeaveCriticalSection(&lock_);
}

void RunLog::FlushLocked() {
    if (!IsOpen() || pending_.empty()) return;
    DWORD written = 0;
    WriteFile(file_, pending_.data(), static_cast<DWORD>(pending_.size()), &written, nullptr);
    pending_.clear();
}

BoundString RunLog::DefaultPath(const BoundString& name) {
    char temp[MAX_PATH + 2] = {};
    DWORD length = GetTempPathA(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) {
        temp[0] = '.';
        length = 1;
    }
    if (temp[length - 1] != '\\') temp[length++] = '\\';
    // Characters that a file name cannot hold become "_"; a double-byte character stays whole.
    std::string safe = name.Bytes();
    for (int i = 0; i < static_cast<int>(safe.size());) {
        const int next = NextCharIndex(safe, i);
        const unsigned char c = static_cast<unsigned char>(safe[static_cast<std::size_t>(i)]);
        if (next == i + 1 && (c < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr))
            safe[static_cast<std::size_t>(i)] = '_';
        i = next;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[20];
    char* at = stamp;
    *at++ = ' ';
    at = PutDigits(at, now.wYear, 4);
    at = PutDigits(at, now.wMonth, 2);
    at = PutDigits(at, now.wDay, 2);
    *at++ = '-';
    at = PutDigits(at, now.wHour, 2);
    at = PutDigits(at, now.wMinute, 2);
    at = PutDigits(at, now.wSecond, 2);
    return BoundString(std::string(temp, length) + safe + std::string(stamp, at) + ".log");
}

}  // namespace tarv
