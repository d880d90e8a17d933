// The restart's list of moves (PendingFileRenameOperations under the Session Manager key), as the
// tests of files in use read it.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace tarv {
namespace test {

// Pairs of paths in the system code page, as stored ("\??\C:\..."): what moves, and where to
// (empty for a removal), without the "!" of a move that replaces.
inline std::vector<std::pair<std::string, std::string>> PendingMoves() {
    std::vector<std::pair<std::string, std::string>> moves;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return moves;
    DWORD size = 0;
    std::wstring list;
    if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        list.assign(size / sizeof(wchar_t) + 1, L'\0');
        RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(&list[0]),
                         &size);
        list.resize(size / sizeof(wchar_t));
    }
    RegCloseKey(key);
    std::vector<std::string> texts;
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find(L'\0', at);
        if (end == std::wstring::npos) end = list.size();
        std::wstring text = list.substr(at, end - at);
        if (!text.empty() && text[0] == L'!') text.erase(0, 1);
        char ansi[2 * MAX_PATH] = {};
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr);
        texts.push_back(ansi);
        at = end + 1;
    }
    while (!texts.empty() && texts.back().empty()) texts.pop_back();  // the list's closing empty text
    for (std::size_t i = 0; i < texts.size(); i += 2)
        moves.emplace_back(texts[i], i + 1 < texts.size() ? texts[i + 1] : std::string());
    return moves;
}

}  // namespace test
}  // namespace tarv
