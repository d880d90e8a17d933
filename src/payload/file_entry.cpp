#include "payload/file_entry.h"

#include "text/decimal.h"

namespace tarv {
namespace {

// Takes the text before the next `separator` out of `rest` and returns it; without one, returns
// an empty text and leaves `rest` as it is.
BoundString CutField(BoundString& rest, const char* separator) {
    // Positions count from 1, and 0 means not found. For "a,b" `at` is 2: the field is "a" and
    // `rest` becomes "b". Mid steps over one character, so a separator must be a single character.
    const int at = rest.Find(separator);
    if (at == 0) return BoundString();
    BoundString field = rest.Left(at - 1);
    rest = rest.Mid(at + 1);
    return field;
}

struct KindName {
    const char* letter;
    FileKind kind;
};

// The letters a kind field is compared with, in this order; E is not among them.
constexpr KindName kKindNames[] = {
    {"A", FileKind::kOrdinary}, {"K", FileKind::kTemp},     {"L", FileKind::kLaunch},
    {"N", FileKind::kStored},   {"R", FileKind::kRegistry}, {"U", FileKind::kUninstaller},
};

// 2000 and 2004 are leap years, 2100 is not.
bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

void ParseFileListLine(FileEntry& entry, const BoundString& line, const FolderExpander& expand) {
    BoundString rest = line;
    entry.destination = expand(CutField(rest, ","));
    const BoundString offset = CutField(rest, ",");
    entry.offset = ReadDecimal(offset);
    entry.position = ReadDecimal64(offset);
    entry.size = ReadDecimal(CutField(rest, ","));
    entry.kind = FileKindOf(CutField(rest, ","));
    entry.time = rest;
}

BoundString FileKindLetter(FileKind kind) {
    static constexpr const char* kLetters[] = {"A", "E", "K", "L", "N", "R", "U"};
    const int code = static_cast<int>(kind);
    // The range test keeps kOther (7) and stray values cast to the enum from indexing past the
    // letters.
    return code >= 0 && code < 7 ? BoundString(kLetters[code]) : BoundString();
}

FileKind FileKindOf(const BoundString& text) {
    const BoundString upper = text.Upper();
    for (const KindName& name : kKindNames)
        if (upper == BoundString(name.letter)) return name.kind;
    return FileKind::kOther;
}

FileStamp ParseFileStamp(const BoundString& time) {
    BoundString rest = time;
    FileStamp stamp;
    // The casts keep the low 16 bits, so 65537 would be stored as 1.
    stamp.year = static_cast<uint16_t>(ReadDecimal(CutField(rest, "-")));
    stamp.month = static_cast<uint16_t>(ReadDecimal(CutField(rest, "-")));
    stamp.day = static_cast<uint16_t>(ReadDecimal(CutField(rest, " ")));
    stamp.hour = static_cast<uint16_t>(ReadDecimal(CutField(rest, ":")));
    stamp.minute = static_cast<uint16_t>(ReadDecimal(CutField(rest, ":")));
    stamp.second = static_cast<uint16_t>(ReadDecimal(rest));
    return stamp;
}

bool IsValidFileStamp(const FileStamp& stamp) {
    static constexpr uint16_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes kDays below.
    if (stamp.year < 1601 || stamp.year > 30827 || stamp.month < 1 || stamp.month > 12) return false;
    const unsigned days = kDays[stamp.month - 1] + (stamp.month == 2 && IsLeapYear(stamp.year) ? 1 : 0);
    return stamp.day >= 1 && stamp.day <= days && stamp.hour < 24 && stamp.minute < 60 && stamp.second < 60;
}

}  // namespace tarv
