// The project's code page: conversions between the description's UTF-8 and the project's bytes,
// and searches in those bytes that respect their double-byte characters. The setup shows and
// uses the project's bytes in the system's ANSI code page, so a product is packed in the code page
// of the systems it is for: GB2312 (936, Simplified Chinese, the default) or Big5 (950,
// Traditional Chinese). Natively the conversions use iconv; the Windows build uses the system's
// code pages and keeps to the GB2312 and Big5 ranges.
#pragma once

#include <cstddef>
#include <string>

namespace tarvpack {

class ProjectCodePage {
public:
    static constexpr unsigned kGb2312 = 936;
    static constexpr unsigned kBig5 = 950;

    ProjectCodePage() = default;  // GB2312
    static ProjectCodePage Gb2312() { return ProjectCodePage(kGb2312); }
    static ProjectCodePage Big5() { return ProjectCodePage(kBig5); }
    // The value of CodePage in a description: 936 or gb2312, 950 or big5 (case ignored). False
    // for anything else.
    static bool FromSetting(const std::string& value, ProjectCodePage& codePage);
    // The code page that a project document declares on its first line: encoding="Big5" (case
    // ignored) gives Big5, anything else (no declaration included) GB2312.
    static ProjectCodePage FromDeclaration(const std::string& document);

    unsigned Id() const { return id_; }
    // "GB2312" or "Big5": in messages, and the encoding that the project document declares.
    const char* Name() const { return id_ == kBig5 ? "Big5" : "GB2312"; }
    friend bool operator==(ProjectCodePage a, ProjectCodePage b) { return a.id_ == b.id_; }
    friend bool operator!=(ProjectCodePage a, ProjectCodePage b) { return a.id_ != b.id_; }

    // False when `utf8` is not valid UTF-8 or holds a character that the code page does not have.
    bool FromUtf8(const std::string& utf8, std::string& bytes) const;
    // False when `bytes` are not a valid text of the code page.
    bool ToUtf8(const std::string& bytes, std::string& utf8) const;
    // For messages and listings: the UTF-8 form of a text, with \xNN for bytes when it does not
    // convert.
    std::string Display(const std::string& bytes) const;
    // True when the bytes are a valid text of the code page.
    bool IsText(const std::string& bytes) const;

    // Double-byte aware searches: the byte offset of the first (last) `ch` at or after `from`
    // that is a character of its own, not the trail byte of a double-byte character (Big5 trail
    // bytes include "\", "|", "[", "]" and the letters); npos when there is none. `from` must be
    // a character boundary.
    std::size_t Find(const std::string& text, char ch, std::size_t from = 0) const;
    std::size_t ReverseFind(const std::string& text, char ch) const;
    // The text with the single-byte letters a-z upper-cased and trail bytes untouched: the key
    // for comparisons that ignore letter case, as Windows does.
    std::string Upper(const std::string& text) const;

private:
    explicit ProjectCodePage(unsigned id) : id_(id) {}
    bool IsLeadByte(unsigned char byte) const;

    unsigned id_ = kGb2312;
};

// The GB2312 forms of ProjectCodePage's conversions.
bool Utf8ToGb2312(const std::string& utf8, std::string& gb2312);
bool Gb2312ToUtf8(const std::string& gb2312, std::string& utf8);
std::string DisplayGb2312(const std::string& gb2312);

}  // namespace tarvpack
