/*
 * Splits a description into lines in one forward pass and collects sections with their entries. A
 * key belongs to the section header last accepted above it. A bad line is reported and skipped, so
 * one run can show several syntax errors and the caller must ask the diagnostics whether the
 * result is whole.
 */
#include "ini_file.h"

namespace tarvpack {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string Trim(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::vector<IniSection> ParseIni(const std::string& text, const std::string& file, Diagnostics& diag) {
    std::vector<IniSection> sections;
    std::size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int line = 0;
    while (pos < text.size()) {
        ++line;
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(pos, end - pos);
        pos = end + 1;
        // Just one CR is taken off as part of the line ending; a second one stays and is reported
        // below.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::string content = Trim(raw);
        if (content.empty() || content[0] == ';' || content[0] == '#') continue;
        // Comment lines have already been passed over, so these bytes are refused in headers and
        // entries but not in comments.
        if (raw.find('\r') != std::string::npos || raw.find('\0') != std::string::npos) {
            diag.Error(kExitInput, Where(file, line), "stray CR or NUL byte in the line");
            continue;
        }
        if (content[0] == '[') {
            if (content.back() != ']') {
                diag.Error(kExitInput, Where(file, line), "section header without a closing \"]\"");
                continue;
            }
            // A lone "[" failed the test above, so the length is at least 2 here; "[ Setup ]"
            // gives "Setup".
            sections.push_back(IniSection{Trim(content.substr(1, content.size() - 2)), line, {}});
            continue;
        }
        // The first "=" divides the line, so "A = b=c" gives key "A" and value "b=c".
        const std::size_t eq = content.find('=');
        if (eq == std::string::npos) {
            diag.Error(kExitInput, Where(file, line), "expected \"[Section]\" or \"Key = Value\"");
            continue;
        }
        const std::string key = Trim(content.substr(0, eq));
        if (key.empty()) {
            diag.Error(kExitInput, Where(file, line), "a key is missing before \"=\"");
            continue;
        }
        if (sections.empty()) {
            diag.Error(kExitInput, Where(file, line), "\"" + key + "\" comes before any [Section]");
            continue;
        }
        sections.back().entries.push_back(IniEntry{key, Trim(content.substr(eq + 1)), line});
    }
    return sections;
}

}  // namespace tarvpack
