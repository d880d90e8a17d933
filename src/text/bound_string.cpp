/*
 * Keeps text as raw bytes and tells an attached sink about each change made through assignment,
 * appending or binding. Positions are 1-based with 0 for "not found", and Mid and Left accept such
 * results directly, including the 0. The character-aware functions step from the first byte
 * onwards, because a byte seen alone does not show whether it is the second half of a double-byte
 * character.
 */
#include "text/bound_string.h"

#include <algorithm>
#include <cstring>

#include "text/code_page.h"

namespace tarv {

BoundString::BoundString(const char* text) : text_(text ? text : "") {}
BoundString::BoundString(std::string text) : text_(std::move(text)) {}
BoundString::BoundString(const char* bytes, std::size_t count) : text_(bytes, count) {}

// The target keeps its own sink, which receives the new text; assigning an object to itself sends
// nothing.
BoundString& BoundString::operator=(const BoundString& other) {
    if (this != &other) {
        text_ = other.text_;
        Changed();
    }
    return *this;
}

BoundString& BoundString::operator=(BoundString&& other) {
    if (this != &other) {
        text_ = std::move(other.text_);
        Changed();
    }
    return *this;
}

// A lead byte at the very end of the text counts as a single character, so the result does not
// pass the end.
int NextCharIndex(const std::string& text, int index0) {
    const int n = static_cast<int>(text.size());
    if (index0 + 1 < n && ActiveCodePage().IsLeadByte(static_cast<uint8_t>(text[index0])))
        return index0 + 2;
    return index0 + 1;
}

BoundString BoundString::Upper() const {
    BoundString out(text_);
    const CodePage cp = ActiveCodePage();
    const int n = Length();
    for (int i = 0; i < n;) {
        const auto b = static_cast<uint8_t>(out.text_[i]);
        // Trail bytes can have the same values as a-z, and changing one would turn the pair into
        // another character.
        if (i + 1 < n && cp.IsLeadByte(b)) {
            i += 2;
            continue;
        }
        if (b >= 'a' && b <= 'z') out.text_[i] = static_cast<char>(b - 'a' + 'A');
        ++i;
    }
    return out;
}

// `start` is 0-based and the result 1-based, so passing a result back as `start` continues just
// behind the first byte of that match.
int FindOnBoundary(std::string_view text, std::string_view what, int start) {
    const int n = static_cast<int>(text.size());
    const int m = static_cast<int>(what.size());
    if (m == 0 || start < 0) return 0;
    const CodePage cp = ActiveCodePage();
    // Every byte starts a character in a single-byte code page.
    if (!cp.IsDoubleByte()) {
        const std::size_t at = text.find(what, static_cast<std::size_t>(start));
        return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
    }
    // Walk character by character from the first, so that `start` inside a double-byte
    // character moves to the next boundary instead of matching a trail byte.
    for (int i = 0; i + m <= n;) {
        if (i >= start && text[static_cast<std::size_t>(i)] == what[0] &&
            std::memcmp(text.data() + i, what.data(), static_cast<std::size_t>(m)) == 0)
            return i + 1;
        i += (i + 1 < n && cp.IsLeadByte(static_cast<uint8_t>(text[static_cast<std::size_t>(i)]))) ? 2 : 1;
    }
    return 0;
}

int BoundString::Find(const BoundString& what, int start) const { return FindOnBoundary(text_, what.text_, start); }

// Runs forwards although it wants the last match, since character boundaries cannot be told
// reliably from the end; each later match replaces the one before.
int BoundString::ReverseFind(char ch) const {
    const int n = Length();
    const CodePage cp = ActiveCodePage();
    int found = 0;
    for (int i = 0; i < n;) {
        const auto b = static_cast<uint8_t>(text_[i]);
        if (i + 1 < n && cp.IsLeadByte(b)) {
            i += 2;
            continue;
        }
        if (text_[i] == ch) found = i + 1;
        ++i;
    }
    return found;
}

// Raising `start` to 1 does not shorten `count`: Mid(0, 3) gives the first three bytes. Counting
// is by bytes, so a cut can fall inside a double-byte character.
BoundString BoundString::Mid(int start, int count) const {
    const int n = Length();
    start = std::max(start, 1);
    if (start > n || count <= 0) return BoundString();
    // For "abcdef", Mid(5, 9) is cut to 6 - 5 + 1 = 2 bytes, "ef".
    count = std::min(count, n - start + 1);
    return BoundString(text_.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

BoundString BoundString::Mid(int start) const { return Mid(start, Length()); }

// A zero or negative count gives an empty text, which splitting a path without a backslash relies
// on.
BoundString BoundString::Left(int count) const { return Mid(1, count); }

BoundString& BoundString::operator+=(const BoundString& tail) {
    text_ += tail.text_;
    Changed();
    return *this;
}

BoundString& BoundString::Append(const char* bytes, std::size_t count) {
    text_.append(bytes, count);
    Changed();
    return *this;
}

// The new sink gets the current text at once; binding to null detaches.
void BoundString::Bind(TextSink* sink) {
    sink_ = sink;
    Changed();
}

// Called after text_ has its new value. ReceiveFromSink bypasses it, which keeps a change coming
// from the window from being sent back there.
void BoundString::Changed() {
    if (sink_) sink_->SetText(text_);
}

}  // namespace tarv
