// The install journal's records: what an installation is about to change, written before each
// change, so that the installation can be undone from any point (after a cancel, a failure, or a
// crash found by the next run). One record is one line: its kind letter, its fields and a
// checksum, separated by tabs. Field bytes below 0x20 and "%" are written as "%XX", so that a
// field never holds a tab or a line end. A line cut short by a crash fails its checksum; reading
// stops there (the change it announced was never begun).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/bound_string.h"

namespace tarv {

enum class RecordKind : char {
    // The journal's first line: format "1", product name, product version, title.
    kHeader = 'H',
    // Where this installation goes: the install folder and the uninstall log it writes there
    // (written again when the folder changes; the last one counts).
    kInstallFolder = 'I',
    // The installation of the same product that this one replaces: name, version, title, its
    // folder, its uninstall log, the log's copy in the journal folder (empty when there is no
    // log), the log's digest as registered, its program group, its uninstall shortcut, its entry
    // in the list of installed programs. Then one kEarlierComponent per component it registered.
    kEarlier = 'E',
    kEarlierComponent = 'e',  // path, digest
    kFolder = 'D',            // a folder about to be created: path
    kNewFile = 'N',           // a file about to be written where none was: path, temp name
    kReplacedFile = 'F',      // a file about to be replaced: path, temp name (or empty), backup
    kDeletedFile = 'X',       // a file about to be deleted (kept as its backup): path, backup
    kPendingFile = 'P',       // a file in use, replaced at the next restart: path, the new file's
                              // source then (in the staging folder, or the temp name), temp name,
                              // staging folder (the last two empty in older journals)
    kKey = 'K',               // a registry key about to be created: root, key path
    kValue = 'V',             // a registry value about to change: root, key path, name, old state
    kKeyExisted = 'Y',        // a registry key about to be deleted: root, key path
    kFont = 'T',              // a font about to be added to the running system: path
    kComponent = 'C',         // a component about to be registered: path, digest, "1" if it was there
    kProgram = 'R',           // a program about to run (what it does cannot be undone): path
    // Everything is in place: from here the installation is finished, not undone.
    kCommitted = 'M',
};

struct JournalRecord {
    RecordKind kind = RecordKind::kHeader;
    std::vector<BoundString> fields;

    // The field at `index`, or an empty text.
    BoundString Field(std::size_t index) const {
        return index < fields.size() ? fields[index] : BoundString();
    }
};

// The line of a record, with its checksum and CR LF.
std::string EncodeJournalRecord(const JournalRecord& record);

// The records of a journal file's bytes, up to the first line that is not whole (cut short, its
// checksum wrong, an unknown kind); `whole` tells whether every byte was read.
std::vector<JournalRecord> DecodeJournal(const std::string& bytes, bool* whole = nullptr);

// A registry value's state as a record keeps it: "-" for a value that was not there, else its
// type in decimal, ":" and its data in hexadecimal.
std::string EncodeValueState(bool present, uint32_t type, const std::string& data);
// False when the text is not a state; `present` false for "-".
bool DecodeValueState(const BoundString& text, bool* present, uint32_t* type, std::string* data);

}  // namespace tarv
