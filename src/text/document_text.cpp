/*
 * Turns a document of unknown kind (MIME archive, HTML or plain text) into plain text with CR LF
 * line ends. DocumentText drops a UTF-8 mark, guesses the kind from the first bytes and picks the
 * path: a MIME archive is split into lines, its HTML part is found and decoded, and the result
 * goes the same way as bare HTML. HtmlConverter then walks the markup once from front to back and
 * hands text, spaces and breaks to a TextBuilder, which decides what white space is really
 * written. Bytes are read in the thread's active code page, so a CodePageScope has to be in place
 * before the conversion starts.
 */
#include "text/document_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text/code_page.h"

namespace tarv {
namespace {

// Lies above Unicode's last code, 0x10FFFF, so it cannot be mistaken for a character that was
// read.
constexpr uint32_t kNoCharacter = 0xFFFFFFFF;

// Independent of the locale: bytes from 0x80 up pass unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    const char l = LowerAscii(c);
    if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    return -1;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), LowerAscii);
    return text;
}

// Case-insensitive search of an ASCII `needle`; npos when absent.
std::size_t FindNoCase(const std::string& text, const std::string& needle, std::size_t from = 0) {
    // Only the text's side is lower-cased in the comparison, so the needle must already be in
    // lower case. An empty needle counts as absent rather than as found at `from`.
    if (needle.empty() || text.size() < needle.size()) return std::string::npos;
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && LowerAscii(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string::npos;
}

// As in FindNoCase, the prefix has to be given in lower case.
bool StartsWithNoCase(const std::string& text, std::size_t at, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    if (at + n > text.size()) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (LowerAscii(text[at + k]) != prefix[k]) return false;
    return true;
}

// Windows-1252's bytes 0x80..0x9F; 0 where the code page has no character.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// An ASCII stand-in for common punctuation that a code page may lack; 0 when there is none.
char AsciiStandIn(uint32_t code) {
    switch (code) {
    case 0x00A0:
        return ' ';
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212:
        return '-';
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x2032:
        return '\'';
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2033:
        return '"';
    case 0x2022:
    case 0x00B7:
        return '*';
    case 0x2039:
        return '<';
    case 0x203A:
        return '>';
    default:
        return 0;
    }
}

// The code page's single byte for a Unicode character: ASCII everywhere, Latin-1 and the
// Windows-1252 extras in code page 1252, an ASCII stand-in or '?' otherwise. Double-byte
// characters are not formed from references: that needs the code page's tables.
char ByteForCharacter(uint32_t code) {
    // Zero would otherwise pass the ASCII test below and put a NUL byte into the text.
    if (code == 0 || code == kNoCharacter) return '?';
    if (code < 0x80) return static_cast<char>(code);
    if (ActiveCodePage().Id() == 1252) {
        if (code >= 0xA0 && code <= 0xFF) return static_cast<char>(code);
        for (int i = 0; i < 32; ++i)
            if (kCp1252High[i] == code) return static_cast<char>(0x80 + i);
    }
    const char standIn = AsciiStandIn(code);
    return standIn != 0 ? standIn : '?';
}

struct NamedEntity {
    const char* name;
    uint32_t code;
};

// Names are compared with their case and in full, so the order of the entries does not matter. The
// codes are Unicode and still have to pass through ByteForCharacter: "euro" becomes byte 0x80 in
// page 1252 and '?' elsewhere.
constexpr NamedEntity kEntities[] = {
    {"amp", '&'},      {"lt", '<'},        {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
    {"nbsp", 0xA0},    {"copy", 0xA9},     {"reg", 0xAE},     {"trade", 0x2122}, {"mdash", 0x2014},
    {"ndash", 0x2013}, {"lsquo", 0x2018},  {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D},
    {"bull", 0x2022},  {"hellip", 0x2026}, {"middot", 0xB7},  {"laquo", 0xAB},   {"raquo", 0xBB},
    {"euro", 0x20AC},  {"sect", 0xA7},     {"deg", 0xB0},
};

// Builds the visible text: collapses white space like a browser and turns block boundaries into
// CR LF line breaks (never before the first text, never after the last).
class TextBuilder {
public:
    // Spaces and breaks are only noted here and written by Flush once more text follows. That is
    // how a run of blanks shrinks to one space and how trailing ones vanish.
    void Space() { pendingSpace_ = true; }
    // Asks for at least `lines` line ends before the next text (2 leaves a blank line).
    void Break(int lines) { pendingBreaks_ = std::max(pendingBreaks_, lines); }
    // A <br>: each one is a line end of its own.
    void LineBreak() { ++pendingBreaks_; }
    void Text(const char* bytes, std::size_t count) {
        Flush();
        out_.append(bytes, count);
    }
    // Text that keeps its white space (<pre>, &nbsp;).
    void Literal(char c) {
        // Since LF writes the whole CR LF and CR writes nothing, both LF and CR LF in the source
        // give one line end.
        Flush();
        if (c == '\n')
            out_ += "\r\n";
        else if (c != '\r')
            out_ += c;
    }
    // Gives the text away without flushing, which drops whatever is still pending. The builder is
    // finished after this call.
    std::string Take() { return std::move(out_); }

private:
    // Writes the gap before the next text. Breaks win over a space: for "<p>a</p> <p>b</p>" the
    // request before 'a' is dropped because nothing is written yet, and the space between the
    // paragraphs is lost to the two line ends, giving "a", a blank line, "b".
    void Flush() {
        if (!out_.empty() && pendingBreaks_ > 0) {
            for (int i = 0; i < pendingBreaks_; ++i) out_ += "\r\n";
        } else if (!out_.empty() && pendingSpace_ && !EndsInLineBreak()) {
            out_ += ' ';
        }
        pendingBreaks_ = 0;
        pendingSpace_ = false;
    }
    // Line ends can also come from Literal, without a pending break; a space after them would
    // indent the next line.
    bool EndsInLineBreak() const { return out_.size() >= 2 && out_.compare(out_.size() - 2, 2, "\r\n") == 0; }

    std::string out_;
    bool pendingSpace_ = false;
    int pendingBreaks_ = 0;
};

// Line ends a tag gives: 2 for paragraphs and headings, 1 for other blocks, 0 for inline tags.
int BlockBreaks(const std::string& name) {
    // Names are matched exactly, so callers pass them in lower case, as Tag does.
    static const char* const kParagraphs[] = {"p",  "h1", "h2",  "h3",         "h4",
                                              "h5", "h6", "pre", "blockquote", "table"};
    static const char* const kBlocks[] = {"div",     "li",      "tr",     "ul",     "ol",      "dl",
                                          "dt",      "dd",      "hr",     "form",   "address", "center",
                                          "section", "article", "header", "footer", "nav",     "caption",
                                          "title",   "body",    "html"};
    for (const char* p : kParagraphs)
        if (name == p) return 2;
    for (const char* b : kBlocks)
        if (name == b) return 1;
    return 0;
}

// A single forward pass over the markup, with pos_ as the shared cursor. Each handler called from
// Run must move pos_ on by at least one byte, or the loop would never end. Text is dropped while
// inHead_ is set, but the cursor still moves.
class HtmlConverter {
public:
    // Keeps a reference, not a copy: the string has to outlive the converter.
    explicit HtmlConverter(const std::string& html) : in_(html) {}

    std::string Run() {
        while (pos_ < in_.size()) {
            const char c = in_[pos_];
            // A '<' that cannot start a tag, as in "a < b", falls through to Character and stays
            // visible text.
            if (c == '<' && LooksLikeTag())
                Tag();
            else if (c == '&')
                Entity();
            else
                Character();
        }
        return out_.Take();
    }

private:
    bool LooksLikeTag() const {
        if (pos_ + 1 >= in_.size()) return false;
        const char next = in_[pos_ + 1];
        return IsAlpha(next) || next == '/' || next == '!' || next == '?';
    }

    bool Hidden() const { return inHead_; }

    void Character() {
        const char c = in_[pos_];
        // A pair only with a real trail byte: markup and line ends are never swallowed.
        if (ActiveCodePage().IsLeadByte(static_cast<uint8_t>(c)) && pos_ + 1 < in_.size() &&
            static_cast<uint8_t>(in_[pos_ + 1]) >= 0x40) {
            // Both bytes go out together, without the tests for white space and markup that single
            // bytes get.
            if (!Hidden()) out_.Text(&in_[pos_], 2);
            pos_ += 2;
            return;
        }
        ++pos_;
        Character(c);
    }

    void Character(char c) {
        if (Hidden() || c == '\0') return;
        // Inside <pre> the white space is kept as written, apart from a tab, which becomes one
        // space.
        if (preDepth_ > 0)
            out_.Literal(c == '\t' ? ' ' : c);
        else if (IsSpace(c))
            out_.Space();
        else
            out_.Text(&c, 1);
    }

    void Entity() {
        // Read even when the result is hidden, because this call is what moves pos_ past the
        // reference.
        const uint32_t code = ReadReference();
        if (Hidden()) return;
        // Written as a literal so that it does not collapse: "a&nbsp;&nbsp;b" keeps both spaces.
        // ByteForCharacter would give byte 0xA0 in page 1252 instead of a plain space.
        if (code == 0xA0) {
            out_.Literal(' ');
            return;
        }
        // Referenced control characters are white space or nothing, as in a browser.
        if (code != 0 && code < 0x20) {
            if (IsSpace(static_cast<char>(code))) Character(' ');
            return;
        }
        const char byte = ByteForCharacter(code);
        out_.Text(&byte, 1);
    }

    // Reads a reference at '&'; a text that is no reference yields '&' and moves one byte on.
    uint32_t ReadReference() {
        std::size_t p = pos_ + 1;
        if (p < in_.size() && in_[p] == '#') return ReadNumericReference(p + 1);
        // Ten characters are more than any name in kEntities has, so the limit only cuts runs that
        // could not match anyway.
        std::size_t end = p;
        while (end < in_.size() && end - p < 10 && (IsAlpha(in_[end]) || IsDigit(in_[end]))) ++end;
        const std::string name = in_.substr(p, end - p);
        for (const NamedEntity& e : kEntities) {
            if (name != e.name) continue;
            pos_ = (end < in_.size() && in_[end] == ';') ? end + 1 : end;
            return e.code;
        }
        // Just the '&' is consumed; the letters after it are read again as ordinary text, so an
        // unknown "&foo;" appears unchanged.
        ++pos_;
        return '&';
    }

    // After "&#": decimal or x-hexadecimal digits, the ';' optional. Values past Unicode's range
    // (however many digits) become kNoCharacter; "&#" without digits stays literal text.
    uint32_t ReadNumericReference(std::size_t p) {
        const bool hex = p < in_.size() && (in_[p] == 'x' || in_[p] == 'X');
        if (hex) ++p;
        const std::size_t first = p;
        uint32_t value = 0;
        bool tooBig = false;
        for (; p < in_.size(); ++p) {
            const int digit = hex ? HexValue(in_[p]) : (IsDigit(in_[p]) ? in_[p] - '0' : -1);
            if (digit < 0) break;
            // Adding stops once the value has passed 0x10FFFF. The largest value reached is
            // therefore 0x10FFFF * 16 + 15, which fits in 32 bits however many digits follow; the
            // loop goes on only to consume them.
            if (!tooBig) value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            if (value > 0x10FFFF) tooBig = true;
        }
        if (p == first) {
            ++pos_;
            return '&';
        }
        pos_ = (p < in_.size() && in_[p] == ';') ? p + 1 : p;
        return tooBig ? kNoCharacter : value;
    }

    void Tag() {
        // Comments come first because they end at "-->" and may hold '>' and quotes, which
        // SkipTagRest would misread. An unclosed comment takes the rest of the text with it.
        if (StartsWithNoCase(in_, pos_, "<!--")) {
            const std::size_t end = in_.find("-->", pos_ + 4);
            pos_ = end == std::string::npos ? in_.size() : end + 3;
            return;
        }
        // LooksLikeTag has already made sure that a byte follows the '<'.
        const bool closing = in_[pos_ + 1] == '/';
        std::size_t p = pos_ + (closing ? 2 : 1);
        const std::size_t nameStart = p;
        while (p < in_.size() && (IsAlpha(in_[p]) || IsDigit(in_[p]))) ++p;
        // For "<!DOCTYPE ...>" or "<?xml ...?>" the name is empty, since '!' and '?' are not
        // letters. Element does nothing for it, and the tag is merely skipped.
        const std::string name = Lower(in_.substr(nameStart, p - nameStart));
        // The cursor has to be past the tag before Element runs, because SkipRawText searches on
        // from pos_.
        pos_ = SkipTagRest(p);
        Element(name, closing);
    }

    // The position after the tag's '>', passing over quoted attribute values; the text's end
    // when the tag is never closed.
    std::size_t SkipTagRest(std::size_t p) const {
        // Holds the open quote character, or 0 outside quotes. In <a title="x>y"> the first '>' is
        // passed over and the second ends the tag.
        char quote = 0;
        for (; p < in_.size(); ++p) {
            const char c = in_[p];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return p + 1;
            }
        }
        return in_.size();
    }

    // Applies a tag to the state and the output. Raw-text elements are handled before the check
    // for hidden text, so that the contents of a script in the head are skipped whole and markup
    // inside it cannot end the head early.
    void Element(const std::string& name, bool closing) {
        if (name == "script" || name == "style" || name == "title" || name == "textarea") {
            if (!closing) SkipRawText(name);
            return;
        }
        if (name == "head") {
            inHead_ = !closing;
            return;
        }
        // A <body> ends the head even when its </head> was left out; otherwise the whole page
        // would stay hidden.
        if (name == "body") inHead_ = false;
        if (Hidden()) return;
        // Held at 0, so that a stray </pre> does not cancel a later <pre>.
        if (name == "pre") preDepth_ = std::max(0, preDepth_ + (closing ? -1 : 1));
        if (name == "br")
            out_.LineBreak();
        else if (name == "td" || name == "th")
            out_.Space();
        else if (const int lines = BlockBreaks(name))
            out_.Break(lines);
    }

    // Script and style content is not text: skip to the matching end tag (or the end).
    void SkipRawText(const std::string& name) {
        const std::size_t end = FindNoCase(in_, "</" + name, pos_);
        // The offset steps over "</" and the name, then SkipTagRest finds the end tag's '>'. With
        // no end tag the rest of the text is skipped.
        pos_ = end == std::string::npos ? in_.size() : SkipTagRest(end + 2 + name.size());
    }

    const std::string& in_;
    std::size_t pos_ = 0;
    TextBuilder out_;
    bool inHead_ = false;
    int preDepth_ = 0;
};

// ---- MIME -------------------------------------------------------------------------------------

struct MimePart {
    std::string contentType;  // lower-cased, with parameters
    // The value in its original case, needed because a boundary is case-sensitive.
    std::string rawContentType;
    std::string encoding;  // lower-cased
};

// The lines of a text, each without its LF or CR LF.
std::vector<std::string> SplitAnyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Runs up to and including the text's size, so a text ending in LF yields a last empty line:
    // "a\n" gives "a" and "". An empty text gives one empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

std::string Trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && IsSpace(s[a])) ++a;
    while (b > a && IsSpace(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Reads the header block starting at line `first` (folded lines joined); returns the index of
// the first body line.
std::size_t ReadHeaders(const std::vector<std::string>& lines, std::size_t first, MimePart& part) {
    std::string current;
    // Stores one complete header. A line without a colon, including the empty `current` of the
    // first round, is ignored; when a header is repeated, the last one counts.
    auto take = [&part](const std::string& header) {
        const std::size_t colon = header.find(':');
        if (colon == std::string::npos) return;
        const std::string name = Lower(Trim(header.substr(0, colon)));
        const std::string value = Trim(header.substr(colon + 1));
        if (name == "content-type") {
            part.rawContentType = value;
            part.contentType = Lower(value);
        } else if (name == "content-transfer-encoding") {
            part.encoding = Lower(value);
        }
    };
    std::size_t i = first;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        // A line starting with a blank continues the header before it, which is why a header is
        // only stored once the next one begins or the block ends.
        if ((lines[i][0] == ' ' || lines[i][0] == '\t') && !current.empty()) {
            current += ' ' + Trim(lines[i]);
            continue;
        }
        take(current);
        current = lines[i];
    }
    take(current);
    // Steps over the empty line that ends the headers; if there is none, the result is
    // lines.size(), an empty body.
    return i < lines.size() ? i + 1 : i;
}

// The boundary parameter of a multipart content type (quoted or not); empty when none.
std::string BoundaryOf(const MimePart& header) {
    const std::size_t at = header.contentType.find("boundary=");
    if (at == std::string::npos) return {};
    // The position found in the lower-cased value is valid in the raw one because Lower keeps the
    // length; 9 is the length of "boundary=".
    std::string value = header.rawContentType.substr(at + 9);
    if (!value.empty() && value[0] == '"') {
        const std::size_t close = value.find('"', 1);
        return value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    const std::size_t end = value.find_first_of("; \t");
    return Trim(value.substr(0, end));
}

// Decodes quoted-printable text line by line. Blanks at a line's end are removed before decoding,
// so padding added in transport goes while an encoded "=20" survives.
std::string DecodeQuotedPrintable(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& raw : lines) {
        std::string line = raw;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        bool soft = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] != '=') {
                out += line[i];
                continue;
            }
            // A '=' at the end of the line is a soft break: the next line is joined on without an
            // LF.
            if (i + 1 == line.size()) {
                soft = true;
                break;
            }
            const int hi = HexValue(line[i + 1]);
            const int lo = i + 2 < line.size() ? HexValue(line[i + 2]) : -1;
            if (hi < 0 || lo < 0) {
                out += '=';  // not an escape: kept as written
                continue;
            }
            // For "=C4" this is 12 * 16 + 4 = 196, the byte 0xC4.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        if (!soft) out += '\n';
    }
    return out;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (IsDigit(c)) return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Characters outside the alphabet are passed over; decoding stops at the first '='.
std::string DecodeBase64(const std::vector<std::string>& lines) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (const std::string& line : lines) {
        for (const char c : line) {
            if (c == '=') return out;
            const int v = Base64Value(c);
            if (v < 0) continue;
            // The newest `count` bits of `bits` are still to be written; older ones are shifted
            // out at the top, which is harmless. "QQ==" gives 16 twice, so bits is 1040 and count
            // 12; 1040 >> 4 is 65, 'A', and the four bits left over are dropped at the '='.
            bits = (bits << 6) | static_cast<uint32_t>(v);
            count += 6;
            if (count >= 8) {
                count -= 8;
                out += static_cast<char>((bits >> count) & 0xFF);
            }
        }
    }
    return out;
}

std::string DecodeBody(const std::vector<std::string>& body, const std::string& encoding) {
    if (encoding == "quoted-printable") return DecodeQuotedPrintable(body);
    if (encoding == "base64") return DecodeBase64(body);
    // Any other encoding, or none, means the lines are taken as they are and joined with LF.
    std::string out;
    for (const std::string& line : body) out += line + '\n';
    return out;
}

// Tests only the beginning, since parameters such as a charset may follow the type.
bool IsHtmlType(const std::string& contentType) { return contentType.rfind("text/html", 0) == 0; }

// The body lines of each part between "--boundary" lines, until "--boundary--".
std::string FindHtmlPart(const std::vector<std::string>& lines, std::size_t from,
                         const std::string& boundary) {
    const std::string delimiter = "--" + boundary;
    std::size_t i = from;
    while (i < lines.size() && Trim(lines[i]) != delimiter) ++i;
    // Each round starts on a delimiter line. The closing "--boundary--" differs from the
    // delimiter, so it ends the loop, while the prefix test below lets either kind of line end a
    // part's body. The first HTML part wins; without one the result is empty.
    while (i < lines.size() && Trim(lines[i]) == delimiter) {
        MimePart part;
        const std::size_t bodyStart = ReadHeaders(lines, i + 1, part);
        std::size_t end = bodyStart;
        while (end < lines.size() && lines[end].rfind(delimiter, 0) != 0) ++end;
        if (IsHtmlType(part.contentType)) {
            const std::vector<std::string> body(lines.begin() + static_cast<std::ptrdiff_t>(bodyStart),
                                                lines.begin() + static_cast<std::ptrdiff_t>(end));
            return DecodeBody(body, part.encoding);
        }
        i = end;
    }
    return {};
}

std::size_t FirstNonSpace(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    return i;
}

// A MIME document: its first line is a header ("Name: value") and its headers declare
// MIME-Version or a content type.
bool LooksLikeMime(const std::string& text) {
    std::string headers = Lower(text.substr(0, 8192));
    // When neither kind of empty line is found, both searches give npos and substr keeps
    // everything, so headers longer than the 8192 bytes looked at are still examined.
    headers = headers.substr(0, std::min(headers.find("\n\n"), headers.find("\n\r\n")));
    const std::size_t firstLineEnd = std::min(headers.find('\n'), headers.size());
    const std::size_t colon = headers.find(':');
    if (colon == std::string::npos || colon > firstLineEnd) return false;
    // A header name has no blanks, so prose such as "Dear user: ..." is turned away, as is markup
    // with a colon in its first line.
    for (std::size_t k = 0; k < colon; ++k)
        if (IsSpace(headers[k]) || headers[k] == '<') return false;
    return headers.find("mime-version:") != std::string::npos ||
           headers.find("content-type:") != std::string::npos;
}

bool LooksLikeHtml(const std::string& text) {
    const std::size_t start = FirstNonSpace(text);
    // A first visible '<' is enough; the markers below catch HTML that begins with loose text.
    if (start < text.size() && text[start] == '<') return true;
    const std::string head = text.substr(0, 4096);
    for (const char* marker : {"<html", "<body", "<p>", "<br"})
        if (FindNoCase(head, marker) != std::string::npos) return true;
    return false;
}

// Makes CR LF, lone LF and lone CR each a single CR LF and leaves out NUL bytes. The extra
// sixteenth reserved makes room for added CRs without growing the string in typical texts.
std::string PlainText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else if (c != '\0') {
            out += c;
        }
    }
    return out;
}

std::string WithoutUtf8Mark(const std::string& text) {
    // Only the mark is removed; the bytes after it are not converted. A text shorter than three
    // bytes simply compares unequal.
    return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
}

}  // namespace

std::string HtmlToText(const std::string& html) { return HtmlConverter(html).Run(); }

std::string MhtHtmlPart(const std::string& mht) {
    const std::vector<std::string> lines = SplitAnyLines(mht);
    MimePart top;
    const std::size_t bodyStart = ReadHeaders(lines, 0, top);
    // An archive may be a single HTML document without parts; then everything after the headers is
    // the body, and no boundary is needed.
    if (IsHtmlType(top.contentType)) {
        const std::vector<std::string> body(lines.begin() + static_cast<std::ptrdiff_t>(bodyStart),
                                            lines.end());
        return DecodeBody(body, top.encoding);
    }
    const std::string boundary = BoundaryOf(top);
    if (boundary.empty()) return {};
    return FindHtmlPart(lines, bodyStart, boundary);
}

std::string DocumentText(const std::string& document) {
    const std::string text = WithoutUtf8Mark(document);
    // MIME has to be tested before HTML: an archive usually has "<html" near its start too, and
    // would then be converted with its headers as visible text.
    if (LooksLikeMime(text)) return HtmlToText(MhtHtmlPart(text));
    if (LooksLikeHtml(text)) return HtmlToText(text);
    return PlainText(text);
}

}  // namespace tarv
