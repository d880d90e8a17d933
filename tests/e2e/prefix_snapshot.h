// PrefixSnapshot: what an installation can change in the Wine prefix that the calling program runs
// in (every folder and file on drive C:, every registry key and value under HKLM, HKCU and
// HKU\.DEFAULT), taken from inside the prefix, and the difference between two snapshots as
// readable lines. The uninstaller's round trip compares the prefix before an install with the
// prefix after the uninstall: anything in the difference was left behind (or removed) by them.
//
// Names are recorded as UTF-8, read through the wide functions, so that names outside the system
// code page come out right. The registry is read in its native view (KEY_WOW64_64KEY): on a 64-bit
// system that view holds the 32-bit one as Software\Wow6432Node, so both are seen, each once, and
// what a 32-bit program writes to HKLM\Software\X shows as HKLM\Software\Wow6432Node\X.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tarv::test {

enum class EntryKind { kFolder, kFile, kKey, kValue };

// One thing in a snapshot: a folder or file (path "C:\..."), a registry key (path "HKLM\...",
// "HKCU\...", "HKU\.DEFAULT\...") or a value of a key (the key's path and the value's name; an
// empty name is the key's default value). All texts UTF-8.
struct EntryId {
    std::string path;
    EntryKind kind = EntryKind::kFile;
    std::string value_name;

    // "file C:\x", "key HKCU\Software\X", "value HKCU\Software\X\Name" ("...\X\(default)").
    std::string Text() const;
    bool operator<(const EntryId& other) const {
        return std::tie(path, kind, value_name) < std::tie(other.path, other.kind, other.value_name);
    }
    bool operator==(const EntryId& other) const {
        return path == other.path && kind == other.kind && value_name == other.value_name;
    }
};

// Where a snapshot looks: folders ("C:\", "C:\Program Files\X") and registry keys ("HKLM",
// "HKCU\Software\X", "HKU\.DEFAULT"), each with everything below it; a root that does not
// exist (or a folder root that is a file) contributes nothing. UTF-8 paths.
struct SnapshotScope {
    std::vector<std::string> folders;
    std::vector<std::string> keys;
    // Off only to see what the exclusions (SnapshotExclusions) hide.
    bool apply_exclusions = true;

    // Drive C: and the keys HKLM, HKCU and HKU\.DEFAULT.
    static SnapshotScope WholePrefix();
};

// A part of the prefix that changes by itself when programs run in it, whatever an installer
// does: snapshots leave it out, with everything below it. Listed here for failure messages and
// reports; prefix_snapshot.cpp has the table.
struct Exclusion {
    std::string path;  // "C:\..." or "HKCU\...", as in EntryId
    std::string reason;
};
const std::vector<Exclusion>& SnapshotExclusions();

class PrefixSnapshot {
public:
    // Walks the scope now. A folder or key that cannot be read is recorded with its error as its
    // state, so that a change of that shows too.
    static PrefixSnapshot Take(const SnapshotScope& scope = SnapshotScope::WholePrefix());

    // Each entry's state: a file's size, last-write time and attributes; a folder's attributes;
    // nothing for a key (its values are entries of their own); a value's type and data.
    const std::map<EntryId, std::string>& Entries() const { return entries_; }
    std::optional<std::string> Find(EntryKind kind, const std::string& path,
                                    const std::string& value_name = std::string()) const;
    std::size_t Count(EntryKind kind) const;
    // Scope roots that name no folder path ("C:\...") or registry root (HKLM, HKCU, HKU), each
    // with what is wrong. A difference starts with them, so that a misspelt scope cannot pass
    // for an unchanged prefix.
    const std::map<EntryId, std::string>& Problems() const { return problems_; }

private:
    std::map<EntryId, std::string> entries_;
    std::map<EntryId, std::string> problems_;
    friend class SnapshotWalker;
};

// One line of a difference: an entry added ('+'), removed ('-') or changed ('~'), or a scope root
// of either snapshot that could not be used ('!', with the problem as `after`).
struct SnapshotChange {
    char sign = '~';
    EntryId id;
    std::string before;  // empty for '+'
    std::string after;   // empty for '-'

    // "+ file C:\x", "- key HKLM\...", "~ value HKCU\...\Name: REG_SZ "a" -> REG_SZ "b"",
    // "! key HKCR: ...". A long state is cut to the piece where it changed, so that a failure
    // message stays readable.
    std::string Line() const;
};

class SnapshotDifference {
public:
    const std::vector<SnapshotChange>& Changes() const { return changes_; }
    bool Empty() const { return changes_.empty(); }
    // Every change's line, one a line, in path order.
    std::string Text() const;

    // The changes that none of the patterns matches: for the documented leftovers of a round trip.
    // A pattern is matched against a change's line without its states ("+ file C:\x"), ignoring
    // the case of letters, and '*' in it stands for any run of characters, backslashes included:
    // "+ folder C:\Program Files\Sample", "* * HKCU\Software\Sample\*".
    SnapshotDifference Without(const std::vector<std::string>& patterns) const;

private:
    std::vector<SnapshotChange> changes_;
    friend SnapshotDifference Compare(const PrefixSnapshot& before, const PrefixSnapshot& after);
};

// What changed from `before` to `after`.
SnapshotDifference Compare(const PrefixSnapshot& before, const PrefixSnapshot& after);

}  // namespace tarv::test
