#include "text/code_page.h"

#include <atomic>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarv {
namespace {

// 0 means "no override: use the system's code page".
thread_local unsigned t_override = 0;

#ifndef _WIN32
bool TableLeadByte(unsigned id, uint8_t b) {
    switch (id) {
    case 932:  // Shift-JIS
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:  // GBK (a superset of GB2312)
    case 949:  // Unified Hangul
    case 950:  // Big5
        return b >= 0x81 && b <= 0xFE;
    case 1361:  // Johab
        return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    default:
        return false;
    }
}
#endif

#ifdef _WIN32
// Read once when the program starts (the system's code page does not change while it runs). A
// namespace-scope constant rather than a static local: the latter would need a thread-safe
// initialisation guard, which links a thread library into the programs.
const unsigned kSystemCodePage = GetACP();
#endif

unsigned SystemCodePageId() {
#ifdef _WIN32
    return kSystemCodePage;
#else
    return 1252;
#endif
}

}  // namespace

bool CodePage::IsLeadByte(uint8_t byte) const {
    if (byte < 0x80) return false;
#ifdef _WIN32
    // The system knows every double-byte page it has installed, not only the table's.
    return IsDBCSLeadByteEx(id_, byte) != FALSE;
#else
    return TableLeadByte(id_, byte);
#endif
}

bool CodePage::IsDoubleByte() const {
    // Remembered for the last page asked about: searches ask at every call, and asking the system
    // about each of 128 bytes would cost more than the search.
    static std::atomic<uint32_t> last{0};  // the page's ID shifted left, and the answer; 0: none yet
    const uint32_t known = last.load(std::memory_order_relaxed);
    if (known != 0 && known >> 1 == id_) return (known & 1) != 0;
    bool lead = false;
    for (unsigned b = 0x80; b <= 0xFF && !lead; ++b) lead = IsLeadByte(static_cast<uint8_t>(b));
    last.store(id_ << 1 | (lead ? 1u : 0u), std::memory_order_relaxed);
    return lead;
}

CodePage ActiveCodePage() { return CodePage(t_override ? t_override : SystemCodePageId()); }

CodePageScope::CodePageScope(unsigned id) : previous_(t_override) { t_override = id; }
CodePageScope::~CodePageScope() { t_override = previous_; }

}  // namespace tarv
