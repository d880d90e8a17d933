#include "text/setup_texts.h"

#include <cstring>

#include "text/event_log.h"

namespace tarv {
namespace {

struct TextEntry {
    const char* key;
    const char* english;
};

// In the order of SetupText. The English texts are those of the shipped language file.
const TextEntry kTexts[] = {
    {"CmdLineUsageDesc", "This setup program takes these options:"},
    {"CmdLineSilentDesc",
     "install without any window or question, with the choices the setup proposes; a silent "
     "installation accepts the licence agreement"},
    {"CmdLineFolderDesc", "install into this folder (last on the line, without quotes)"},
    {"CmdLineLogDesc", "write a log of the installation to the file, or to the temp folder"},
    {"CmdLineHelpDesc", "show this list"},
    {"CmdLineDowngradeDesc",
     "with /S: replace a newer installed version of the product (otherwise the setup ends with exit code 12)"},
    {"CmdLineExitCodesDesc",
     "Exit codes: 0 installed; 3010 installed, restart needed; 1 not a setup file; 2 temp files not "
     "written; 3 declined by the pre-install program; 4 cancelled; 5 installation failed; 6 another "
     "setup of this product is running; 7 setup file damaged; 8 wrong option; 12 a newer version is "
     "installed, nothing changed; 14 the disk is full."},
    {"CmdLineBadOptionDesc", "This option is not known or not written correctly:"},
    {"CmdLineBadFolderDesc", "The install folder given with /D= cannot be used:"},
    {"SetupRunningDesc", "The setup of this product is already running."},
};
// This catches a missing or extra entry, but not two entries in the wrong order, which would swap
// their texts.
static_assert(sizeof kTexts / sizeof kTexts[0] == static_cast<int>(SetupText::kCount), "one entry per text");

// kCount is one past the last entry and must not be passed.
const TextEntry& EntryOf(SetupText text) { return kTexts[static_cast<int>(text)]; }

}  // namespace

const char* SetupTextKey(SetupText text) { return EntryOf(text).key; }
const char* SetupTextEnglish(SetupText text) { return EntryOf(text).english; }

const char* SetupTextOf(const BoundStringList& lines, SetupText text) {
    const char* key = SetupTextKey(text);
    const std::size_t length = std::strlen(key);
    // The first match wins. CmdLineHelpDesc has 15 characters, so its "=" is at offset 15 and its
    // text starts at 16; an empty text there is returned as it is, not replaced by English.
    for (const BoundString& line : lines) {
        // A key never holds "=", so the line's key is this one when the line begins with it.
        if (std::strncmp(line.CStr(), key, length) == 0 && line.CStr()[length] == '=')
            return line.CStr() + length + 1;
    }
    return SetupTextEnglish(text);
}

BoundString SetupHelpText(const BoundStringList& lines, const BoundString& programName) {
    return FormatLogLine(
        "%s\r\n\r\n%s [/S] [/ALLOWDOWNGRADE] [/LOG[=file]] "
        "[/D=folder]\r\n\r\n/S\t%s\r\n/D=folder\t%s\r\n/LOG[=file]\t%s\r\n/ALLOWDOWNGRADE\t%s\r\n/?\t%s"
        "\r\n\r\n%s",
        SetupTextOf(lines, SetupText::kUsage), programName.CStr(), SetupTextOf(lines, SetupText::kSilent),
        SetupTextOf(lines, SetupText::kFolder), SetupTextOf(lines, SetupText::kLog),
        SetupTextOf(lines, SetupText::kDowngrade), SetupTextOf(lines, SetupText::kHelp),
        SetupTextOf(lines, SetupText::kExitCodes));
}

}  // namespace tarv
