// LanguageTable: the message table. It keeps the one section of the language file that suits the
// system locale and serves its Key=Text lines by message identifier; it can write that section
// out as a file of its own for the uninstaller.
#pragma once

#include "text/bound_string.h"
#include "text/bound_string_list.h"
#include "text/message_id.h"

// <windows.h> makes GetMessage a macro. Declare the member under its own name whatever was
// included before; GetMessageA/GetMessageW below serve callers that see the macro.
#pragma push_macro("GetMessage")
#undef GetMessage

namespace tarv {

// The language code of a Windows locale identifier: hexadecimal without leading zeros, letters
// upper-cased (0x0409 gives "409", 0x0C04 gives "C04"). Sort bits stay as further leading digits.
BoundString LanguageCodeOfLocale(unsigned lcid);

class LanguageTable {
public:
    // `systemLcid` is the system's default locale (GetSystemDefaultLCID on Windows).
    explicit LanguageTable(unsigned systemLcid);

    // Reads the file and keeps the lines of the first section whose header lists the system
    // language code. Without one (a missing or empty file included), keeps the lines from the
    // file's second line to the next header and takes "409" as the language code. Replaces
    // whatever an earlier call kept. Failures are silent: the table is then empty.
    void LoadLanguageFile(const BoundString& path);
    // The same from the file's text as ReadTextFile gives it (which is what LoadLanguageFile does).
    void LoadLanguageText(const BoundString& text);

    // The text after the first "=" of the first kept line whose key is the identifier's key
    // name (case matters); empty when there is no such line.
    BoundString GetMessage(MessageId id) const;
    BoundString GetMessageA(MessageId id) const { return GetMessage(id); }
    BoundString GetMessageW(MessageId id) const { return GetMessage(id); }

    // Replaces that first line by key name + "=" + text; adds nothing when the key is not kept.
    void SetMessage(MessageId id, const BoundString& text);

    // The index of that first line among the kept lines, or -1. An identifier that names no key
    // finds nothing.
    int FindMessageLine(MessageId id) const;

    // The code of the section in use: the system language code or "409"; empty before loading.
    const BoundString& GetLanguageCode() const { return languageCode_; }
    // The code of the locale given at construction, which a section header must list.
    const BoundString& SystemLanguageCode() const { return systemCode_; }

    // Writes the kept lines, each followed by CR LF, without a header. When the file cannot be
    // created nothing is written; the setup ignores the result, tests read it.
    bool SaveLanguageSection(const BoundString& path) const;

    // The kept lines, in file order, as SetMessage left them.
    const BoundStringList& SectionLines() const { return lines_; }

private:
    BoundString systemCode_;
    BoundString languageCode_;
    BoundStringList lines_;
};

}  // namespace tarv

#pragma pop_macro("GetMessage")
