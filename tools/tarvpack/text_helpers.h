// Small texts that the packer's messages and checks share: a path as shown to the author, a text
// in quotes, and ASCII letter case (the description's keywords and the setup's file-list letters
// are ASCII, whatever the code page).
#pragma once

#include <filesystem>
#include <string>

namespace tarvpack {

// A path in messages and listings: UTF-8, as the author typed it.
std::string Shown(const std::filesystem::path& path);
std::string Quoted(const std::string& text);
// Only A-Z and a-z change: other bytes (a double-byte character's among them) stay.
std::string AsciiLower(std::string text);
std::string AsciiUpper(std::string text);
// An http:// or https:// address (the scheme in any case) with something after it, at most 2048
// bytes, without blanks or control characters: what winget takes, and the only kind of address
// the list of installed programs may open when a user clicks it.
bool IsWebUrl(const std::string& url);

}  // namespace tarvpack
