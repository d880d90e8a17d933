// BoundString: the program's one text type. Bytes in the active ANSI code page, length in bytes,
// double-byte aware searches, 1-based positions. It may be bound to a text sink (a window) that
// receives every new value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarv {

// Receives the new text of a bound BoundString (the UI implements it for a window).
class TextSink {
public:
    virtual void SetText(const std::string& text) = 0;

protected:
    ~TextSink() = default;
};

class BoundString {
public:
    BoundString() = default;
    BoundString(const char* text);  // NOLINT: implicit, texts are written as literals everywhere
    BoundString(std::string text);  // NOLINT
    BoundString(const char* bytes, std::size_t count);

    // A copy carries the text, never the binding: a window is bound to one object.
    BoundString(const BoundString& other) : text_(other.text_) {}
    BoundString& operator=(const BoundString& other);
    BoundString(BoundString&& other) noexcept : text_(std::move(other.text_)) {}
    BoundString& operator=(BoundString&& other);

    const std::string& Bytes() const { return text_; }
    const char* CStr() const { return text_.c_str(); }
    int Length() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    unsigned char At(int index0) const { return static_cast<unsigned char>(text_[index0]); }

    // Whole-text byte equality (double-byte characters compare as their bytes).
    friend bool operator==(const BoundString& a, const BoundString& b) { return a.text_ == b.text_; }
    friend bool operator!=(const BoundString& a, const BoundString& b) { return !(a == b); }
    friend bool operator<(const BoundString& a, const BoundString& b) { return a.text_ < b.text_; }

    // A copy with the single-byte letters a-z upper-cased; trail bytes are never touched.
    BoundString Upper() const;

    // 1-based position of the first occurrence of `what` that starts on a character boundary at
    // or after the 0-based byte `start`; 0 when there is none (or `what` is empty).
    int Find(const BoundString& what, int start = 0) const;
    // 1-based position of the last single-byte character `ch` on a character boundary; 0 if none.
    int ReverseFind(char ch) const;

    // The text from the 1-based `start` on, `count` bytes long; both clamped to the text.
    BoundString Mid(int start, int count) const;
    BoundString Mid(int start) const;
    BoundString Left(int count) const;

    BoundString& operator+=(const BoundString& tail);
    BoundString& Append(const char* bytes, std::size_t count);
    friend BoundString operator+(BoundString a, const BoundString& b) { return a += b; }

    // Binding: while bound, each assignment or append also gives the sink the new text.
    void Bind(TextSink* sink);
    void Unbind() { sink_ = nullptr; }
    bool IsBound() const { return sink_ != nullptr; }
    // Takes a new value that came from the sink's side (the window changed) without echoing it.
    void ReceiveFromSink(std::string text) { text_ = std::move(text); }

private:
    void Changed();

    std::string text_;
    TextSink* sink_ = nullptr;
};

// BoundString::Find over any bytes: the 1-based position of the first `what` that starts on a
// character boundary (counted from the first byte of `text`) at or after the 0-based `start`.
int FindOnBoundary(std::string_view text, std::string_view what, int start = 0);

// Byte offset where the character after the one at `index0` begins (respects lead bytes).
int NextCharIndex(const std::string& text, int index0);

}  // namespace tarv
