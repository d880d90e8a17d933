#include "file_list_entry.h"

#include "text/decimal.h"
#include "text_helpers.h"

namespace tarvpack {

using tarv::BoundString;

bool AllDigits(const std::string& text) {
    return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

int64_t StrictNumber(const std::string& text) {
    if (!AllDigits(text)) return -1;
    const long long value = std::stoll(text);
    return value <= 2147483647LL ? value : -1;
}

FileListEntry ParseFileListEntry(const std::string& line, ProjectCodePage codePage, bool solid) {
    FileListEntry e;
    e.line = line;
    std::size_t commas[4];
    std::size_t from = 0;
    for (std::size_t& c : commas) {
        c = codePage.Find(line, ',', from);
        if (c == std::string::npos) {
            e.problem = "fewer than five fields";
            return e;
        }
        from = c + 1;
    }
    e.destination = line.substr(0, commas[0]);
    const std::string offset = line.substr(commas[0] + 1, commas[1] - commas[0] - 1);
    const std::string size = line.substr(commas[1] + 1, commas[2] - commas[1] - 1);
    e.kindText = line.substr(commas[2] + 1, commas[3] - commas[2] - 1);
    e.time = line.substr(commas[3] + 1);
    int64_t position = -1;
    if (solid && !tarv::ReadPlainDecimal(BoundString(offset), &position)) position = -1;
    e.offset = solid ? position : StrictNumber(offset);
    e.size = StrictNumber(size);
    // The setup's reading of the letter; E, which it reads as any other text, is a letter too.
    e.fileKind = tarv::FileKindOf(BoundString(e.kindText));
    const std::string kind = AsciiUpper(e.kindText);
    if (e.fileKind != tarv::FileKind::kOther || kind == "E") e.kind = kind[0];
    if (e.destination.empty()) {
        e.problem = "no destination";
    } else if (e.offset < 0) {
        e.problem = (solid ? "position \"" : "offset \"") + offset + "\" is not a number";
    } else if (e.size < 0) {
        e.problem = "size \"" + size + "\" is not a number";
    } else if (!solid && e.offset + e.size > 2147483647LL) {
        e.problem = "the stream ends beyond offset 2147483647";
    } else if (e.kind == '?') {
        e.problem = "unknown kind \"" + e.kindText + "\"";
    } else if (e.time.empty()) {
        e.problem = "no time";
    }
    return e;
}

}  // namespace tarvpack
