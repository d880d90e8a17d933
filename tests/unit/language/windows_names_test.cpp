// Callers of LanguageTable::GetMessage that also include <windows.h>, where GetMessage is a macro.
#ifdef _WIN32
#include <windows.h>
#else
// The same macro as <windows.h> defines, so that the native build checks this too.
#define GetMessage GetMessageA
#endif

#include "text/language_table.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

#ifndef GetMessage
#error "the header must leave the GetMessage macro as it found it"
#endif

namespace tarv {
namespace {

TEST(LanguageTableWindowsNamesTest, GetMessageWorksWhereItIsAMacro) {
    test::TempDir dir;
    const std::string path = dir.File("language.ini");
    test::WriteBytes(path, "[Language=409]\r\nInstallDesc=Setup\r\n");
    LanguageTable table(0x0409);
    table.LoadLanguageFile(path);
    EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), "Setup");
}

}  // namespace
}  // namespace tarv
