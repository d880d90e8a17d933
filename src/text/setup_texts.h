// The setup program's texts about its command line: the help that /? shows, the answers to a
// wrong option or folder, and the notice that the product's setup is running already. They come
// from the language section in use (CmdLine... keys); a key that the section lacks, or every key
// when no language file could be read, gives the built-in English text.
#pragma once

#include "text/bound_string.h"
#include "text/bound_string_list.h"

namespace tarv {

enum class SetupText : int {
    kUsage,      // the help's first line
    kSilent,     // /S
    kFolder,     // /D=folder
    kLog,        // /LOG[=file]
    kHelp,       // /?
    kDowngrade,  // /ALLOWDOWNGRADE
    kExitCodes,  // the help's last paragraph
    kBadOption,  // then the option as written
    kBadFolder,  // then the /D= folder as written
    kAlreadyRunning,
    kCount,
};

const char* SetupTextKey(SetupText text);
const char* SetupTextEnglish(SetupText text);

// The first Key=Text line of `lines` for the text's key (case matters), else English. Points into
// `lines` or at the built-in text: valid while `lines` is unchanged.
const char* SetupTextOf(const BoundStringList& lines, SetupText text);

// The help: the usage line, `programName` with the options, one line per option with its
// description after a tab, and the exit codes, lines joined with CR LF.
BoundString SetupHelpText(const BoundStringList& lines, const BoundString& programName);

}  // namespace tarv
