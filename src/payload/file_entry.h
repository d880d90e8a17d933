// FileEntry: one parsed line of the project's file list (where a file goes, where its stream lies
// in the payload, its kind, its time stamp), the kind letters, and the reading of time stamps.
#pragma once

#include <cstdint>
#include <functional>

#include "text/bound_string.h"

namespace tarv {

// What the setup does with a file of the list. 1 is E's: FileKindLetter still names it, but a
// line never parses to it (E gives kOther).
enum class FileKind : int {
    kOrdinary = 0,     // A: LZSS-compressed, installed at its destination
    kTemp = 2,         // K: a temp file for the setup itself
    kLaunch = 3,       // L: installed, run and waited for, then deleted
    kStored = 4,       // N: the stream is the file's bytes, not compressed
    kRegistry = 5,     // R: a registry script: installed, imported, deleted
    kUninstaller = 6,  // U: the uninstaller program
    kOther = 7,        // any other text: installed like A
};

struct FileEntry {
    BoundString destination;  // after folder variable expansion: a real path
    int32_t offset = 0;       // of the stream in the payload
    int32_t size = 0;         // of the stream, in bytes (in a solid setup: of the file)
    int64_t position = 0;     // a solid setup's lines: the file's place in the unpacked space
    FileKind kind = FileKind::kOther;
    BoundString time;  // the time field as written, e.g. "2004-5-1 3:49:42"
};

// Turns a path that begins with a folder variable into a real path (ExpandFolderVariable of the
// session on Windows; a stand-in in tests).
using FolderExpander = std::function<BoundString(const BoundString&)>;

// Fills every field of `entry` from a line "destination,offset,size,kind,time". Each of the first
// four fields ends at the next comma; the time is everything after the fourth. A missing comma
// gives that field an empty text (0 for numbers) and leaves the rest of the line for the next
// field. Numbers are read as decimal numbers: the offset also as a 64-bit position (a solid
// setup's lines have the file's place there). The destination goes through `expand`.
void ParseFileListLine(FileEntry& entry, const BoundString& line, const FolderExpander& expand);

// "A", "E", "K", "L", "N", "R" or "U" for kinds 0 to 6; an empty text for any other value.
BoundString FileKindLetter(FileKind kind);

// The kind of a kind field: compared as a whole after upper-casing with A, K, L, N, R and U;
// anything else (E, "AB", " A", an empty field) gives kOther.
FileKind FileKindOf(const BoundString& text);

// The parts of a time field "year-month-day hour:minute:second", each the decimal number at the
// start of its part (0 when there is none) kept as a 16-bit number.
struct FileStamp {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
};

// Cuts a time field: year before the first "-", month before the next "-", day before the next
// blank, hour and minute before the next ":" each, the second is what remains. A missing
// separator gives its part 0 and leaves the rest for the next part.
FileStamp ParseFileStamp(const BoundString& time);

// True when the stamp names a real moment between the years 1601 and 30827: month 1 to 12, a day
// of that month (29 February in leap years only), hour below 24, minute and second below 60.
bool IsValidFileStamp(const FileStamp& stamp);

}  // namespace tarv
