#include "text_helpers.h"

namespace tarvpack {

std::string Shown(const std::filesystem::path& path) { return path.u8string(); }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace tarvpack
