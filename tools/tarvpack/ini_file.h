// The INI syntax of descriptions: [Section] headers, Key = Value lines, ; and # comments. Names
// keep their spelling; values are trimmed UTF-8 texts; every item remembers its line.
#pragma once

#include <string>
#include <vector>

#include "diagnostics.h"

namespace tarvpack {

struct IniEntry {
    std::string key;
    std::string value;
    int line = 0;
};

struct IniSection {
    std::string name;
    int line = 0;
    std::vector<IniEntry> entries;
};

// Parses `text` (the file's bytes; a UTF-8 byte order mark is skipped). Syntax errors are
// reported as `file`:line. Lines may end in LF or CR LF.
std::vector<IniSection> ParseIni(const std::string& text, const std::string& file, Diagnostics& diag);

// ASCII case-insensitive equality, for section and key names.
bool SameName(const std::string& a, const std::string& b);
std::string Trim(const std::string& text);

}  // namespace tarvpack
