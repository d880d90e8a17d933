/*
 * Moves text between files and lists of lines. Reading collects the file into one text and splits
 * it at CR LF; writing puts CR LF behind every entry, so a file whose last line had no ending
 * gains one.
 */
#include "text/bound_string_list.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace tarv {
namespace {

struct FileCloser {
    // unique_ptr calls this for non-null pointers only, so a failed fopen closes nothing.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

// Adds nothing between the entries; the line breaks removed by splitting do not come back.
BoundString BoundStringList::Join() const {
    BoundString all;
    for (const BoundString& s : items_) all += s;
    return all;
}

// "a", CR LF, CR LF, "b" gives "a", an empty entry and "b"; a lone LF or CR stays inside its line.
BoundStringList SplitLines(const BoundString& text) {
    BoundStringList lines;
    const std::string& t = text.Bytes();
    std::size_t begin = 0;
    for (;;) {
        const std::size_t crlf = t.find("\r\n", begin);
        if (crlf == std::string::npos) break;
        lines.Add(BoundString(t.substr(begin, crlf - begin)));
        begin = crlf + 2;
    }
    if (begin < t.size()) lines.Add(BoundString(t.substr(begin)));
    return lines;
}

void BoundStringList::SetFromText(const BoundString& text) { *this = SplitLines(text); }

BoundString ReadTextFile(const char* path, bool* ok) {
    FilePtr f(std::fopen(path, "rb"));
    // Tells about opening alone: a read error later ends the loop just as the end of the file
    // does.
    if (ok) *ok = f != nullptr;
    std::string text;
    if (!f) return BoundString();
    // The extra byte holds the zero written behind a full piece.
    char piece[2048 + 1];
    for (;;) {
        const std::size_t got = std::fread(piece, 1, 2048, f.get());
        if (got == 0) break;
        piece[got] = '\0';
        // Each piece joins the text as a C string: a NUL byte drops the rest of its piece.
        text.append(piece, std::strlen(piece));
        if (got < 2048) break;
    }
    return BoundString(std::move(text));
}

bool BoundStringList::ReadFile(const char* path) {
    bool ok = false;
    *this = SplitLines(ReadTextFile(path, &ok));
    return ok;
}

bool BoundStringList::WriteFile(const char* path) const {
    FilePtr f(std::fopen(path, "wb"));
    if (!f) return false;
    bool good = true;
    for (const BoundString& s : items_) {
        if (s.Length() > 0 && std::fwrite(s.CStr(), 1, s.Bytes().size(), f.get()) != s.Bytes().size()) good = false;
        if (std::fwrite("\r\n", 1, 2, f.get()) != 2) good = false;
    }
    // Closing flushes buffered data, so a full disk may show up only here. release() hands the
    // file over first, which keeps FileCloser from closing it a second time.
    if (std::fclose(f.release()) != 0) good = false;
    return good;
}

}  // namespace tarv
