#include "yaml_writer.h"

#include <utility>

namespace tarvpack {

YamlNode YamlNode::Text(std::string text) {
    YamlNode node(Kind::kText);
    node.text_ = std::move(text);
    return node;
}

YamlNode YamlNode::Number(int64_t value) {
    YamlNode node(Kind::kNumber);
    node.number_ = value;
    return node;
}

YamlNode YamlNode::Map() { return YamlNode(Kind::kMap); }
YamlNode YamlNode::List() { return YamlNode(Kind::kList); }

YamlNode& YamlNode::Add(const std::string& key, YamlNode value) {
    keys_.push_back(key);
    items_.push_back(std::move(value));
    return *this;
}

YamlNode& YamlNode::Add(YamlNode item) {
    items_.push_back(std::move(item));
    return *this;
}

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// The code point that starts at `i` (advanced past it); kReplacement, one byte on, for a byte
// that starts no valid sequence (overlong forms and surrogates included).
uint32_t NextCodePoint(const std::string& text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return kReplacement;
    }
    uint32_t cp = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += length;
    return cp;
}

void AppendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Outside YAML's printable set, or read as a line break inside a quoted scalar (which would fold it).
bool NeedsEscape(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF ||
           cp == 0xFFFE || cp == 0xFFFF;
}

void AppendEscape(uint32_t cp, std::string& out) {
    static const char kHex[] = "0123456789ABCDEF";
    const int digits = cp < 0x100 ? 2 : 4;
    out += digits == 2 ? "\\x" : "\\u";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
}

// Keys the manifests use are plain words; anything else is quoted like a value.
std::string Key(const std::string& key) {
    bool plain = !key.empty() && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= 'a' && key[0] <= 'z'));
    for (char c : key)
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    return plain ? key : YamlQuoted(key);
}

}  // namespace

bool IsValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        // U+FFFD written as it is counts as valid; only one that stands for a bad byte does not.
        if (NextCodePoint(text, i) == kReplacement && i == at + 1) return false;
    }
    return true;
}

std::size_t Utf8Length(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) NextCodePoint(text, i);
    return count;
}

std::string YamlQuoted(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const uint32_t cp = NextCodePoint(text, i);
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (NeedsEscape(cp)) {
            AppendEscape(cp, out);
        } else {
            AppendUtf8(cp, out);
        }
    }
    return out + "\"";
}

class YamlEmitter {
public:
    static bool IsInline(const YamlNode& node) {
        return node.kind_ == YamlNode::Kind::kText || node.kind_ == YamlNode::Kind::kNumber ||
               node.items_.empty();
    }

    static std::string Inline(const YamlNode& node) {
        switch (node.kind_) {
        case YamlNode::Kind::kText:
            return YamlQuoted(node.text_);
        case YamlNode::Kind::kNumber:
            return std::to_string(node.number_);
        case YamlNode::Kind::kMap:
            return "{}";
        case YamlNode::Kind::kList:
            break;
        }
        return "[]";
    }

    // A map or list with items: its first line begins with `first`, the others with `rest`. A
    // list under a key sits at the key's indentation, as winget's own manifests have it.
    static void Block(const YamlNode& node, const std::string& first, const std::string& rest,
                      std::string& out) {
        for (std::size_t i = 0; i < node.items_.size(); ++i) {
            const std::string& prefix = i == 0 ? first : rest;
            const YamlNode& item = node.items_[i];
            if (node.kind_ == YamlNode::Kind::kMap) {
                out += prefix + Key(node.keys_[i]) + ":";
                if (IsInline(item)) {
                    out += " " + Inline(item) + "\n";
                } else if (item.kind_ == YamlNode::Kind::kMap) {
                    out += "\n";
                    Block(item, rest + "  ", rest + "  ", out);
                } else {
                    out += "\n";
                    Block(item, rest, rest, out);
                }
            } else if (IsInline(item)) {
                out += prefix + "- " + Inline(item) + "\n";
            } else if (item.kind_ == YamlNode::Kind::kMap) {
                Block(item, prefix + "- ", rest + "  ", out);
            } else {
                out += prefix + "-\n";
                Block(item, rest + "  ", rest + "  ", out);
            }
        }
    }
};

std::string YamlDocument(const std::vector<std::string>& comments, const YamlNode& root) {
    std::string out;
    for (const std::string& c : comments) out += "# " + c + "\n";
    if (YamlEmitter::IsInline(root)) return out + YamlEmitter::Inline(root) + "\n";
    YamlEmitter::Block(root, "", "", out);
    return out;
}

}  // namespace tarvpack
