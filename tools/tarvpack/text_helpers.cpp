#include "text_helpers.h"

#include <algorithm>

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

bool IsWebUrl(const std::string& url) {
    const std::size_t colon = url.find("://");
    const std::string scheme = AsciiLower(url.substr(0, std::min<std::size_t>(colon, 8)));
    if ((scheme != "http" && scheme != "https") || url.size() <= colon + 3 || url.size() > 2048) return false;
    for (const char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

}  // namespace tarvpack
