/*
 * Converts text between UTF-8 and the GB2312 or Big5 bytes of a project, and scans those bytes by
 * character. The public conversions pair a platform converter, the Windows code-page calls or
 * iconv, with IsCodePageBytes, so both builds hold to the same byte ranges. ProjectCodePage
 * carries just the code page number, which selects the converter, the ranges and the lead-byte
 * rule. The searches walk forward from a character boundary, because a byte seen alone does not
 * tell whether it is a character or the second half of one.
 */
#include "text_convert.h"

#include <cstdio>

#include "text/code_page.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace tarvpack {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Both strings must end together: "big" against "big5" leaves the loop at i = 3, where b still
// holds '5', so the result is false.
bool SameAscii(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return i == a.size() && b[i] == '\0';
}

// GB2312 (EUC-CN) bytes: ASCII, or a pair with lead 0xA1-0xF7 and trail 0xA1-0xFE.
// Big5 bytes: ASCII, or a pair with lead 0xA1-0xF9 and trail 0x40-0x7E or 0xA1-0xFE. Windows'
// code pages 936 and 950 hold more (GBK, the user-defined areas); a project keeps to the ranges
// that every system of its kind reads the same way.
bool IsCodePageBytes(unsigned codePage, const std::string& text) {
    const bool big5 = codePage == ProjectCodePage::kBig5;
    const unsigned lastLead = big5 ? 0xF9 : 0xF7;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) continue;
        // Rejects 0x80-0xA0 and leads past the last row, and also a lead that is the last byte,
        // before its trail is read.
        if (b < 0xA1 || b > lastLead || i + 1 >= text.size()) return false;
        const auto t = static_cast<unsigned char>(text[++i]);
        // The low trail range counts for Big5 alone: the pair A5 5C passes as Big5 and fails as
        // GB2312.
        const bool trail = (t >= 0xA1 && t <= 0xFE) || (big5 && t >= 0x40 && t <= 0x7E);
        if (!trail) return false;
    }
    return true;
}

#ifdef _WIN32
bool ToWide(UINT codePage, const std::string& in, std::wstring& out) {
    out.clear();
    // MultiByteToWideChar reports a zero length as an error, so empty text has to succeed here.
    if (in.empty()) return true;
    const DWORD flags = MB_ERR_INVALID_CHARS;
    // The first call only measures; the second fills a buffer of exactly that size.
    // MB_ERR_INVALID_CHARS makes malformed input fail instead of being replaced or dropped.
    const int n = MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), &out[0], n) == n;
}

bool FromWide(UINT codePage, const std::wstring& in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    BOOL usedDefault = FALSE;
    // For CP_UTF8 the system call fails if given WC_NO_BEST_FIT_CHARS or a used-default pointer,
    // so both are passed only for the other code pages. There they turn a character that the code
    // page lacks into a failure, not a look-alike or a '?'.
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

// The system maps user-defined double-byte characters to the private use area; no other system
// would show them the same way.
bool HasPrivateUse(const std::wstring& text) {
    for (const wchar_t c : text)
        if (c >= 0xE000 && c <= 0xF8FF) return true;
    return false;
}

bool ToCodePage(unsigned codePage, const std::string& utf8, std::string& out) {
    std::wstring wide;
    return ToWide(CP_UTF8, utf8, wide) && !HasPrivateUse(wide) && FromWide(codePage, wide, out);
}

bool FromCodePage(unsigned codePage, const std::string& bytes, std::string& utf8) {
    std::wstring wide;
    return ToWide(codePage, bytes, wide) && !HasPrivateUse(wide) && FromWide(CP_UTF8, wide, utf8);
}
#else
// Owns one conversion descriptor. Copying is deleted because two owners would close it twice.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (Valid()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open signals failure with (iconv_t)-1, not null; such a descriptor must be neither
    // used nor closed.
    bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return cd_; }

private:
    iconv_t cd_;
};

// `in` and `out` must be different strings, since `out` is cleared first. It stays empty on
// failure.
bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    Iconv cd(to, from);
    if (!cd.Valid()) return false;
    // iconv takes a pointer to non-const input, hence the copy.
    std::string input = in;
    char* inPtr = &input[0];
    std::size_t inLeft = input.size();
    // Ample for either direction: a two-byte character becomes three bytes of UTF-8, and the other
    // way the text never grows. Three input bytes get 28 bytes of room.
    std::string buffer(input.size() * 4 + 16, '\0');
    char* outPtr = &buffer[0];
    std::size_t outLeft = buffer.size();
    if (iconv(cd.Get(), &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
    // A call without input flushes what the converter still holds and returns it to its initial
    // state.
    if (iconv(cd.Get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return false;
    buffer.resize(buffer.size() - outLeft);
    out = std::move(buffer);
    return true;
}

const char* IconvName(unsigned codePage) { return codePage == ProjectCodePage::kBig5 ? "BIG5" : "GB2312"; }

bool ToCodePage(unsigned codePage, const std::string& utf8, std::string& out) {
    return Convert(IconvName(codePage), "UTF-8", utf8, out);
}

bool FromCodePage(unsigned codePage, const std::string& bytes, std::string& utf8) {
    return Convert("UTF-8", IconvName(codePage), bytes, utf8);
}
#endif

}  // namespace

// `codePage` keeps its earlier value when the result is false.
bool ProjectCodePage::FromSetting(const std::string& value, ProjectCodePage& codePage) {
    if (value == "936" || SameAscii(value, "gb2312")) {
        codePage = Gb2312();
    } else if (value == "950" || SameAscii(value, "big5")) {
        codePage = Big5();
    } else {
        return false;
    }
    return true;
}

ProjectCodePage ProjectCodePage::FromDeclaration(const std::string& document) {
    std::string line = document.substr(0, document.find('\n'));
    // Lower-casing keeps the length, so an offset found in `lower` is also valid in `line`.
    std::string lower;
    for (const char c : line) lower += LowerAscii(c);
    std::size_t at = lower.find("encoding");
    if (at == std::string::npos) return Gb2312();
    // Steps over the eight letters of "encoding". In encoding = 'Big5' the blanks, the '=' and the
    // opening quote follow, and the value runs to the next quote of the same kind.
    at += 8;
    const auto skipBlanks = [&] {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    };
    skipBlanks();
    if (at >= line.size() || line[at] != '=') return Gb2312();
    ++at;
    skipBlanks();
    if (at >= line.size() || (line[at] != '"' && line[at] != '\'')) return Gb2312();
    const std::size_t close = line.find(line[at], at + 1);
    if (close == std::string::npos) return Gb2312();
    return SameAscii(line.substr(at + 1, close - at - 1), "big5") ? Big5() : Gb2312();
}

bool ProjectCodePage::IsText(const std::string& bytes) const { return IsCodePageBytes(id_, bytes); }

// The range check comes after the conversion, as the system's code page may yield bytes outside
// the project's ranges. When it fails, `bytes` already holds the converted text, so the result
// must be tested before use.
bool ProjectCodePage::FromUtf8(const std::string& utf8, std::string& bytes) const {
    return ToCodePage(id_, utf8, bytes) && IsCodePageBytes(id_, bytes);
}

bool ProjectCodePage::ToUtf8(const std::string& bytes, std::string& utf8) const {
    return IsCodePageBytes(id_, bytes) && FromCodePage(id_, bytes, utf8);
}

// One bad byte puts the whole text in the fallback form, valid pairs included: 41 FF is shown as
// A\xFF.
std::string ProjectCodePage::Display(const std::string& bytes) const {
    std::string utf8;
    if (ToUtf8(bytes, utf8)) return utf8;
    std::string shown;
    for (const char c : bytes) {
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

// This rule comes from tarv::CodePage, not from the ranges in IsCodePageBytes, and callers may
// pass text that was never validated.
bool ProjectCodePage::IsLeadByte(unsigned char byte) const { return tarv::CodePage(id_).IsLeadByte(byte); }

// In the Big5 bytes A5 5C 5C a search for '\' skips the 5C at offset 1 as a trail byte and returns
// 2. A lead byte at the very end moves the index past the text and ends the loop.
std::size_t ProjectCodePage::Find(const std::string& text, char ch, std::size_t from) const {
    for (std::size_t i = from; i < text.size(); ++i) {
        if (IsLeadByte(static_cast<unsigned char>(text[i]))) {
            ++i;  // the trail byte
        } else if (text[i] == ch) {
            return i;
        }
    }
    return std::string::npos;
}

// Repeats the forward search and keeps the last match. Resuming at at + 1 is a character boundary
// because a match is a single-byte character.
std::size_t ProjectCodePage::ReverseFind(const std::string& text, char ch) const {
    std::size_t found = std::string::npos;
    for (std::size_t at = Find(text, ch); at != std::string::npos; at = Find(text, ch, at + 1)) found = at;
    return found;
}

std::string ProjectCodePage::Upper(const std::string& text) const {
    std::string upper = text;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const auto b = static_cast<unsigned char>(upper[i]);
        if (IsLeadByte(b)) {
            // Skips the trail byte, which in Big5 can equal a letter; changing it would turn the
            // pair into another character.
            ++i;
        } else if (b >= 'a' && b <= 'z') {
            upper[i] = static_cast<char>(b - 'a' + 'A');
        }
    }
    return upper;
}

bool Utf8ToGb2312(const std::string& utf8, std::string& gb2312) {
    return ProjectCodePage::Gb2312().FromUtf8(utf8, gb2312);
}

bool Gb2312ToUtf8(const std::string& gb2312, std::string& utf8) {
    return ProjectCodePage::Gb2312().ToUtf8(gb2312, utf8);
}

std::string DisplayGb2312(const std::string& gb2312) { return ProjectCodePage::Gb2312().Display(gb2312); }

}  // namespace tarvpack
