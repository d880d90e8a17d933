#include "program/command_line.h"

#include <string>

namespace tarv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reads a command line from left to right, one character (one or two bytes) at a time.
class Cursor {
public:
    explicit Cursor(const std::string& text) : text_(text) {}

    bool AtEnd() const { return at_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
    std::size_t Position() const { return at_; }
    void SkipBlanks() {
        while (!AtEnd() && IsBlank(text_[at_])) ++at_;
    }
    // The text up to the next blank (not taken), honouring the double-byte characters.
    std::string Word() {
        const std::size_t from = at_;
        while (!AtEnd() && !IsBlank(text_[at_])) Step();
        return text_.substr(from, at_ - from);
    }
    // After an opening quote: the text up to the closing one, which is taken; false when it is
    // missing (everything left is taken then).
    bool Quoted(std::string* inside) {
        const std::size_t from = at_;
        while (!AtEnd() && text_[at_] != '"') Step();
        *inside = text_.substr(from, at_ - from);
        if (AtEnd()) return false;
        ++at_;
        return true;
    }
    std::string Rest() const { return AtEnd() ? std::string() : text_.substr(at_); }
    void Step() { at_ = static_cast<std::size_t>(NextCharIndex(text_, static_cast<int>(at_))); }
    void Skip(std::size_t bytes) { at_ += bytes; }

private:
    const std::string& text_;
    std::size_t at_ = 0;
};

std::string TrimRight(std::string text) {
    while (!text.empty() && IsBlank(text.back())) text.pop_back();
    return text;
}

// The rest of the line as a path: a quoted path loses its quotes (nothing may follow them),
// an unquoted one keeps its blanks but not the trailing ones. False when text follows a quoted
// path or its closing quote is missing.
bool PathToEnd(Cursor& cursor, BoundString* path) {
    if (cursor.Peek() != '"') {
        *path = BoundString(TrimRight(cursor.Rest()));
        return true;
    }
    cursor.Skip(1);
    std::string inside;
    if (!cursor.Quoted(&inside)) return false;
    cursor.SkipBlanks();
    *path = BoundString(std::move(inside));
    return cursor.AtEnd();
}

// One option word without its "/" (and without quotes when the whole word was quoted), split at
// its first "=".
struct OptionWord {
    std::string name;  // upper-cased
    bool hasValue = false;
    std::string value;
};

OptionWord SplitOption(const std::string& word) {
    OptionWord option;
    const int equals = BoundString(word).Find("=");
    const std::string name = equals == 0 ? word : word.substr(0, static_cast<std::size_t>(equals - 1));
    option.name = BoundString(name).Upper().Bytes();
    if (equals != 0) {
        option.hasValue = true;
        option.value = word.substr(static_cast<std::size_t>(equals));
    }
    return option;
}

// The value of /LOG= (and /TRANSACTION=): quoted inside the word (/LOG="a b") runs to the
// closing quote.
bool QuotableValue(Cursor& cursor, const OptionWord& option, std::string* file) {
    if (option.value.empty() || option.value[0] != '"') {
        *file = option.value;
        return true;
    }
    std::string inside = option.value.substr(1);
    const std::size_t close = inside.find('"');
    if (close != std::string::npos) {
        if (close + 1 != inside.size()) return false;
        *file = inside.substr(0, close);
        return true;
    }
    // The closing quote lies after blanks: /LOG="C:\My Logs\x.log".
    std::string more;
    if (!cursor.Quoted(&more)) return false;
    *file = inside + more;
    return cursor.AtEnd() || IsBlank(cursor.Peek());
}

}  // namespace

CommandLineOptions ParseCommandLine(const BoundString& tail, ProgramKind kind) {
    CommandLineOptions options;
    const std::string& text = tail.Bytes();
    Cursor cursor(text);
    for (cursor.SkipBlanks(); !cursor.AtEnd(); cursor.SkipBlanks()) {
        const std::size_t start = cursor.Position();
        const auto fail = [&] {
            options.error = BoundString(TrimRight(text.substr(start)));
            return options;
        };
        // A whole option may be quoted: "/LOG=C:\My Logs\x.log".
        std::string word;
        if (cursor.Peek() == '"' && text.size() > start + 1 && text[start + 1] == '/') {
            cursor.Skip(1);
            if (!cursor.Quoted(&word)) return fail();
        } else if (cursor.Peek() == '/') {
            word = cursor.Word();
        } else if (kind == ProgramKind::kUninstaller) {
            BoundString path;
            if (!PathToEnd(cursor, &path)) return fail();
            options.target = std::move(path);
            break;
        } else {
            // The setup takes no arguments but its options.
            cursor.Word();
            return fail();
        }
        const OptionWord option = SplitOption(word.substr(1));
        if (option.name == "S" && !option.hasValue) {
            options.silent = true;
        } else if ((option.name == "?" || option.name == "HELP") && !option.hasValue) {
            options.help = true;
        } else if (option.name == "LOG") {
            std::string file;
            if (option.hasValue && (!QuotableValue(cursor, option, &file) || file.empty())) return fail();
            options.log = true;
            options.logFile = BoundString(std::move(file));
        } else if (option.name == "ALLOWDOWNGRADE" && !option.hasValue && kind == ProgramKind::kSetup) {
            options.allowDowngrade = true;
        } else if (option.name == "TRANSACTION" && option.hasValue && kind == ProgramKind::kUninstaller) {
            std::string folder;
            if (!QuotableValue(cursor, option, &folder) || folder.empty()) return fail();
            options.transaction = BoundString(std::move(folder));
        } else if (option.name == "D" && option.hasValue && kind == ProgramKind::kSetup) {
            // The install folder is the rest of the line, blanks included: it must come last.
            BoundString folder(TrimRight(option.value + cursor.Rest()));
            if (folder.IsEmpty()) return fail();
            options.hasInstallFolder = true;
            options.installFolder = std::move(folder);
            break;
        } else {
            return fail();
        }
    }
    return options;
}

BoundString CommandLineTail(const BoundString& commandLine, const BoundString& modulePath) {
    const std::string& text = commandLine.Bytes();
    Cursor cursor(text);
    cursor.SkipBlanks();
    if (cursor.Peek() == '"') {
        cursor.Skip(1);
        std::string ignored;
        cursor.Quoted(&ignored);
    } else {
        const std::size_t at = cursor.Position();
        const std::string& module = modulePath.Bytes();
        const bool startsWithModule =
            !module.empty() && text.size() - at >= module.size() &&
            BoundString(text.substr(at, module.size())).Upper() == modulePath.Upper() &&
            (text.size() - at == module.size() || IsBlank(text[at + module.size()]));
        if (startsWithModule) {
            cursor.Skip(module.size());
        } else {
            cursor.Word();
        }
    }
    cursor.SkipBlanks();
    return BoundString(cursor.Rest());
}

}  // namespace tarv
