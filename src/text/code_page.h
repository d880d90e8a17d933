// Double-byte awareness for byte texts in an ANSI code page: which bytes begin a two-byte character.
#pragma once

#include <cstdint>

namespace tarv {

class CodePage {
public:
    explicit CodePage(unsigned id) : id_(id) {}

    unsigned Id() const { return id_; }
    // True when the byte begins a two-byte character in this code page.
    bool IsLeadByte(uint8_t byte) const;
    bool IsDoubleByte() const;

private:
    unsigned id_;
};

// The code page that texts are in: the system ANSI code page (GetACP on Windows; 1252 natively),
// unless a CodePageScope on this thread says otherwise.
CodePage ActiveCodePage();

// Makes the active code page of the calling thread `id` for the scope's lifetime (tests, and the
// packer, which writes GB2312 project documents whatever the host uses).
class CodePageScope {
public:
    explicit CodePageScope(unsigned id);
    ~CodePageScope();
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;

private:
    unsigned previous_;
};

}  // namespace tarv
