// The texts that say a setup file is damaged, and that its check is running. They are built in:
// the language file lies in the setup file that may be the damaged part. English, Simplified
// Chinese (GB2312) and Traditional Chinese (Big5), in the system's code page so that the system's
// ANSI functions show them.
#pragma once

#include "text/bound_string.h"

namespace tarv {

enum class DamagedText {
    kCaption,           // the message box's caption
    kChecking,          // a format: the percent checked so far (%d)
    kSetupFileDamaged,  // before the setup file's path
    kVolumeDamaged,     // before a volume file's path
    kNothingChanged,    // the damage was found before anything was installed
    kStoppedAfter,      // a format: files installed so far (%d), before the install folder
    kGetNewCopy,        // what the user can do
};

// The text for the system code page `codePage`: GB2312 for 936, Big5 for 950, English otherwise.
const char* DamagedTextOf(unsigned codePage, DamagedText text);

// The whole message: which file is damaged (`volume`: one of the volume files), then, when
// `filesInstalled` is negative, that nothing was changed, else how many files were installed into
// `installFolder` before the installation stopped; then that a new copy is needed.
BoundString DamagedSetupMessage(unsigned codePage, const BoundString& file, bool volume, int filesInstalled,
                                const BoundString& installFolder);

}  // namespace tarv
