// BoundStringList: an ordered list of texts, read from and written to CR LF text files.
#pragma once

#include <cstddef>
#include <vector>

#include "text/bound_string.h"

namespace tarv {

class BoundStringList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    // An index outside 0..Count()-1 is a programming error: throws std::out_of_range.
    const BoundString& At(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    BoundString& At(int index) { return items_.at(static_cast<std::size_t>(index)); }
    void Add(BoundString text) { items_.push_back(std::move(text)); }
    void Clear() { items_.clear(); }
    BoundString Join() const;

    // Replaces the contents by the lines of the text (split at CR LF). A last piece without
    // CR LF is kept when it is not empty; an empty line between two CR LF is an empty entry.
    void SetFromText(const BoundString& text);

    // Reads a whole file in pieces of 2048 bytes (a NUL byte ends its piece's text) and splits it
    // into lines. A missing or unreadable file gives an empty list; returns false then.
    bool ReadFile(const char* path);
    // Writes every entry followed by CR LF. Returns false when the file cannot be created or a
    // write fails; the caller decides whether that matters.
    bool WriteFile(const char* path) const;

    std::vector<BoundString>::const_iterator begin() const { return items_.begin(); }
    std::vector<BoundString>::const_iterator end() const { return items_.end(); }

private:
    std::vector<BoundString> items_;
};

// Reads a file as the project and language readers do: pieces of 2048 bytes, each appended as a
// NUL-ended text. Empty text for a missing file. `ok` (if given) tells whether it could be opened.
BoundString ReadTextFile(const char* path, bool* ok = nullptr);

// Splits a text into lines at each CR LF (same rules as BoundStringList::SetFromText).
BoundStringList SplitLines(const BoundString& text);

}  // namespace tarv
