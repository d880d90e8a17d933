/*
 * Turns a registry script into calls on a target, one line at a time. RunRegistryScript is the
 * loop: ReadRegistryScriptLine fetches the raw bytes, ParseRegistryScriptLine checks their form
 * and passes the text to KeyLine or ValueLine, and the resulting kind decides whether a key is
 * opened, closed or written to. The only parsing state carried from line to line is haveKey.
 * Positions from Find and for Mid count from 1, with 0 for not found, while At counts from 0.
 */
#include "text/registry_script.h"

#include <cstring>

namespace tarv {
namespace {

struct RootName {
    const char* name;
    RegistryRoot root;
};

constexpr RootName kRootNames[] = {
    {"HKEY_CLASSES_ROOT", RegistryRoot::kClassesRoot},     {"HKEY_CURRENT_USER", RegistryRoot::kCurrentUser},
    {"HKEY_LOCAL_MACHINE", RegistryRoot::kLocalMachine},   {"HKEY_USERS", RegistryRoot::kUsers},
    {"HKEY_CURRENT_CONFIG", RegistryRoot::kCurrentConfig},
};

// True when the text's last character (not merely its last byte, which may be the trail byte of
// a double-byte character) is the single-byte `ch`.
bool EndsWithChar(const BoundString& text, char ch) {
    int last = -1;
    for (int i = 0; i < text.Length(); i = NextCharIndex(text.Bytes(), i)) last = i;
    // A two-byte last character starts at Length() - 2, so its trail byte cannot pass for `ch`; an
    // empty text leaves `last` at -1.
    return last >= 0 && last == text.Length() - 1 && text.At(last) == static_cast<unsigned char>(ch);
}

bool IsWellFormed(const BoundString& line) {
    const std::string& bytes = line.Bytes();
    // The lower bound comes first because size() - 2 would wrap round on a shorter line.
    return line.Length() >= 2 && line.Length() <= kRegistryScriptLineLimit &&
           bytes.compare(bytes.size() - 2, 2, "\r\n") == 0 && bytes.find('\0') == std::string::npos;
}

RegistryScriptLine KeyLine(const BoundString& text) {
    RegistryScriptLine out;
    out.kind = RegistryScriptLine::Kind::kNoKey;
    const int slash = text.Find("\\");
    if (slash == 0 || !EndsWithChar(text, ']')) return out;
    // In [HKEY_USERS\A] the backslash is at 12: the root is the 10 characters from 2, the path the
    // 14 - 12 - 1 = 1 character from 13.
    const BoundString rootName = text.Mid(2, slash - 2);
    const BoundString path = text.Mid(slash + 1, text.Length() - slash - 1);
    if (path.IsEmpty()) return out;
    for (const RootName& entry : kRootNames) {
        if (rootName == BoundString(entry.name)) {
            out.kind = RegistryScriptLine::Kind::kKey;
            out.root = entry.root;
            out.keyPath = path;
            return out;
        }
    }
    return out;
}

RegistryScriptLine ValueLine(const BoundString& text) {
    RegistryScriptLine out;
    out.kind = RegistryScriptLine::Kind::kSkipped;
    if (text.At(0) != '"') return out;
    const int close = text.Find("\"", 1);  // the quote that ends the name
    // After it: "=", the data's opening quote, the data, and a closing quote of its own.
    if (close == 0 || text.Length() < close + 3 || text.At(close) != '=' || text.At(close + 1) != '"' ||
        !EndsWithChar(text, '"'))
        return out;
    // For "a"="b" `close` is 3: the name is 1 character from 2, the data 7 - 3 - 3 = 1 character
    // from 6. The length test above keeps one quote from both opening and closing the data.
    out.kind = RegistryScriptLine::Kind::kValue;
    out.name = text.Mid(2, close - 2);
    out.data = text.Mid(close + 3, text.Length() - close - 3);
    return out;
}

}  // namespace

RegistryScriptLine ParseRegistryScriptLine(const BoundString& line) {
    if (!IsWellFormed(line)) {
        RegistryScriptLine out;
        const bool key = line.Length() > 0 && line.At(0) == '[';
        out.kind = key ? RegistryScriptLine::Kind::kNoKey : RegistryScriptLine::Kind::kSkipped;
        return out;
    }
    const BoundString text = line.Left(line.Length() - 2);
    // A default line has kind kEmpty; past this test At(0) has a byte to read.
    if (text.IsEmpty()) return RegistryScriptLine();
    return text.At(0) == '[' ? KeyLine(text) : ValueLine(text);
}

std::vector<BoundString> RegistryKeyLevels(const BoundString& keyPath) {
    std::vector<BoundString> levels;
    int start = 0;  // 0-based first byte of the current level
    for (int i = 0; i < keyPath.Length();) {
        const int next = NextCharIndex(keyPath.Bytes(), i);
        if (next == i + 1 && keyPath.At(i) == '\\') {
            levels.push_back(keyPath.Mid(start + 1, i - start));
            start = next;
        }
        i = next;
    }
    // The rest after the last backslash is a level too: A\B gives A and B, and an empty path gives
    // one empty level.
    levels.push_back(keyPath.Mid(start + 1, keyPath.Length() - start));
    return levels;
}

bool ReadRegistryScriptLine(std::FILE* file, BoundString& line) {
    std::string bytes;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) return false;  // a last line without its line end is not read
        // At most 480 bytes are kept, one over the limit, so IsWellFormed rejects a cut line; the
        // rest is read and dropped up to the LF.
        if (bytes.size() <= static_cast<std::size_t>(kRegistryScriptLineLimit))
            bytes.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    line = BoundString(std::move(bytes));
    return true;
}

void RunRegistryScript(std::FILE* file, RegistryScriptTarget& target) {
    bool haveKey = false;
    BoundString line;
    while (ReadRegistryScriptLine(file, line)) {
        const RegistryScriptLine parsed = ParseRegistryScriptLine(line);
        switch (parsed.kind) {
        case RegistryScriptLine::Kind::kKey:
            haveKey = target.OpenKey(parsed.root, parsed.keyPath);
            break;
        case RegistryScriptLine::Kind::kNoKey:
            // Values below a line that names no usable key must not land in the key above it.
            target.CloseKey();
            haveKey = false;
            break;
        case RegistryScriptLine::Kind::kValue:
            if (haveKey) target.SetString(parsed.name, parsed.data);
            break;
        // These lines leave the current key open, so values after them still go into it.
        case RegistryScriptLine::Kind::kEmpty:
        case RegistryScriptLine::Kind::kSkipped:
            break;
        }
    }
    target.CloseKey();
}

}  // namespace tarv
