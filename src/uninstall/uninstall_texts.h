// UninstallTexts: the uninstaller's texts. The setup leaves the language section it used as
// "[System Directory]\TarvInstall\<code>.ini" (Key=Text lines in the system code page, no header);
// a text that the file lacks, or every text when there is no file, is the built-in English one.
#pragma once

#include "text/bound_string.h"
#include "text/bound_string_list.h"

namespace tarv {

enum class UninstallText : int {
    kTitle,     // P + this: the caption of every window
    kConfirm1,  // this + P + kConfirm2: the question before anything is removed
    kConfirm2,
    kProcess,         // above the progress bar
    kCancelQuestion,  // Cancel pressed while removing
    kRemoveFiles,     // status lines
    kRemoveFolders,
    kRemoveShortcuts,
    kRemoveFonts,
    kUnregisterComponents,
    kRemoveRegistry,
    kSharedFile1,  // this + path + kSharedFile2: a font that may be another program's
    kSharedFile2,
    kSomeItemsLeft,  // items that could be neither removed nor scheduled
    kComplete,       // P + this
    kFailed,
    kLogError,      // the uninstall log is missing or damaged
    kRemoveEntry,   // then: remove the entry from the list of installed programs?
    kRestart,       // files in use go at the restart: restart now?
    kCancelButton,  // the setup's own Cancel caption, kept in the same section
    kLinkFound,     // after kFailed: a link on the way to an item stopped the removal
    kCount,
};

// The key of a text in the language section ("UnInstallTitle", ...).
const char* UninstallTextKey(UninstallText text);
// The built-in English text.
const char* UninstallTextEnglish(UninstallText text);

class UninstallTexts {
public:
    // Reads the Key=Text lines of the section file; a missing or unreadable file keeps English.
    // Returns whether the file could be read.
    bool Load(const BoundString& sectionFile);
    // The first line's text for the key (case matters, as in the setup), else English.
    BoundString Get(UninstallText text) const;
    // The section's Key=Text lines as read (none: empty).
    const BoundStringList& Lines() const { return lines_; }

private:
    BoundStringList lines_;
};

}  // namespace tarv
