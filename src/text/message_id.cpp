/*
 * Maps message numbers to language file keys and to "|Key|" placeholders, and placeholders back to
 * numbers. The table's order is the mapping: an entry's position is its identifier, so inserting
 * or removing one in the middle shifts all later texts. MessageKeyName is the single reader of the
 * table; the two placeholder functions go through it. The table must have kMessageIdCount entries,
 * since a shorter list would leave null pointers at its end.
 */
#include "text/message_id.h"

#include <cstring>

namespace tarv {
namespace {

// Indexed by identifier. "" marks a number that names no key.
constexpr const char* kKeyNames[kMessageIdCount] = {
    "InstallDesc",               // 0
    "LoadingInstallFiles",       // 1
    "ReadFileErrorDesc",         // 2
    "WriteFileErrorDesc",        // 3
    "ErrorExitInstallDesc",      // 4
    "CancelInstall",             // 5
    "SureDesc",                  // 6
    "InsertMediaDesc",           // 7
    "InsertMediaDesc0",          // 8
    "InsertMediaDesc1",          // 9
    "InsertMediaDesc2",          // 10
    "InsertMediaDesc3",          // 11
    "InsertMediaBrowseDesc",     // 12
    "BackButtonDesc",            // 13
    "NextButtonDesc",            // 14
    "CancelButtonDesc",          // 15
    "CompleteButtonDesc",        // 16
    "ExitInstallTitle",          // 17
    "ExitInstallMessage",        // 18
    "ProjectName",               // 19
    "WelcomeWndDesc1",           // 20
    "WelcomeWndDesc2",           // 21
    "WelcomeWndDesc3",           // 22
    "WelcomeWndDesc4",           // 23
    "ReadSoftDocSubject",        // 24
    "ReadSoftDocDesc",           // 25
    "ReadSoftDocDesc2",          // 26
    "ReadSoftDocAcceptDesc",     // 27
    "ReadSoftDocRejectDesc",     // 28
    "ShowReadmeSubject",         // 29
    "ShowReadmeDesc",            // 30
    "RegisterInfoSubject",       // 31
    "RegisterInfoDesc",          // 32
    "RegisterInfoCompanyDesc",   // 33
    "RegisterInfoUserDesc",      // 34
    "",                          // 35
    "ProgramFolderSubject",      // 36
    "ProgramFolderDesc",         // 37
    "ProgramFolderDesc2",        // 38
    "ProgramFolderDesc3",        // 39
    "ProgramFolderDesc4",        // 40
    "ChangePathSubject",         // 41
    "ChangePathDesc",            // 42
    "ChangePathDesc2",           // 43
    "ChangePathFreeSpaceDesc1",  // 44
    "ChangePathFreeSpaceDesc2",  // 45
    "ChangePathSoftSizeDesc1",   // 46
    "ChangePathSoftSizeDesc2",   // 47
    "ChangePathFreeSpaceDesc3",  // 48
    "InstallProcessSubject",     // 49
    "InstallProcessDesc",        // 50
    "InstallProcessDesc2",       // 51
    "CreateFolderDesc",          // 52
    "CopyFileDesc",              // 53
    "CreateFileLinkDesc",        // 54
    "InstallFontDesc",           // 55
    "RegisterComDesc",           // 56
    "OperationRegistryDesc",     // 57
    "ClearFileDesc",             // 58
    "ShowFinishSubject",         // 59
    "ShowFinishDesc",            // 60
    "ShowFinishDesc1",           // 61
    "MessageDesc",               // 62
    "InstallComplete",           // 63
    "UnInstallDesc",             // 64
};

}  // namespace

const char* MessageKeyName(MessageId id) {
    const auto index = static_cast<unsigned>(id);
    // The bound check gives kNoMessageKey (66) and other numbers past the table the same "" as 35,
    // so LanguageTable finds no line for them.
    return index < kMessageIdCount ? kKeyNames[index] : "";
}

BoundString MessagePlaceholder(MessageId id) { return BoundString("|") + MessageKeyName(id) + "|"; }

// Compares upper-cased forms of the whole text, one identifier after the other, so "|suredesc|"
// gives 6 while "SureDesc" without its bars gives kNoMessageKey.
MessageId MessageIdOfPlaceholder(const BoundString& text) {
    const BoundString wanted = text.Upper();
    for (unsigned index = 0; index < kMessageIdCount; ++index) {
        const auto id = static_cast<MessageId>(index);
        // The length without the two bars is tested first, so placeholders are built only for keys
        // that could match: a text of 13 bytes is compared with 11-letter keys such as InstallDesc
        // and ProjectName.
        const std::size_t keyLength = std::strlen(MessageKeyName(id));
        // A number without a key has the placeholder "||", which names nothing.
        if (keyLength == 0 || static_cast<std::size_t>(wanted.Length()) != keyLength + 2) continue;
        // Both sides must be upper-cased, because the table's keys are in mixed case.
        if (MessagePlaceholder(id).Upper() == wanted) return id;
    }
    return MessageId::kNoMessageKey;
}

}  // namespace tarv
