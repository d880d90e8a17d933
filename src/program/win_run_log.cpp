#include "program/win_run_log.h"

#include <vector>

namespace tarv {
namespace {

// Lines wait in memory until this much is kept.
constexpr std::size_t kFlushBytes = 64 * 1024;

// `value` in decimal with at least `width` digits. By hand: the C library's formatted printing
// would be the largest part of the program for a time stamp.
std::string Digits(unsigned value, std::size_t width) {
    std::string text = std::to_string(value);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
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

RunLog::~RunLog() {
    Flush();
    if (IsOpen()) CloseHandle(file_);
}

bool RunLog::Open(const BoundString& path) {
    if (IsOpen()) CloseHandle(file_);
    path_ = path;
    file_ = CreateFileA(path.CStr(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!IsOpen()) return false;
    pending_ = "\xEF\xBB\xBF";
    Flush();
    return true;
}

void RunLog::Line(const BoundString& text) {
    if (!IsOpen()) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    pending_ += Digits(now.wHour, 2) + ":" + Digits(now.wMinute, 2) + ":" + Digits(now.wSecond, 2) + "." +
                Digits(now.wMilliseconds, 3) + " ";
    pending_ += AnsiToUtf8(text);
    pending_ += "\r\n";
    if (pending_.size() >= kFlushBytes) Flush();
}

void RunLog::Failure(const BoundString& text, DWORD error) {
    if (!IsOpen()) return;
    const std::string message = WindowsErrorText(error);
    // The system's message is UTF-8 already: it joins the line after the conversion.
    Line(text + ": Windows error " + BoundString(std::to_string(error)));
    if (!message.empty()) {
        pending_.insert(pending_.size() - 2, " (" + message + ")");
    }
}

void RunLog::Flush() {
    if (!IsOpen() || pending_.empty()) return;
    DWORD written = 0;
    WriteFile(file_, pending_.data(), static_cast<DWORD>(pending_.size()), &written, nullptr);
    pending_.clear();
}

BoundString RunLog::DefaultPath(const BoundString& name) {
    char temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof temp, temp);
    std::string folder = length > 0 && length < sizeof temp ? std::string(temp, length) : std::string(".\\");
    if (folder.back() != '\\') folder += '\\';
    std::string safe;
    const std::string& bytes = name.Bytes();
    for (int i = 0; i < static_cast<int>(bytes.size());) {
        const int next = NextCharIndex(bytes, i);
        const char c = bytes[static_cast<std::size_t>(i)];
        const bool single = next == i + 1;
        if (single && (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                       c == '>' || c == '|' || static_cast<unsigned char>(c) < 0x20)) {
            safe += '_';
        } else {
            safe.append(bytes, static_cast<std::size_t>(i), static_cast<std::size_t>(next - i));
        }
        i = next;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    return BoundString(folder + safe + " " + Digits(now.wYear, 4) + Digits(now.wMonth, 2) + Digits(now.wDay, 2) + "-" +
                       Digits(now.wHour, 2) + Digits(now.wMinute, 2) + Digits(now.wSecond, 2) + ".log");
}

}  // namespace tarv
