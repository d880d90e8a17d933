#include "project/project_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/code_page.h"

namespace tarv {
namespace {

struct TaskRow {
    int index;
    std::string id;
    std::string display_name;  // GB2312
};

// The task table with its GB2312 display names (checked against an encoder, not copied).
const std::vector<TaskRow>& TaskRows() {
    // Built once and shared by reference, with rows in index order; KeysThatNameNoTask relies on
    // row 0 being the bracketed name. The names of rows 8 and 9 are split before their digit
    // because a hex escape takes every hex digit that follows: "\xF2" and "1" in one literal would
    // be read as the single escape \xF21, which doesn't fit a char.
    static const std::vector<TaskRow> rows = {
        {0, "2401", "[\xCF\xEE\xC4\xBF\xCA\xF4\xD0\xD4]"},                        // [项目属性]
        {1, "2002", "\xBB\xB6\xD3\xAD\xB0\xB2\xD7\xB0\xB6\xD4\xBB\xB0\xBF\xF2"},  // 欢迎安装对话框
        {2, "2003", "\xC8\xED\xBC\xFE\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9\xCA\xE9"},  // 软件许可协议书
        {3, "2004", "\xD4\xC4\xB6\xC1\xC8\xED\xBC\xFE\xD7\xD4\xCA\xF6"},          // 阅读软件自述
        {4, "2005", "\xD7\xA2\xB2\xE1\xD0\xC5\xCF\xA2\xB6\xD4\xBB\xB0\xBF\xF2"},  // 注册信息对话框
        // 选择程序文件夹对话框设置
        {5, "2006",
         "\xD1\xA1\xD4\xF1\xB3\xCC\xD0\xF2\xCE\xC4\xBC\xFE\xBC\xD0\xB6\xD4\xBB\xB0\xBF\xF2\xC9\xE8\xD6\xC3"},
        {6, "2007", "\xD1\xA1\xD4\xF1\xB0\xB2\xD7\xB0\xC2\xB7\xBE\xB6"},  // 选择安装路径
        {7, "2008",
         "\xB0\xB2\xD7\xB0\xBD\xF8\xB6\xC8\xB6\xD4\xBB\xB0\xBF\xF2\xC9\xE8\xD6\xC3"},  // 安装进度对话框设置
        {8, "2009",
         "\xCD\xEA\xB3\xC9\xB0\xB2\xD7\xB0\xB6\xD4\xBB\xB0\xBF\xF2"
         "1\xC9\xE8\xD6\xC3"},  // 完成安装对话框1设置
        {9, "2010",
         "\xCD\xEA\xB3\xC9\xB0\xB2\xD7\xB0\xB6\xD4\xBB\xB0\xBF\xF2"
         "2\xC9\xE8\xD6\xC3"},                                       // 完成安装对话框2设置
        {10, "2402", "[\xCE\xC4\xBC\xFE\xBC\xD0\xB0\xF3\xB6\xA8]"},  // [文件夹绑定]
        // [应用程序附加组件选取]
        {11, "2403", "[\xD3\xA6\xD3\xC3\xB3\xCC\xD0\xF2\xB8\xBD\xBC\xD3\xD7\xE9\xBC\xFE\xD1\xA1\xC8\xA1]"},
        // [创建应用程序快捷方式]
        {12, "2404", "[\xB4\xB4\xBD\xA8\xD3\xA6\xD3\xC3\xB3\xCC\xD0\xF2\xBF\xEC\xBD\xDD\xB7\xBD\xCA\xBD]"},
        {13, "2405",
         "[\xD3\xA6\xD3\xC3\xB3\xCC\xD0\xF2\xD7\xE9\xBC\xFE\xD7\xA2\xB2\xE1]"},  // [应用程序组件注册]
        // [清除安装过程垃圾文件]
        {14, "2409", "[\xC7\xE5\xB3\xFD\xB0\xB2\xD7\xB0\xB9\xFD\xB3\xCC\xC0\xAC\xBB\xF8\xCE\xC4\xBC\xFE]"},
        {15, "2406", "[\xD7\xA2\xB2\xE1\xB1\xED\xB2\xD9\xD7\xF7]"},                  // [注册表操作]
        {16, "2410", "[\xC8\xED\xBC\xFE\xD0\xB6\xD4\xD8\xD1\xA1\xCF\xEE]"},          // [软件卸载选项]
        {17, "2407", "[\xD7\xD6\xCC\xE5\xB0\xB2\xD7\xB0]"},                          // [字体安装]
        {18, "2408", "[\xCA\xFD\xBE\xDD\xD1\xB9\xCB\xF5\xBA\xF6\xC2\xD4\xCF\xEE]"},  // [数据压缩忽略项]
        {19, "2411", "[\xCD\xBC\xB1\xEA\xC1\xD0\xB1\xED\xC9\xE8\xD6\xC3]"},          // [图标列表设置]
        {20, "2412", "\xBD\xE2\xBF\xAA\xCE\xC4\xBC\xFE"},                            // 解开文件
    };
    return rows;
}

TEST(TaskTableTest, IdsAndDisplayNamesOfEveryIndex) {
    for (const TaskRow& row : TaskRows()) {
        const auto index = static_cast<TaskIndex>(row.index);
        EXPECT_EQ(TaskIdOfIndex(index).Bytes(), row.id) << "index " << row.index;
        EXPECT_EQ(TaskDisplayName(index).Bytes(), row.display_name) << "index " << row.index;
    }
}

TEST(TaskTableTest, IndexesOutsideTheTableHaveNoIdOrName) {
    // The rows end at index 20, so 21 (the value of kNone) is the first index past them; -1 tries
    // the other side.
    for (int index : {-1, 21, 22, 1000}) {
        EXPECT_TRUE(TaskIdOfIndex(static_cast<TaskIndex>(index)).IsEmpty()) << index;
        EXPECT_TRUE(TaskDisplayName(static_cast<TaskIndex>(index)).IsEmpty()) << index;
    }
}

// The display names are compared after the double-byte-aware upper-casing, so they must be found
// both on a GB2312 system and on one whose code page has no double-byte characters.
class TaskIndexOfTest : public ::testing::TestWithParam<unsigned> {};

// An id and its display name are equal keys: "2405" and the bracketed name in the same row must
// both give 13.
TEST_P(TaskIndexOfTest, FindsEveryIdAndDisplayName) {
    // Set before the first lookup, since upper-casing depends on the code page. Under 1252 the
    // byte E9, a trail byte in row 2, is a letter of its own with the capital C9, so the key and
    // the stored name must be folded alike to match.
    CodePageScope scope(GetParam());
    for (const TaskRow& row : TaskRows()) {
        EXPECT_EQ(static_cast<int>(TaskIndexOf(row.id)), row.index) << row.id;
        EXPECT_EQ(static_cast<int>(TaskIndexOf(row.display_name)), row.index) << "display name of " << row.id;
    }
}

TEST_P(TaskIndexOfTest, KeysThatNameNoTask) {
    CodePageScope scope(GetParam());
    // Row 0's name starts with a one-byte "[", so substr(1) drops just that bracket and leaves the
    // double-byte characters whole. The brackets are part of the key.
    const std::string project_settings = TaskRows()[0].display_name;
    // Keys match whole and as text: blanks aren't trimmed and "02401" isn't read as the number
    // 2401. "2413" is one past the highest id.
    for (const std::string& key :
         {std::string("2413"), std::string(""), std::string(" 2401"), std::string("2401 "),
          std::string("02401"), project_settings + " ", project_settings.substr(1), std::string("[]"),
          std::string("InvalidType")}) {
        // PrintToString quotes the key, which makes leading and trailing blanks visible in a
        // failure message.
        EXPECT_EQ(TaskIndexOf(key), TaskIndex::kNone) << ::testing::PrintToString(key);
    }
}

// Runs both TEST_P bodies once per code page: 936 for simplified Chinese, 1252 for single-byte
// Western text.
INSTANTIATE_TEST_SUITE_P(CodePages, TaskIndexOfTest, ::testing::Values(936u, 1252u));

// An index can't be computed from an id: 2405 is at 13, 2409 at 14, 2406 at 15.
TEST(TaskIndexOfTest, DataTasksDoNotFollowTheOrderOfTheirIds) {
    EXPECT_EQ(TaskIndexOf("2409"), TaskIndex::kJunkFiles);
    EXPECT_EQ(static_cast<int>(TaskIndex::kJunkFiles), 14);
    EXPECT_EQ(TaskIndexOf("2406"), TaskIndex::kRegistryOperations);
    EXPECT_EQ(static_cast<int>(TaskIndex::kRegistryOperations), 15);
    EXPECT_EQ(TaskIndexOf("2412"), TaskIndex::kExtractFiles);
    EXPECT_EQ(static_cast<int>(TaskIndex::kNone), 21);
}

struct NameRow {
    int code;
    const char* name;
};

// The last row of this table and of the next two is the code that unknown names fall back to.
const NameRow kTaskTypes[] = {
    {0, "ShowDialogBox"}, {1, "DataSetting"}, {2, "ExtractFiles"}, {3, "InvalidType"}};

const NameRow kSubTaskTypes[] = {
    {0, "RunApp"},         {1, "GetValue"},
    {2, "FileList"},       {3, "FolderList"},
    {4, "GetAllVar"},      {5, "ShowText"},
    {6, "CreateCheckBox"}, {7, "ShowBitmap"},
    {8, "ShowTopFrame"},   {9, "ShowSoftDoc"},
    {10, "ShowReadme"},    {11, "EditBox"},
    {12, "Registry"},      {13, "CreateShortcutMenu"},
    {14, "Options"},       {15, "SolidFileList"},
    {16, "StreamList"},    {17, "InvalidType"},
};

const NameRow kFields[] = {
    {0, "PosX"},
    {1, "PosY"},
    {2, "Width"},
    {3, "Height"},
    {4, "SoftwareSize"},
    {5, "DefaultValue"},
    {6, "IsWide"},
    {7, "Subject"},
    {8, "Description"},
    {9, "File"},
    {10, "Folder"},
    {11, "AppParameter"},
    {12, "FileType"},
    {13, "Content"},
    {14, "IsShow"},
    {15, "ProjectName"},
    {16, "InstallPath"},
    {17, "CompanyDesc"},
    {18, "ProductVersion"},
    {19, "DiskSize"},
    {20, "TopFramePicture"},
    {21, "AdPicture"},
    {22, "OutPutPath"},
    {23, "UnInstallEx"},
    {24, "Language"},
    {25, "PathDesc"},
    {26, "PathValue"},
    {27, "ProvideForInstall"},
    {28, "AppFileIcon"},
    {29, "RegRootKey"},
    {30, "RegSubKey"},
    {31, "RegVarName"},
    {32, "RegVarValue"},
    {33, "RegDataType"},
    {34, "RegOperType"},
    {35, "IsOnlyToKey"},
    {36, "IsToDelete"},
    {37, "Parameter"},
    {38, "RetValue"},
    {39, "Checked"},
    {40, "ComList"},
    {41, "CreateUnInstall1"},
    {42, "CreateUnInstall2"},
    {43, "IconFile"},
    {44, "IsToFileLinkGroup"},
    {45, "IsToDesktop"},
    {46, "IsToStartup"},
    {47, "FileQty"},
    {48, "Stream"},
    {49, "URLInfoAbout"},
    {50, "HelpLink"},
    {51, "InvalidField"},
};

// Changes ASCII letters only and ignores the locale, so the spellings tried are the same on every
// system.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Each table both ways, and its names in any case.
TEST(TypeAndFieldTablesTest, EveryCodeAndNameBothWays) {
    // The invalid entry makes the round trip too: "InvalidType" in any case gives 3, the same code
    // as an unknown name.
    for (const NameRow& row : kTaskTypes) {
        EXPECT_EQ(TaskTypeName(static_cast<TaskType>(row.code)).Bytes(), row.name);
        for (const std::string& name : {std::string(row.name), Lower(row.name), Upper(row.name)})
            EXPECT_EQ(static_cast<int>(TaskTypeOf(name)), row.code) << name;
    }
    for (const NameRow& row : kSubTaskTypes) {
        EXPECT_EQ(SubTaskTypeName(static_cast<SubTaskType>(row.code)).Bytes(), row.name);
        for (const std::string& name : {std::string(row.name), Lower(row.name), Upper(row.name)})
            EXPECT_EQ(static_cast<int>(SubTaskTypeOf(name)), row.code) << name;
    }
    // Each field is tried in three spellings, for example "PosX", "posx" and "POSX", all giving 0.
    for (const NameRow& row : kFields) {
        EXPECT_EQ(FieldName(static_cast<FieldCode>(row.code)).Bytes(), row.name);
        for (const std::string& name : {std::string(row.name), Lower(row.name), Upper(row.name)})
            EXPECT_EQ(static_cast<int>(FieldCodeOf(name)), row.code) << name;
    }
}

TEST(TypeAndFieldTablesTest, UnknownNamesGiveTheLastCode) {
    // Blanks are significant; a prefix or an extension of a name is another name.
    for (const char* name : {"Page", "", " DataSetting", "DataSetting ", "ShowDialog"})
        EXPECT_EQ(TaskTypeOf(name), TaskType::kInvalidType) << name;
    for (const char* name : {"Run App", "GetValues", "", "/SubTask"})
        EXPECT_EQ(SubTaskTypeOf(name), SubTaskType::kInvalidType) << name;
    // Near misses of "File", code 9: one character more or less must not match, and markup
    // characters aren't stripped. The last key is a lone double-byte character.
    for (const char* name : {"File ", " File", "Files", "Fil", "", "File/", "<File", "\xD6\xD0"})
        EXPECT_EQ(FieldCodeOf(name), FieldCode::kInvalidField) << name;
}

TEST(TypeAndFieldTablesTest, CodesOutsideTheTablesReadAsInvalid) {
    for (int code : {-1, 4, 99}) EXPECT_EQ(TaskTypeName(static_cast<TaskType>(code)).Bytes(), "InvalidType");
    for (int code : {-1, 18, 99})
        EXPECT_EQ(SubTaskTypeName(static_cast<SubTaskType>(code)).Bytes(), "InvalidType");
    for (int code : {-1, 52, 1000})
        EXPECT_EQ(FieldName(static_cast<FieldCode>(code)).Bytes(), "InvalidField");
}

}  // namespace
}  // namespace tarv
