// The packer's strict reading of a setup's file list, for list, extract and verify: where the
// setup reads any line (payload/file_entry.h), the packer says what is wrong with one. The kind
// letter means what it means to the setup (FileKindOf).
#pragma once

#include <cstdint>
#include <string>

#include "payload/file_entry.h"
#include "text_convert.h"

namespace tarvpack {

// One line of a file list, parsed strictly: five fields, decimal numbers, one kind letter.
struct FileListEntry {
    std::string line;  // in the project's code page, as written
    std::string destination;
    // The stream's payload offset and length; in a solid setup, the file's place in the unpacked
    // space and its size.
    int64_t offset = 0, size = 0;
    std::string kindText;
    char kind = '?';  // the letter, upper-cased; '?' for a text that is none of A, E, K, L, N, R, U
    tarv::FileKind fileKind = tarv::FileKind::kOther;  // what the setup makes of it
    std::string time;
    std::string problem;  // empty when the line is well formed
};

// `line` is in the project's code page: its commas are those that are characters of their own.
// `solid`: a solid file list's line, whose place may pass 2147483647.
FileListEntry ParseFileListEntry(const std::string& line, ProjectCodePage codePage = ProjectCodePage(),
                                 bool solid = false);

// The project's numbers as the packer checks them: only decimal digits, at most 10 of them.
bool AllDigits(const std::string& text);
// A decimal number of at most 2147483647; -1 otherwise.
int64_t StrictNumber(const std::string& text);

}  // namespace tarvpack
