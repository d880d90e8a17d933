// A small YAML emitter for the manifests the packer writes: maps, lists, texts and whole numbers
// in block style. Every text is double-quoted, so that no reader takes "yes", "1.10" or "null" for
// anything but a text; numbers are written plain. The Windows kit has no YAML library, and the
// packer must write the same bytes in both builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvpack {

class YamlNode {
public:
    enum class Kind { kText, kNumber, kMap, kList };

    static YamlNode Text(std::string text);
    static YamlNode Number(int64_t value);
    static YamlNode Map();
    static YamlNode List();

    // A map's entry, kept in the order added; returns the map.
    YamlNode& Add(const std::string& key, YamlNode value);
    // A list's item; returns the list.
    YamlNode& Add(YamlNode item);

    Kind GetKind() const { return kind_; }

private:
    friend class YamlEmitter;
    explicit YamlNode(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::string text_;
    int64_t number_ = 0;
    std::vector<std::string> keys_;  // a map's keys, one per item
    std::vector<YamlNode> items_;    // a map's values or a list's items
};

// `text` (UTF-8) as a double-quoted YAML scalar: backslash, double quote and the characters that
// YAML does not allow as they are (control characters, NEL, the line and paragraph separators,
// the byte order mark, U+FFFE and U+FFFF) escaped; other characters pass as they are. A byte that
// is not part of valid UTF-8 is written as U+FFFD.
std::string YamlQuoted(const std::string& text);

// True when `text` is valid UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(const std::string& text);
// The characters of a UTF-8 text, as length limits count them.
std::size_t Utf8Length(const std::string& text);

// One document: each of `comments` as a "# " line, then `root` (a map) in block style, lines
// ended by LF.
std::string YamlDocument(const std::vector<std::string>& comments, const YamlNode& root);

}  // namespace tarvpack
