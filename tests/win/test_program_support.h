// What the Windows tests need from their own program: the folder it runs from (helper programs
// are built beside it) and a language file whose texts are "M<number>", so that a test can tell
// which message the product showed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "text/message_id.h"

namespace tarv::test {

inline std::string FolderOfThisProgram() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string text(path, n);
    return text.substr(0, text.rfind('\\'));
}

// The text the language file gives the message.
inline std::string Message(MessageId id) { return "M" + std::to_string(static_cast<unsigned>(id)); }

// A language file with these messages only; the others keep the product's own texts.
inline std::string LanguageFile(const std::vector<MessageId>& ids) {
    std::string text = "[Language=409]\r\n";
    for (MessageId id : ids) {
        const char* key = MessageKeyName(id);
        if (key != nullptr && *key != '\0') text += std::string(key) + "=" + Message(id) + "\r\n";
    }
    return text;
}

// A language file with every message.
inline std::string LanguageFile() {
    std::vector<MessageId> ids;
    for (int id = 0; id < static_cast<int>(MessageId::kNoMessageKey); ++id)
        ids.push_back(static_cast<MessageId>(id));
    return LanguageFile(ids);
}

}  // namespace tarv::test
