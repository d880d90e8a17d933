#include "project/product_version.h"

#include <string_view>

namespace tarv {
namespace {

bool IsDigits(std::string_view part) {
    if (part.empty()) return false;
    for (char c : part) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string_view Trimmed(const std::string& text) {
    std::string_view view(text);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t')) view.remove_suffix(1);
    return view;
}

// The part that begins at `at` (up to the next "." or the end), and `at` moved past its ".".
// An empty part, and every part past the end, is "0".
std::string_view NextPart(std::string_view text, std::size_t& at, bool& more) {
    if (at > text.size()) {
        more = false;
        return "0";
    }
    const std::size_t dot = text.find('.', at);
    const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
    const std::string_view part = text.substr(at, end - at);
    at = end + 1;
    more = true;
    return part.empty() ? "0" : part;
}

// Numbers of any length, without converting them: fewer significant digits is smaller.
int CompareNumbers(std::string_view a, std::string_view b) {
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

unsigned char Folded(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

int CompareTexts(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Folded(a[i]);
        const unsigned char y = Folded(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int CompareProductVersions(const BoundString& a, const BoundString& b) {
    const std::string_view left = Trimmed(a.Bytes());
    const std::string_view right = Trimmed(b.Bytes());
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        bool moreLeft = false;
        bool moreRight = false;
        const std::string_view x = NextPart(left, i, moreLeft);
        const std::string_view y = NextPart(right, j, moreRight);
        if (!moreLeft && !moreRight) return 0;
        const int c = IsDigits(x) && IsDigits(y) ? CompareNumbers(x, y) : CompareTexts(x, y);
        if (c != 0) return c;
    }
}

}  // namespace tarv
