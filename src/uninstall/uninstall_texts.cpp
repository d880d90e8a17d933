#include "uninstall/uninstall_texts.h"

namespace tarv {
namespace {

struct TextEntry {
    const char* key;
    // Fragments carry their own joining spaces: "Viewer 2.0" + " Uninstall" gives "Viewer 2.0
    // Uninstall".
    const char* english;
};

// In the order of UninstallText. The English texts are those of the shipped language file.
const TextEntry kTexts[] = {
    {"UnInstallTitle", " Uninstall"},
    {"UnInstallConfirmDesc1", "Do you want to completely remove "},
    {"UnInstallConfirmDesc2", " and all of its components?"},
    {"UnInstallProcessDesc", "Please wait while the program is removed from your computer."},
    {"UnInstallCancelDesc",
     "Do you want to stop removing the program? Parts of it may stay on your computer."},
    {"RemoveFileDesc", "Removing files..."},
    {"RemoveFolderDesc", "Removing folders..."},
    {"RemoveShortcutDesc", "Removing shortcuts..."},
    {"RemoveFontDesc", "Removing fonts..."},
    {"UnRegisterComDesc", "Unregistering components..."},
    {"RemoveRegistryDesc", "Removing registry entries..."},
    {"RemoveSharedFileDesc1", "The file \""},
    {"RemoveSharedFileDesc2", "\" may be used by other programs. Do you want to remove it?"},
    {"RemoveFileErrorDesc", "Some items could not be removed. You can delete them yourself."},
    {"UnInstallComplete", " has been removed from your computer."},
    {"UnInstallFailed", "The program could not be removed completely."},
    {"UnInstallLogErrorDesc",
     "The uninstall information of this program is missing or damaged, so it cannot be removed "
     "automatically."},
    {"UnInstallRemoveEntryDesc", "Do you want to remove its entry from the list of installed programs?"},
    {"UnInstallRestartDesc",
     "Some files are in use and will be removed when Windows restarts. Do you want to restart now?"},
    {"CancelButtonDesc", "Cancel"},
    {"UnInstallLinkFoundDesc",
     "A folder on the way to its files has been replaced by a link, which may lead to files that are "
     "not the program's, so nothing more was removed. Once the folder is back in its place, remove "
     "the program again."},
};
// Checks the count, not the order: two swapped entries still compile and give each text the
// other's key and wording.
static_assert(sizeof kTexts / sizeof kTexts[0] == static_cast<int>(UninstallText::kCount),
              "one entry per text");

// kCount is no text: as an index it lies one past the last entry.
const TextEntry& EntryOf(UninstallText text) { return kTexts[static_cast<int>(text)]; }

}  // namespace

const char* UninstallTextKey(UninstallText text) { return EntryOf(text).key; }
const char* UninstallTextEnglish(UninstallText text) { return EntryOf(text).english; }

bool UninstallTexts::Load(const BoundString& sectionFile) { return lines_.ReadFile(sectionFile.CStr()); }

BoundString UninstallTexts::Get(UninstallText text) const {
    // The "=" keeps a longer key that merely starts with this one from matching. "UnInstallTitle="
    // has 15 bytes, so its text is taken from position 16, counted from 1.
    const BoundString prefix = BoundString(UninstallTextKey(text)) + "=";
    for (const BoundString& line : lines_) {
        // A key never holds "=", so the line's key is this one when the line begins with it.
        if (line.Bytes().compare(0, prefix.Bytes().size(), prefix.Bytes()) == 0)
            return line.Mid(prefix.Length() + 1);
    }
    // Reached when no line has the key; a line with nothing after "=" still counts as found.
    return UninstallTextEnglish(text);
}

}  // namespace tarv
