// Message identifiers: the fixed numbers by which every screen asks the language table for its
// texts, the key name of the language file behind each, and the "|Key|" placeholders that the
// install project's fields carry.
#pragma once

#include "text/bound_string.h"

namespace tarv {

// Scoped so that names such as kProjectName cannot clash with the project model's codes. The
// underlying number is what the language file's key table is indexed by; 35 and every number
// from 65 on name no key.
enum class MessageId : unsigned {
    kInstallDesc = 0,
    kLoadingInstallFiles = 1,  // loading dialog
    // File errors and cancelling (2 and 5 are kept for the file but shown by no screen).
    kReadFileErrorDesc = 2,
    kWriteFileErrorDesc = 3,
    kErrorExitInstallDesc = 4,
    kCancelInstall = 5,
    // Volume prompt.
    kSureDesc = 6,
    kInsertMediaDesc = 7,
    kInsertMediaDesc0 = 8,
    kInsertMediaDesc1 = 9,
    kInsertMediaDesc2 = 10,
    kInsertMediaDesc3 = 11,
    kInsertMediaBrowseDesc = 12,
    // Wizard frame.
    kBackButtonDesc = 13,
    kNextButtonDesc = 14,
    kCancelButtonDesc = 15,
    kCompleteButtonDesc = 16,
    kExitInstallTitle = 17,
    kExitInstallMessage = 18,
    kProjectName = 19,  // replaced at start-up by the product's name and version
    // Welcome page.
    kWelcomeWndDesc1 = 20,
    kWelcomeWndDesc2 = 21,
    kWelcomeWndDesc3 = 22,
    kWelcomeWndDesc4 = 23,
    // Licence and readme pages.
    kReadSoftDocSubject = 24,
    kReadSoftDocDesc = 25,
    kReadSoftDocDesc2 = 26,
    kReadSoftDocAcceptDesc = 27,
    kReadSoftDocRejectDesc = 28,
    kShowReadmeSubject = 29,
    kShowReadmeDesc = 30,
    // User information page.
    kRegisterInfoSubject = 31,
    kRegisterInfoDesc = 32,
    kRegisterInfoCompanyDesc = 33,
    kRegisterInfoUserDesc = 34,
    // 35 names no key.
    // Program folder page.
    kProgramFolderSubject = 36,
    kProgramFolderDesc = 37,
    kProgramFolderDesc2 = 38,
    kProgramFolderDesc3 = 39,
    kProgramFolderDesc4 = 40,
    // Install path page (46 and 47 are the SoftSize keys, 48 the third FreeSpace key).
    kChangePathSubject = 41,
    kChangePathDesc = 42,
    kChangePathDesc2 = 43,
    kChangePathFreeSpaceDesc1 = 44,
    kChangePathFreeSpaceDesc2 = 45,
    kChangePathSoftSizeDesc1 = 46,
    kChangePathSoftSizeDesc2 = 47,
    kChangePathFreeSpaceDesc3 = 48,
    // Progress page and the install statuses shown on it.
    kInstallProcessSubject = 49,
    kInstallProcessDesc = 50,
    kInstallProcessDesc2 = 51,
    kCreateFolderDesc = 52,
    kCopyFileDesc = 53,
    kCreateFileLinkDesc = 54,
    kInstallFontDesc = 55,
    kRegisterComDesc = 56,
    kOperationRegistryDesc = 57,
    kClearFileDesc = 58,
    // Finish page.
    kShowFinishSubject = 59,
    kShowFinishDesc = 60,
    kShowFinishDesc1 = 61,
    // Message boxes, the frame's completion text, the uninstall shortcut.
    kMessageDesc = 62,
    kInstallComplete = 63,
    kUnInstallDesc = 64,

    // What MessageIdOfPlaceholder answers when a text is no key's placeholder.
    kNoMessageKey = 66,
};

// Identifiers 0 .. kMessageIdCount - 1 make up the key table (35 among them names no key).
inline constexpr unsigned kMessageIdCount = 65;

// The key name of the language file for the identifier; "" for a number that names no key.
// Never null.
const char* MessageKeyName(MessageId id);

// "|" + key name + "|"; "||" for a number that names no key.
BoundString MessagePlaceholder(MessageId id);

// The identifier whose placeholder is the whole text, ignoring the case of a-z; kNoMessageKey
// when there is none ("||" included: it names no key).
MessageId MessageIdOfPlaceholder(const BoundString& text);

}  // namespace tarv
