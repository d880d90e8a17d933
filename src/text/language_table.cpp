#include "text/language_table.h"

#include <cstring>
#include <string>

namespace tarv {
namespace {

// The fallback when no section names the system's code: the first section serves, under this code.
const char kDefaultLanguageCode[] = "409";

bool IsHeader(const BoundString& line) { return line.Left(1) == BoundString("["); }

// Whether the line's key, its text before the first "=", is `name` (ASCII, `length` bytes, not
// empty). The prefix test only saves walking the lines that cannot match.
bool LineHasKey(const BoundString& line, const char* name, std::size_t length) {
    return line.Bytes().compare(0, length, name, length) == 0 &&
           line.Find("=") == static_cast<int>(length) + 1;
}

// Whether a header "[...=code,code,...]" lists the code. The codes run from after the first "="
// to the line's last character, which is taken to be the closing "]" without looking at it.
bool HeaderListsCode(const BoundString& header, const BoundString& code) {
    const int equals = header.Find("=");
    if (equals == 0) return false;
    const BoundString codes = header.Mid(equals + 1, header.Length() - equals - 1);
    int begin = 1;  // 1-based start of the current code
    for (;;) {
        const int comma = codes.Find(",", begin - 1);
        const int end = comma != 0 ? comma : codes.Length() + 1;
        if (codes.Mid(begin, end - begin).Upper() == code) return true;
        if (comma == 0) return false;
        begin = comma + 1;
    }
}

// Adds the lines from `first` up to the next header or the end.
void KeepSection(const BoundStringList& file, int first, BoundStringList& lines) {
    for (int i = first; i < file.Count() && !IsHeader(file.At(i)); ++i) lines.Add(file.At(i));
}

}  // namespace

BoundString LanguageCodeOfLocale(unsigned lcid) {
    static const char kDigits[] = "0123456789ABCDEF";
    char reversed[2 * sizeof lcid];
    int count = 0;
    do {
        reversed[count++] = kDigits[lcid & 0xFu];
        lcid >>= 4;
    } while (lcid != 0);
    BoundString code;
    while (count > 0) code.Append(&reversed[--count], 1);
    return code;
}

LanguageTable::LanguageTable(unsigned systemLcid) : systemCode_(LanguageCodeOfLocale(systemLcid)) {}

void LanguageTable::LoadLanguageFile(const BoundString& path) {
    // A missing file reads as no text, which the fallback covers.
    LoadLanguageText(ReadTextFile(path.CStr()));
}

void LanguageTable::LoadLanguageText(const BoundString& text) {
    const BoundStringList file = SplitLines(text);
    lines_.Clear();
    for (int i = 0; i < file.Count(); ++i) {
        if (IsHeader(file.At(i)) && HeaderListsCode(file.At(i), systemCode_)) {
            languageCode_ = systemCode_;
            KeepSection(file, i + 1, lines_);
            return;
        }
    }
    // Deliberately from the second line whatever the first holds: in a well-formed file that is
    // the first section, whichever codes it lists.
    languageCode_ = kDefaultLanguageCode;
    KeepSection(file, 1, lines_);
}

int LanguageTable::FindMessageLine(MessageId id) const {
    // The name stays a C string: this runs for every text the setup shows, over every line.
    const char* name = MessageKeyName(id);
    const std::size_t length = std::strlen(name);
    if (length == 0) return -1;  // a number without a key owns no line, not even "=..."
    for (int i = 0; i < lines_.Count(); ++i)
        if (LineHasKey(lines_.At(i), name, length)) return i;
    return -1;
}

BoundString LanguageTable::GetMessage(MessageId id) const {
    const int index = FindMessageLine(id);
    if (index < 0) return BoundString();
    const BoundString& line = lines_.At(index);
    return line.Mid(line.Find("=") + 1);
}

void LanguageTable::SetMessage(MessageId id, const BoundString& text) {
    const int index = FindMessageLine(id);
    if (index < 0) return;
    lines_.At(index) = BoundString(MessageKeyName(id)) + "=" + text;
}

bool LanguageTable::SaveLanguageSection(const BoundString& path) const {
    return lines_.WriteFile(path.CStr());
}

}  // namespace tarv
