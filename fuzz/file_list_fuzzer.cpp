// Fuzz target for file-list lines: any bytes, split at LF, go through ParseFileListLine and the
// time stamp reader. The destination handed to the expander must be the line's start, the time
// text its end, and a valid stamp must read back the same when written out again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "payload/file_entry.h"
#include "text/code_page.h"

namespace {

using tarv::BoundString;
using tarv::FileEntry;
using tarv::FileKind;

void Check(bool condition) {
    if (!condition) std::abort();
}

// The count passed to compare is clamped to what text holds, so a head longer than text compares
// unequal instead of reading past the end.
bool StartsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// The size test must come first: with a longer tail the subtraction would wrap around and compare
// would throw.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void CheckLine(const BoundString& line) {
    std::string asked;
    int calls = 0;
    FileEntry entry;
    tarv::ParseFileListLine(entry, line, [&](const BoundString& path) {
        asked = path.Bytes();
        ++calls;
        return BoundString("<" + path.Bytes() + ">");
    });
    Check(calls == 1);
    Check(entry.destination.Bytes() == "<" + asked + ">");
    Check(StartsWith(line.Bytes(), asked));
    Check(EndsWith(line.Bytes(), entry.time.Bytes()));
    if (line.Find(",") == 0) Check(asked.empty() && entry.time == line);

    const int code = static_cast<int>(entry.kind);
    Check(code >= 0 && code <= 7 && code != 1);  // 1 is E's, which no line parses to
    if (entry.kind != FileKind::kOther)
        Check(tarv::FileKindOf(tarv::FileKindLetter(entry.kind)) == entry.kind);

    const tarv::FileStamp stamp = tarv::ParseFileStamp(entry.time);
    if (tarv::IsValidFileStamp(stamp)) {
        char text[64];
        std::snprintf(text, sizeof text, "%u-%u-%u %u:%u:%u", stamp.year, stamp.month, stamp.day, stamp.hour,
                      stamp.minute, stamp.second);
        const tarv::FileStamp again = tarv::ParseFileStamp(text);
        Check(again.year == stamp.year && again.month == stamp.month && again.day == stamp.day &&
              again.hour == stamp.hour && again.minute == stamp.minute && again.second == stamp.second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (unsigned code_page : {1252u, 936u}) {
        tarv::CodePageScope scope(code_page);
        std::size_t start = 0;
        // Using <= also checks the empty piece at the end: "a\n" gives "a" and "", and empty input
        // gives one empty line. Without a further LF, start becomes size + 1 and the loop ends.
        while (start <= bytes.size()) {
            std::size_t end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            CheckLine(BoundString(bytes.substr(start, end - start)));
            start = end + 1;
        }
    }
    return 0;
}
