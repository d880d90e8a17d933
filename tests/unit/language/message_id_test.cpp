/*
 * Pins the link between a MessageId, its number and its key name, and the way a placeholder such
 * as |ProjectName| is made from an identifier and turned back into one. kKeys is the expected
 * side: the tests walk its rows, compare number and name, then build the placeholder and convert
 * it back as it is, in lower case and in upper case. kUnnamed supplies numbers that have no key;
 * their name is "" and their placeholder "||", which leads back only to kNoMessageKey.
 */
#include "text/message_id.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <iterator>
#include <string>

#include "message_id_print.h"
#include "text/code_page.h"

namespace tarv {
namespace {

// One expected link between an identifier, its value and its name in the language file.
struct KeyRow {
    MessageId id;
    // Repeats the value of id as a plain literal, so that an enumerator added or removed in the
    // middle, which would shift the later ones, fails here.
    unsigned number;
    const char* key;
};

// Written out from the key list independently of the source table, so that a misplaced or
// misspelt key shows up here.
const KeyRow kKeys[] = {
    {MessageId::kInstallDesc, 0, "InstallDesc"},
    {MessageId::kLoadingInstallFiles, 1, "LoadingInstallFiles"},
    {MessageId::kReadFileErrorDesc, 2, "ReadFileErrorDesc"},
    {MessageId::kWriteFileErrorDesc, 3, "WriteFileErrorDesc"},
    {MessageId::kErrorExitInstallDesc, 4, "ErrorExitInstallDesc"},
    {MessageId::kCancelInstall, 5, "CancelInstall"},
    {MessageId::kSureDesc, 6, "SureDesc"},
    {MessageId::kInsertMediaDesc, 7, "InsertMediaDesc"},
    {MessageId::kInsertMediaDesc0, 8, "InsertMediaDesc0"},
    {MessageId::kInsertMediaDesc1, 9, "InsertMediaDesc1"},
    {MessageId::kInsertMediaDesc2, 10, "InsertMediaDesc2"},
    {MessageId::kInsertMediaDesc3, 11, "InsertMediaDesc3"},
    {MessageId::kInsertMediaBrowseDesc, 12, "InsertMediaBrowseDesc"},
    {MessageId::kBackButtonDesc, 13, "BackButtonDesc"},
    {MessageId::kNextButtonDesc, 14, "NextButtonDesc"},
    {MessageId::kCancelButtonDesc, 15, "CancelButtonDesc"},
    {MessageId::kCompleteButtonDesc, 16, "CompleteButtonDesc"},
    {MessageId::kExitInstallTitle, 17, "ExitInstallTitle"},
    {MessageId::kExitInstallMessage, 18, "ExitInstallMessage"},
    {MessageId::kProjectName, 19, "ProjectName"},
    {MessageId::kWelcomeWndDesc1, 20, "WelcomeWndDesc1"},
    {MessageId::kWelcomeWndDesc2, 21, "WelcomeWndDesc2"},
    {MessageId::kWelcomeWndDesc3, 22, "WelcomeWndDesc3"},
    {MessageId::kWelcomeWndDesc4, 23, "WelcomeWndDesc4"},
    {MessageId::kReadSoftDocSubject, 24, "ReadSoftDocSubject"},
    {MessageId::kReadSoftDocDesc, 25, "ReadSoftDocDesc"},
    {MessageId::kReadSoftDocDesc2, 26, "ReadSoftDocDesc2"},
    {MessageId::kReadSoftDocAcceptDesc, 27, "ReadSoftDocAcceptDesc"},
    {MessageId::kReadSoftDocRejectDesc, 28, "ReadSoftDocRejectDesc"},
    {MessageId::kShowReadmeSubject, 29, "ShowReadmeSubject"},
    {MessageId::kShowReadmeDesc, 30, "ShowReadmeDesc"},
    {MessageId::kRegisterInfoSubject, 31, "RegisterInfoSubject"},
    {MessageId::kRegisterInfoDesc, 32, "RegisterInfoDesc"},
    {MessageId::kRegisterInfoCompanyDesc, 33, "RegisterInfoCompanyDesc"},
    {MessageId::kRegisterInfoUserDesc, 34, "RegisterInfoUserDesc"},
    {MessageId::kProgramFolderSubject, 36, "ProgramFolderSubject"},
    {MessageId::kProgramFolderDesc, 37, "ProgramFolderDesc"},
    {MessageId::kProgramFolderDesc2, 38, "ProgramFolderDesc2"},
    {MessageId::kProgramFolderDesc3, 39, "ProgramFolderDesc3"},
    {MessageId::kProgramFolderDesc4, 40, "ProgramFolderDesc4"},
    {MessageId::kChangePathSubject, 41, "ChangePathSubject"},
    {MessageId::kChangePathDesc, 42, "ChangePathDesc"},
    {MessageId::kChangePathDesc2, 43, "ChangePathDesc2"},
    {MessageId::kChangePathFreeSpaceDesc1, 44, "ChangePathFreeSpaceDesc1"},
    {MessageId::kChangePathFreeSpaceDesc2, 45, "ChangePathFreeSpaceDesc2"},
    // The identifiers leave the key names' order here.
    {MessageId::kChangePathSoftSizeDesc1, 46, "ChangePathSoftSizeDesc1"},
    {MessageId::kChangePathSoftSizeDesc2, 47, "ChangePathSoftSizeDesc2"},
    {MessageId::kChangePathFreeSpaceDesc3, 48, "ChangePathFreeSpaceDesc3"},
    {MessageId::kInstallProcessSubject, 49, "InstallProcessSubject"},
    {MessageId::kInstallProcessDesc, 50, "InstallProcessDesc"},
    {MessageId::kInstallProcessDesc2, 51, "InstallProcessDesc2"},
    {MessageId::kCreateFolderDesc, 52, "CreateFolderDesc"},
    {MessageId::kCopyFileDesc, 53, "CopyFileDesc"},
    {MessageId::kCreateFileLinkDesc, 54, "CreateFileLinkDesc"},
    {MessageId::kInstallFontDesc, 55, "InstallFontDesc"},
    {MessageId::kRegisterComDesc, 56, "RegisterComDesc"},
    {MessageId::kOperationRegistryDesc, 57, "OperationRegistryDesc"},
    {MessageId::kClearFileDesc, 58, "ClearFileDesc"},
    {MessageId::kShowFinishSubject, 59, "ShowFinishSubject"},
    {MessageId::kShowFinishDesc, 60, "ShowFinishDesc"},
    {MessageId::kShowFinishDesc1, 61, "ShowFinishDesc1"},
    {MessageId::kMessageDesc, 62, "MessageDesc"},
    {MessageId::kInstallComplete, 63, "InstallComplete"},
    {MessageId::kUnInstallDesc, 64, "UnInstallDesc"},
};

// Numbers that name no key: the hole in the table, the sentinel, and beyond.
const unsigned kUnnamed[] = {35, 65, 66, 67, 1000, UINT_MAX};

// Works byte by byte, which is enough for the ASCII key names it is given. The cast to unsigned
// char is needed because std::tolower is undefined for negative values other than EOF, and char
// may be signed.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Needs the same cast as Lower. The bars of a placeholder have no case and stay as they are.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(MessageKeyTest, EveryIdentifierHasItsNumberAndKey) {
    // Numbers run from 0 to 64 and 35 has no key, which leaves 64 rows. A row forgotten here would
    // otherwise go unnoticed, since the loops only visit the rows that exist.
    ASSERT_EQ(std::size(kKeys), 64u);
    for (const KeyRow& row : kKeys) {
        EXPECT_EQ(static_cast<unsigned>(row.id), row.number) << row.key;
        // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(MessageKeyName(row.id), row.key) << row.number;
    }
    // The sentinel lies above the count of 65, so a loop over the numbers below kMessageIdCount
    // never meets it.
    EXPECT_EQ(static_cast<unsigned>(MessageId::kNoMessageKey), 66u);
    EXPECT_EQ(kMessageIdCount, 65u);
}

// A number without a key is a valid argument, and that includes UINT_MAX: the lookup has to check
// its range and not only the neighbours of the table.
TEST(MessageKeyTest, NumbersWithoutKeyGiveEmptyNameAndBarePlaceholder) {
    for (unsigned n : kUnnamed) {
        const auto id = static_cast<MessageId>(n);
        // Stops the test on null, because callers may build a std::string straight from the
        // result, and that needs a real string even when it is empty.
        ASSERT_NE(MessageKeyName(id), nullptr) << n;
        EXPECT_STREQ(MessageKeyName(id), "") << n;
        EXPECT_EQ(MessagePlaceholder(id).Bytes(), "||") << n;
    }
}

TEST(MessagePlaceholderTest, WrapsKeyNameInBars) {
    // One expected value is written out in full; the loop below joins its own from bar, key and
    // bar.
    EXPECT_EQ(MessagePlaceholder(MessageId::kReadSoftDocSubject).Bytes(), "|ReadSoftDocSubject|");
    for (const KeyRow& row : kKeys)
        EXPECT_EQ(MessagePlaceholder(row.id).Bytes(), std::string("|") + row.key + "|");
}

// Converting back ignores letter case, so key names must differ in more than case. If two differed
// only there, their lower-case placeholders would be the same text and one of them would lead to
// the wrong identifier.
TEST(MessagePlaceholderTest, EveryPlaceholderLeadsBackToItsIdentifierInAnyCase) {
    for (const KeyRow& row : kKeys) {
        const std::string placeholder = MessagePlaceholder(row.id).Bytes();
        // The whole name has to be compared: InsertMediaDesc is also the beginning of
        // InsertMediaDesc0, and a match on the beginning alone could return the wrong one.
        EXPECT_EQ(MessageIdOfPlaceholder(placeholder), row.id) << placeholder;
        EXPECT_EQ(MessageIdOfPlaceholder(Lower(placeholder)), row.id) << placeholder;
        EXPECT_EQ(MessageIdOfPlaceholder(Upper(placeholder)), row.id) << placeholder;
    }
}

TEST(MessagePlaceholderTest, OnlyTheWholeTextCounts) {
    // Shows first that the name is found when it stands alone between its bars. The refusals below
    // are then due to the extra or missing characters and not to the name.
    EXPECT_EQ(MessageIdOfPlaceholder("|registerinfouserdesc|"), MessageId::kRegisterInfoUserDesc);
    // Text around the bars, a missing bar, a blank inside and several placeholders in a row are
    // all refused. "|Install|" is refused too, although several keys begin with that word.
    const char* const notPlaceholders[] = {
        "x|RegisterInfoUserDesc|",
        "|RegisterInfoUserDesc|x",
        " |RegisterInfoUserDesc|",
        "|RegisterInfoUserDesc| ",
        "|RegisterInfoUserDesc",
        "RegisterInfoUserDesc|",
        "RegisterInfoUserDesc",
        "| RegisterInfoUserDesc|",
        "|RegisterInfoUserDesc||",
        "|WelcomeWndDesc1||ProjectName||WelcomeWndDesc2|",
        "|Install|",
        "||",  // the placeholder of a number without a key names nothing
        "|",
        "",
    };
    for (const char* text : notPlaceholders)
        EXPECT_EQ(MessageIdOfPlaceholder(text), MessageId::kNoMessageKey) << '"' << text << '"';
}

// Case must also be ignored when the active code page is a double-byte one. The name has no lead
// byte, so its letters are single characters in these pages and have to fold as they do elsewhere.
TEST(MessagePlaceholderTest, IgnoresCaseUnderDoubleByteCodePages) {
    for (unsigned codePage : {932u, 936u, 950u}) {
        CodePageScope scope(codePage);
        EXPECT_EQ(MessageIdOfPlaceholder("|REGISTERINFOCOMPANYDESC|"), MessageId::kRegisterInfoCompanyDesc)
            << codePage;
    }
}

}  // namespace
}  // namespace tarv
