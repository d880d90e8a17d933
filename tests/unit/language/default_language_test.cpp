// The shipped default language file (tools/tarvpack/lang/default.lng), loaded as the setup loads
// it: every message key has a text in every section, each locale gets its own section, the
// double-byte texts arrive byte for byte, and the texts that the program joins carry their blanks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "default_language_file.h"
#include "message_id_print.h"
#include "support/temp_dir.h"
#include "text/language_table.h"
#include "text/lifecycle_texts.h"
#include "text/setup_texts.h"
#include "uninstall/uninstall_texts.h"

namespace tarv {
namespace {

const std::string kFileBytes(reinterpret_cast<const char*>(k_default_lng), sizeof k_default_lng);

// How each section's double-byte texts are stored.
enum class Encoding { kAscii, kGb2312, kBig5 };

struct Section {
    unsigned lcid;
    const char* code;  // the code that GetLanguageCode must give
    Encoding encoding;
    const char* installDesc;  // the window caption's ending, byte for byte
};

// " 安装程序" in GB2312 and " 安裝程式" in Big5.
const Section kSections[] = {
    {0x0409, "409", Encoding::kAscii, " Setup"},
    {0x0804, "804", Encoding::kGb2312, " \xB0\xB2\xD7\xB0\xB3\xCC\xD0\xF2"},
    {0x0404, "404", Encoding::kBig5, " \xA6\x77\xB8\xCB\xB5\x7B\xA6\xA1"},
    {0x0C04, "C04", Encoding::kBig5, " \xA6\x77\xB8\xCB\xB5\x7B\xA6\xA1"},
    {0x1404, "1404", Encoding::kBig5, " \xA6\x77\xB8\xCB\xB5\x7B\xA6\xA1"},
};

std::vector<std::string> KeysOf(const LanguageTable& table) {
    std::vector<std::string> keys;
    for (const BoundString& line : table.SectionLines()) {
        const std::string& bytes = line.Bytes();
        keys.push_back(bytes.substr(0, bytes.find('=')));
    }
    return keys;
}

// True when every byte above 0x7F belongs to a well-formed double-byte character of the
// encoding: GB2312 uses A1..F7 lead and A1..FE trail bytes; Big5 A1..F9 lead and 40..7E or
// A1..FE trail bytes. Catches a section saved in UTF-8 or in the wrong code page.
bool IsWellFormed(const std::string& text, Encoding encoding) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) continue;
        if (encoding == Encoding::kAscii || i + 1 == text.size()) return false;
        const auto trail = static_cast<unsigned char>(text[++i]);
        const bool ok = encoding == Encoding::kGb2312
                            ? lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE
                            : lead >= 0xA1 && lead <= 0xF9 &&
                                  ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
        if (!ok) return false;
    }
    return true;
}

class DefaultLanguageTest : public ::testing::Test {
protected:
    void SetUp() override { test::WriteBytes(path_, kFileBytes); }

    LanguageTable Load(unsigned lcid) const {
        LanguageTable table(lcid);
        table.LoadLanguageFile(path_);
        return table;
    }

    test::TempDir dir_;
    const std::string path_ = dir_.File("~TarvInstall-Language.ini");
};

TEST_F(DefaultLanguageTest, FileIsCrLfTextWithoutByteOrderMark) {
    ASSERT_GE(kFileBytes.size(), 3u);
    EXPECT_NE(kFileBytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(kFileBytes.substr(0, 15), "[Language=409]\r");
    EXPECT_EQ(kFileBytes.substr(kFileBytes.size() - 2), "\r\n");
    for (std::size_t i = 0; i < kFileBytes.size(); ++i) {
        if (kFileBytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && kFileBytes[i - 1] == '\r') << "bare LF at " << i;
        }
        if (kFileBytes[i] == '\r') {
            ASSERT_TRUE(i + 1 < kFileBytes.size() && kFileBytes[i + 1] == '\n') << "bare CR at " << i;
        }
        ASSERT_NE(kFileBytes[i], '\0') << "NUL at " << i;
    }
}

TEST_F(DefaultLanguageTest, EachLocaleGetsItsSectionWithEveryMessage) {
    for (const Section& s : kSections) {
        SCOPED_TRACE(s.code);
        const LanguageTable table = Load(s.lcid);
        EXPECT_EQ(table.GetLanguageCode().Bytes(), s.code);
        EXPECT_EQ(table.GetMessage(MessageId::kInstallDesc).Bytes(), s.installDesc);
        for (unsigned index = 0; index < kMessageIdCount; ++index) {
            const auto id = static_cast<MessageId>(index);
            if (*MessageKeyName(id) == '\0') continue;  // a number that names no key
            EXPECT_NE(table.GetMessage(id).Bytes(), "") << MessageKeyName(id);
        }
        for (const BoundString& line : table.SectionLines()) {
            EXPECT_TRUE(IsWellFormed(line.Bytes(), s.encoding)) << line.Bytes();
        }
    }
}

TEST_F(DefaultLanguageTest, EverySectionHasTheSameKeysOnceEachUninstallerKeysIncluded) {
    const std::vector<std::string> english = KeysOf(Load(0x0409));
    const std::set<std::string> distinct(english.begin(), english.end());
    EXPECT_EQ(distinct.size(), english.size()) << "a key is given twice";
    // The keys the uninstaller reads from the section that the setup saves for it.
    for (int i = 0; i < static_cast<int>(UninstallText::kCount); ++i) {
        const char* key = UninstallTextKey(static_cast<UninstallText>(i));
        EXPECT_EQ(distinct.count(key), 1u) << key;
    }
    for (const Section& s : kSections) {
        SCOPED_TRACE(s.code);
        EXPECT_EQ(KeysOf(Load(s.lcid)), english);
    }
}

TEST_F(DefaultLanguageTest, UninstallersBuiltInEnglishIsTheShippedEnglish) {
    // The uninstaller shows its built-in texts where the setup left no section file.
    const LanguageTable table = Load(0x0409);
    test::TempDir dir;
    ASSERT_TRUE(table.SaveLanguageSection(dir.File("409.ini")));
    UninstallTexts saved;
    ASSERT_TRUE(saved.Load(dir.File("409.ini")));
    for (int i = 0; i < static_cast<int>(UninstallText::kCount); ++i) {
        const auto text = static_cast<UninstallText>(i);
        EXPECT_EQ(saved.Get(text).Bytes(), UninstallTextEnglish(text)) << UninstallTextKey(text);
    }
}

TEST_F(DefaultLanguageTest, SetupCommandLineTextsAreInEverySectionAndTheBuiltInEnglishIsTheShippedOne) {
    const LanguageTable english = Load(0x0409);
    for (int i = 0; i < static_cast<int>(SetupText::kCount); ++i) {
        const auto text = static_cast<SetupText>(i);
        EXPECT_STREQ(SetupTextOf(english.SectionLines(), text), SetupTextEnglish(text)) << SetupTextKey(text);
        for (const Section& s : kSections) {
            const std::vector<std::string> keys = KeysOf(Load(s.lcid));
            EXPECT_EQ(std::count(keys.begin(), keys.end(), SetupTextKey(text)), 1)
                << s.code << " " << SetupTextKey(text);
        }
    }
    // "本安装程序可使用以下选项：" in GB2312: the help of a Chinese system is Chinese.
    const BoundString help = SetupHelpText(Load(0x0804).SectionLines(), "setup.exe");
    EXPECT_EQ(help.Bytes().rfind("\xB1\xBE\xB0\xB2\xD7\xB0", 0), 0u) << help.Bytes();
    EXPECT_NE(help.Bytes().find("setup.exe [/S] [/ALLOWDOWNGRADE] [/LOG[=file]] [/D=folder]\r\n"), std::string::npos);
    // Without a language file every text is English.
    const BoundString fallback = SetupHelpText(BoundStringList(), "setup.exe");
    EXPECT_EQ(fallback.Bytes().rfind(SetupTextEnglish(SetupText::kUsage), 0), 0u);
    EXPECT_NE(fallback.Bytes().find(std::string("/S\t") + SetupTextEnglish(SetupText::kSilent)),
              std::string::npos);
}

// The texts of later installations: each in every section once, and what a section says is what
// the program says without a language file on a system of that language (the file writes a line
// break as "\n").
TEST_F(DefaultLanguageTest, LifecycleTextsAreShippedAsBuiltIn) {
    const struct {
        unsigned lcid;
        unsigned codePage;
    } languages[] = {{0x0409, 1252}, {0x0804, 936}, {0x0404, 950}};
    for (const auto& language : languages) {
        const LanguageTable table = Load(language.lcid);
        const std::vector<std::string> keys = KeysOf(table);
        for (int i = 0; i < static_cast<int>(LifecycleText::kCount); ++i) {
            const auto text = static_cast<LifecycleText>(i);
            SCOPED_TRACE(std::string(LifecycleTextKey(text)) + " " + std::to_string(language.lcid));
            EXPECT_EQ(std::count(keys.begin(), keys.end(), LifecycleTextKey(text)), 1);
            EXPECT_EQ(LifecycleTextOf(table.SectionLines(), language.codePage, text, "A 2.1", "A 2.0").Bytes(),
                      LifecycleTextOf(BoundStringList(), language.codePage, text, "A 2.1", "A 2.0").Bytes());
        }
    }
    // The titles take their places; a "%" that is no place stays.
    EXPECT_EQ(LifecycleTextOf(BoundStringList(), 1252, LifecycleText::kDowngrade, "Viewer 2.1", "Viewer 2.0").Bytes(),
              "Viewer 2.1 is installed on this computer: a newer version than the Viewer 2.0 of this setup.\r\n\r\n"
              "Do you want to replace it with the older version?");
    BoundStringList lines;
    lines.Add("UndoInstallDesc=50% %3 %1\\n");
    EXPECT_EQ(LifecycleTextOf(lines, 1252, LifecycleText::kUndoing, "x").Bytes(), "50% %3 x\r\n");
    // A Big5 trail byte 0x5C before "n" is a character, not a line break: 許 is B3 5C.
    lines.Clear();
    lines.Add("UndoInstallDesc=\xB3\x5Cn");
    EXPECT_EQ(LifecycleTextOf(lines, 950, LifecycleText::kUndoing).Bytes(), "\xB3\x5Cn");
}

TEST_F(DefaultLanguageTest, UninstallerTextsComeFromTheSavedSection) {
    test::TempDir dir;
    ASSERT_TRUE(Load(0x0804).SaveLanguageSection(dir.File("804.ini")));
    UninstallTexts texts;
    ASSERT_TRUE(texts.Load(dir.File("804.ini")));
    // " 卸载程序" in GB2312.
    EXPECT_EQ(texts.Get(UninstallText::kTitle).Bytes(), " \xD0\xB6\xD4\xD8\xB3\xCC\xD0\xF2");
    UninstallTexts missing;
    EXPECT_FALSE(missing.Load(dir.File("none.ini")));
    EXPECT_EQ(missing.Get(UninstallText::kTitle).Bytes(), " Uninstall");
}

TEST_F(DefaultLanguageTest, UnknownLocaleFallsBackToEnglish) {
    const LanguageTable table = Load(0x0411);
    EXPECT_EQ(table.GetLanguageCode().Bytes(), "409");
    EXPECT_EQ(table.GetMessage(MessageId::kNextButtonDesc).Bytes(), "&Next >");
}

TEST_F(DefaultLanguageTest, DoubleByteTextsArriveByteForByte) {
    // Big5 "請選擇要放置程式捷徑的「開始」功能表資料夾。": 功 is A5 5C, a trail byte equal to "\".
    const std::string big5 =
        "\xBD\xD0\xBF\xEF\xBE\xDC\xAD\x6E\xA9\xF1\xB8\x6D\xB5\x7B\xA6\xA1\xB1\xB6\xAE\x7C\xAA\xBA"
        "\xA1\x75\xB6\x7D\xA9\x6C\xA1\x76\xA5\x5C\xAF\xE0\xAA\xED\xB8\xEA\xAE\xC6\xA7\xA8\xA1\x43";
    EXPECT_EQ(Load(0x0404).GetMessage(MessageId::kProgramFolderDesc).Bytes(), big5);
    // GB2312 "< 上一步(&B)".
    EXPECT_EQ(Load(0x0804).GetMessage(MessageId::kBackButtonDesc).Bytes(), "< \xC9\xCF\xD2\xBB\xB2\xBD(&B)");
}

TEST_F(DefaultLanguageTest, JoinedTextsCarryTheirBlanks) {
    // The program joins these texts directly to the product name, a path or a number.
    const struct {
        MessageId id;
        bool leading;
        bool trailing;
    } cases[] = {
        {MessageId::kInstallDesc, true, false},               // product name + text: window caption
        {MessageId::kShowFinishDesc, true, false},            // product name + text: finish banner
        {MessageId::kInstallComplete, true, false},           // product name + text: completion box
        {MessageId::kWelcomeWndDesc1, false, true},           // text + product name: welcome title
        {MessageId::kUnInstallDesc, false, true},             // text + product name: shortcut name
        {MessageId::kInsertMediaDesc1, false, true},          // text + volume number
        {MessageId::kInsertMediaDesc2, true, false},          // volume number + text
        {MessageId::kChangePathFreeSpaceDesc1, false, true},  // text + drive letter
        {MessageId::kWriteFileErrorDesc, false, false},       // text + path: quoted, no blank
        {MessageId::kErrorExitInstallDesc, false, false},
        {MessageId::kInsertMediaDesc0, false, false},  // the program adds the blanks
        {MessageId::kChangePathSoftSizeDesc1, false, false},
        {MessageId::kChangePathSoftSizeDesc2, false, false},
        {MessageId::kChangePathFreeSpaceDesc3, false, false},
    };
    for (const Section& s : kSections) {
        SCOPED_TRACE(s.code);
        const LanguageTable table = Load(s.lcid);
        for (const auto& c : cases) {
            const std::string text = table.GetMessage(c.id).Bytes();
            ASSERT_FALSE(text.empty()) << MessageKeyName(c.id);
            EXPECT_EQ(text.front() == ' ', c.leading) << MessageKeyName(c.id) << ": [" << text << "]";
            EXPECT_EQ(text.back() == ' ', c.trailing) << MessageKeyName(c.id) << ": [" << text << "]";
        }
    }
}

}  // namespace
}  // namespace tarv
