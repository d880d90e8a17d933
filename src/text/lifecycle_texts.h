// The texts of an installation's life beyond the first one: the undoing of an installation, the
// question before a downgrade, and what the setup and the uninstaller say when they find an
// installation that a crash interrupted. They come from the language section in use (their keys
// below); a key that the section lacks, or every key when no language file could be read, gives
// the built-in text in the system's language: English, Simplified Chinese (GB2312) or
// Traditional Chinese (Big5), in the system's code page.
#pragma once

#include "text/bound_string.h"
#include "text/bound_string_list.h"

namespace tarv {

enum class LifecycleText : int {
    kUndoing,  // the progress page's status while the installation is undone
    kDowngrade,  // the question before a downgrade: %1 the installed title, %2 this setup's
    kRecoveredUndone,  // an interrupted installation found and undone: %1 its title
    kRecoveredFinished,  // an interrupted installation found after its commit and finished: %1 its title
    kCount,
};

const char* LifecycleTextKey(LifecycleText text);
// The built-in text for the code page: GB2312 for 936, Big5 for 950, English otherwise.
const char* LifecycleTextBuiltIn(unsigned codePage, LifecycleText text);

// The text of `lines` (Key=Text) for the key, else the built-in one; "%1" and "%2" in it are
// replaced by `first` and `second`.
BoundString LifecycleTextOf(const BoundStringList& lines, unsigned codePage, LifecycleText text,
                            const BoundString& first = BoundString(), const BoundString& second = BoundString());

}  // namespace tarv
