#include "text_convert.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>

#include <cerrno>
#endif

namespace tarvpack {
namespace {

// GB2312 (EUC-CN) bytes: ASCII, or a pair with lead 0xA1-0xF7 and trail 0xA1-0xFE.
bool IsGb2312Bytes(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) continue;
        if (b < 0xA1 || b > 0xF7 || i + 1 >= text.size()) return false;
        const auto t = static_cast<unsigned char>(text[++i]);
        if (t < 0xA1 || t > 0xFE) return false;
    }
    return true;
}

#ifdef _WIN32
constexpr UINT kGbCodePage = 936;

bool ToWide(UINT codePage, DWORD flags, const std::string& in, std::wstring& out) {
    out.clear();
    if (in.empty()) return true;
    const int n = MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), &out[0], n) == n;
}

bool FromWide(UINT codePage, const std::wstring& in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    BOOL usedDefault = FALSE;
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL* used = utf8 ? nullptr : &usedDefault;
    const int n = WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0,
                                      nullptr, used);
    if (n <= 0 || usedDefault) return false;
    out.resize(static_cast<std::size_t>(n));
    return WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), &out[0], n, nullptr,
                               used) == n &&
           !usedDefault;
}

bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
    const bool toGb = std::string(to) == "GB2312";
    std::wstring wide;
    if (toGb) {
        if (!ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, in, wide)) return false;
        return FromWide(kGbCodePage, wide, out) && IsGb2312Bytes(out);
    }
    (void)from;
    if (!IsGb2312Bytes(in) || !ToWide(kGbCodePage, MB_ERR_INVALID_CHARS, in, wide)) return false;
    return FromWide(CP_UTF8, wide, out);
}
#else
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (Valid()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

private:
    iconv_t cd_;
};

bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    Iconv cd(to, from);
    if (!cd.Valid()) return false;
    std::string input = in;
    char* inPtr = &input[0];
    std::size_t inLeft = input.size();
    std::string buffer(input.size() * 4 + 16, '\0');
    char* outPtr = &buffer[0];
    std::size_t outLeft = buffer.size();
    if (iconv(cd.Get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
    if (iconv(cd.Get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
    buffer.resize(buffer.size() - outLeft);
    out = std::move(buffer);
    return true;
}
#endif

}  // namespace

bool Utf8ToGb2312(const std::string& utf8, std::string& gb2312) {
    if (!Convert("GB2312", "UTF-8", utf8, gb2312)) return false;
    return IsGb2312Bytes(gb2312);
}

bool Gb2312ToUtf8(const std::string& gb2312, std::string& utf8) {
    if (!IsGb2312Bytes(gb2312)) return false;
    return Convert("UTF-8", "GB2312", gb2312, utf8);
}

std::string DisplayGb2312(const std::string& gb2312) {
    std::string utf8;
    if (Gb2312ToUtf8(gb2312, utf8)) return utf8;
    std::string shown;
    for (const char c : gb2312) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            shown += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            shown += hex;
        }
    }
    return shown;
}

}  // namespace tarvpack
