// Registry scripts: the registry text files that a setup ships as entries of kind R. Only key
// lines ("[" root "\" key path "]") and string values ("name"="data") are understood; the
// script is read line by line and applied to a target (the Windows registry in the setup).
#pragma once

#include <cstdio>
#include <vector>

#include "text/bound_string.h"

namespace tarv {

// The five roots a key line may name, spelt exactly as HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE, HKEY_USERS and HKEY_CURRENT_CONFIG.
enum class RegistryRoot { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig };

// A line, its CR LF included, holds at most this many bytes.
inline constexpr int kRegistryScriptLineLimit = 479;

struct RegistryScriptLine {
    enum class Kind {
        kEmpty,    // nothing between the line start and its CR LF
        kKey,      // a key line with a known root and a key path: root, keyPath
        kNoKey,    // a line that begins with "[" but names no usable key
        kValue,    // a string value: name, data
        kSkipped,  // any other line
    };
    Kind kind = Kind::kEmpty;
    RegistryRoot root = RegistryRoot::kLocalMachine;
    BoundString keyPath;  // levels separated by backslashes, as written
    BoundString name;
    BoundString data;  // taken as written: no escapes, a doubled backslash stays doubled
};

// Classifies one line as read from the file, its line end included. A line is well formed when
// it ends in CR LF, holds at most kRegistryScriptLineLimit bytes and no NUL byte; any other line
// that begins with "[" gives kNoKey, the rest kSkipped. Of a well formed line the CR LF is
// dropped, then:
// - "[" root "\" path "]": kKey when the root is one of the five (exact case) and the path is
//   not empty; kNoKey otherwise (no backslash, unknown root, empty path, no closing "]").
// - a double quote, a name without double quotes, a double quote, "=", a double quote, the data
//   and a closing double quote as the line's last character: kValue.
// - anything else (a header line, dword: or hex: values, "@=" default values): kSkipped.
RegistryScriptLine ParseRegistryScriptLine(const BoundString& line);

// The levels of a key path, split at each backslash that is a character of its own; empty
// levels (doubled or outer backslashes) are kept.
std::vector<BoundString> RegistryKeyLevels(const BoundString& keyPath);

// Reads the next line into `line`, its LF included; false at the end of the file. A last line
// without LF is not read. A line longer than the limit is cut after kRegistryScriptLineLimit + 1
// bytes (enough to tell that it is too long); reading goes on after its LF.
bool ReadRegistryScriptLine(std::FILE* file, BoundString& line);

// Where a script is applied.
class RegistryScriptTarget {
public:
    // Opens the key, creating missing levels, and makes it the current key in place of the
    // previous one. False when it could not be opened or created: there is then no current key.
    virtual bool OpenKey(RegistryRoot root, const BoundString& keyPath) = 0;
    // Closes the current key, if any.
    virtual void CloseKey() = 0;
    // Writes a string value into the current key; a failure is the target's to ignore.
    virtual void SetString(const BoundString& name, const BoundString& data) = 0;

protected:
    ~RegistryScriptTarget() = default;
};

// Applies the script in `file` line by line: each key line opens its key, a line that names no
// usable key closes the current one, and each value line writes into the current key; value
// lines without a current key (before the first key line, or after one that opened nothing) are
// skipped. Closes the current key at the end.
void RunRegistryScript(std::FILE* file, RegistryScriptTarget& target);

}  // namespace tarv
