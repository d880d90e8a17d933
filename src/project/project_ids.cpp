#include "project/project_ids.h"

#include <cstddef>
#include <string>

namespace tarv {
namespace {

struct TaskRow {
    const char* id;
    const char* display_name;  // GB2312 bytes
};

// Indexed by TaskIndex. The display names are the designer's GB2312 texts, kept as bytes so that
// the source does not depend on the compiler's execution character set.
constexpr TaskRow kTasks[] = {
    {"2401", "[\xCF\xEE\xC4\xBF\xCA\xF4\xD0\xD4]"},  // [项目属性] project properties
    {"2002", "\xBB\xB6\xD3\xAD\xB0\xB2\xD7\xB0\xB6\xD4\xBB\xB0\xBF\xF2"},  // 欢迎安装对话框 welcome
    {"2003", "\xC8\xED\xBC\xFE\xD0\xED\xBF\xC9\xD0\xAD\xD2\xE9\xCA\xE9"},  // 软件许可协议书 licence
    {"2004", "\xD4\xC4\xB6\xC1\xC8\xED\xBC\xFE\xD7\xD4\xCA\xF6"},          // 阅读软件自述 readme
    {"2005", "\xD7\xA2\xB2\xE1\xD0\xC5\xCF\xA2\xB6\xD4\xBB\xB0\xBF\xF2"},  // 注册信息对话框 user info
    // 选择程序文件夹对话框设置 program folder
    {"2006",
     "\xD1\xA1\xD4\xF1\xB3\xCC\xD0\xF2\xCE\xC4\xBC\xFE\xBC\xD0\xB6\xD4\xBB\xB0\xBF\xF2\xC9\xE8\xD6\xC3"},
    {"2007", "\xD1\xA1\xD4\xF1\xB0\xB2\xD7\xB0\xC2\xB7\xBE\xB6"},  // 选择安装路径 install path
    // 安装进度对话框设置 progress
    {"2008", "\xB0\xB2\xD7\xB0\xBD\xF8\xB6\xC8\xB6\xD4\xBB\xB0\xBF\xF2\xC9\xE8\xD6\xC3"},
    // 完成安装对话框1设置 first finish page (the literal is split so that "1" is not a hex digit)
    {"2009",
     "\xCD\xEA\xB3\xC9\xB0\xB2\xD7\xB0\xB6\xD4\xBB\xB0\xBF\xF2"
     "1\xC9\xE8\xD6\xC3"},
    // 完成安装对话框2设置 second finish page
    {"2010",
     "\xCD\xEA\xB3\xC9\xB0\xB2\xD7\xB0\xB6\xD4\xBB\xB0\xBF\xF2"
     "2\xC9\xE8\xD6\xC3"},
    {"2402", "[\xCE\xC4\xBC\xFE\xBC\xD0\xB0\xF3\xB6\xA8]"},  // [文件夹绑定] folder bindings
    // [应用程序附加组件选取] add-on component choice
    {"2403", "[\xD3\xA6\xD3\xC3\xB3\xCC\xD0\xF2\xB8\xBD\xBC\xD3\xD7\xE9\xBC\xFE\xD1\xA1\xC8\xA1]"},
    // [创建应用程序快捷方式] create application shortcuts
    {"2404", "[\xB4\xB4\xBD\xA8\xD3\xA6\xD3\xC3\xB3\xCC\xD0\xF2\xBF\xEC\xBD\xDD\xB7\xBD\xCA\xBD]"},
    // [应用程序组件注册] component registration
    {"2405", "[\xD3\xA6\xD3\xC3\xB3\xCC\xD0\xF2\xD7\xE9\xBC\xFE\xD7\xA2\xB2\xE1]"},
    // [清除安装过程垃圾文件] junk files
    {"2409", "[\xC7\xE5\xB3\xFD\xB0\xB2\xD7\xB0\xB9\xFD\xB3\xCC\xC0\xAC\xBB\xF8\xCE\xC4\xBC\xFE]"},
    {"2406", "[\xD7\xA2\xB2\xE1\xB1\xED\xB2\xD9\xD7\xF7]"},          // [注册表操作] registry operations
    {"2410", "[\xC8\xED\xBC\xFE\xD0\xB6\xD4\xD8\xD1\xA1\xCF\xEE]"},  // [软件卸载选项] uninstall options
    {"2407", "[\xD7\xD6\xCC\xE5\xB0\xB2\xD7\xB0]"},                  // [字体安装] fonts
    // [数据压缩忽略项] compression exclusions
    {"2408", "[\xCA\xFD\xBE\xDD\xD1\xB9\xCB\xF5\xBA\xF6\xC2\xD4\xCF\xEE]"},
    {"2411", "[\xCD\xBC\xB1\xEA\xC1\xD0\xB1\xED\xC9\xE8\xD6\xC3]"},  // [图标列表设置] icon list
    {"2412", "\xBD\xE2\xBF\xAA\xCE\xC4\xBC\xFE"},                    // 解开文件 extract files
};
constexpr int kTaskCount = static_cast<int>(TaskIndex::kNone);
static_assert(sizeof(kTasks) / sizeof(kTasks[0]) == kTaskCount, "one row per task index");

// The order in which keys are compared: the pages first, then the project settings, then the
// data tasks.
constexpr TaskIndex kLookupOrder[] = {
    TaskIndex::kWelcomePage,
    TaskIndex::kLicencePage,
    TaskIndex::kReadmePage,
    TaskIndex::kUserInfoPage,
    TaskIndex::kProgramFolderPage,
    TaskIndex::kInstallPathPage,
    TaskIndex::kProgressPage,
    TaskIndex::kFinishPage1,
    TaskIndex::kFinishPage2,
    TaskIndex::kProjectSettings,
    TaskIndex::kFolderBindings,
    TaskIndex::kAddOnComponents,
    TaskIndex::kShortcuts,
    TaskIndex::kComponentRegistration,
    TaskIndex::kJunkFiles,
    TaskIndex::kRegistryOperations,
    TaskIndex::kUninstallOptions,
    TaskIndex::kFonts,
    TaskIndex::kCompressionExclusions,
    TaskIndex::kIconList,
    TaskIndex::kExtractFiles,
};
static_assert(sizeof(kLookupOrder) / sizeof(kLookupOrder[0]) == kTaskCount, "every task once");

constexpr const char* kTaskTypeNames[] = {"ShowDialogBox", "DataSetting", "ExtractFiles", "InvalidType"};

constexpr const char* kSubTaskTypeNames[] = {
    "RunApp",         "GetValue",           "FileList",     "FolderList",    "GetAllVar",  "ShowText",
    "CreateCheckBox", "ShowBitmap",         "ShowTopFrame", "ShowSoftDoc",   "ShowReadme", "EditBox",
    "Registry",       "CreateShortcutMenu", "Options",      "SolidFileList", "StreamList", "InvalidType",
};

constexpr const char* kFieldNames[] = {
    "PosX",
    "PosY",
    "Width",
    "Height",
    "SoftwareSize",
    "DefaultValue",
    "IsWide",
    "Subject",
    "Description",
    "File",
    "Folder",
    "AppParameter",
    "FileType",
    "Content",
    "IsShow",
    "ProjectName",
    "InstallPath",
    "CompanyDesc",
    "ProductVersion",
    "DiskSize",
    "TopFramePicture",
    "AdPicture",
    "OutPutPath",
    "UnInstallEx",
    "Language",
    "PathDesc",
    "PathValue",
    "ProvideForInstall",
    "AppFileIcon",
    "RegRootKey",
    "RegSubKey",
    "RegVarName",
    "RegVarValue",
    "RegDataType",
    "RegOperType",
    "IsOnlyToKey",
    "IsToDelete",
    "Parameter",
    "RetValue",
    "Checked",
    "ComList",
    "CreateUnInstall1",
    "CreateUnInstall2",
    "IconFile",
    "IsToFileLinkGroup",
    "IsToDesktop",
    "IsToStartup",
    "FileQty",
    "Stream",
    "URLInfoAbout",
    "HelpLink",
    "InvalidField",
};

static_assert(sizeof(kTaskTypeNames) / sizeof(kTaskTypeNames[0]) ==
                  static_cast<std::size_t>(TaskType::kInvalidType) + 1,
              "task type table");
static_assert(sizeof(kSubTaskTypeNames) / sizeof(kSubTaskTypeNames[0]) ==
                  static_cast<std::size_t>(SubTaskType::kInvalidType) + 1,
              "sub-task type table");
static_assert(sizeof(kFieldNames) / sizeof(kFieldNames[0]) ==
                  static_cast<std::size_t>(FieldCode::kInvalidField) + 1,
              "field table");

// Code to name: a code outside the table reads as the table's last name.
template <std::size_t N>
BoundString NameOfCode(const char* const (&names)[N], int code) {
    if (code < 0 || code >= static_cast<int>(N)) code = static_cast<int>(N) - 1;
    return BoundString(names[code]);
}

// True when the key equals the table name with a-z taken as A-Z on both sides. Table names are
// plain ASCII, so a double-byte character of the key (its lead byte is above 0x80) never matches
// one and its trail byte is never compared: the same answer as comparing the double-byte-aware
// upper-cased key, without a copy. Runs once per field line.
bool EqualsNameIgnoringCase(std::string_view key, const char* name) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    // Most names differ from the key in their first byte.
    if (key.empty() || upper(key[0]) != upper(name[0])) return key.empty() && name[0] == '\0';
    std::size_t i = 1;
    for (; name[i] != '\0'; ++i) {
        if (i == key.size() || upper(key[i]) != upper(name[i])) return false;
    }
    return i == key.size();
}

// Name to code: whole-text comparison, case ignored; the last code if none.
template <std::size_t N>
int CodeOfName(const char* const (&names)[N], std::string_view name) {
    for (std::size_t code = 0; code < N; ++code)
        if (EqualsNameIgnoringCase(name, names[code])) return static_cast<int>(code);
    return static_cast<int>(N) - 1;
}

bool IsTableIndex(TaskIndex index) {
    const int i = static_cast<int>(index);
    return i >= 0 && i < kTaskCount;
}

}  // namespace

BoundString TaskIdOfIndex(TaskIndex index) {
    return IsTableIndex(index) ? BoundString(kTasks[static_cast<int>(index)].id) : BoundString();
}

BoundString TaskDisplayName(TaskIndex index) {
    return IsTableIndex(index) ? BoundString(kTasks[static_cast<int>(index)].display_name) : BoundString();
}

// The table's IDs are digits and its display names GB2312 characters and brackets: no byte of
// them is a letter, so comparing with a-z taken as A-Z answers as upper-casing both would.
TaskIndex TaskIndexOf(const BoundString& key) {
    for (TaskIndex index : kLookupOrder)
        if (EqualsNameIgnoringCase(key.Bytes(), kTasks[static_cast<int>(index)].id)) return index;
    for (TaskIndex index : kLookupOrder)
        if (EqualsNameIgnoringCase(key.Bytes(), kTasks[static_cast<int>(index)].display_name)) return index;
    return TaskIndex::kNone;
}

BoundString TaskTypeName(TaskType code) { return NameOfCode(kTaskTypeNames, static_cast<int>(code)); }
TaskType TaskTypeOf(const BoundString& name) { return TaskTypeOfBytes(name.Bytes()); }
TaskType TaskTypeOfBytes(std::string_view name) {
    return static_cast<TaskType>(CodeOfName(kTaskTypeNames, name));
}

BoundString SubTaskTypeName(SubTaskType code) {
    return NameOfCode(kSubTaskTypeNames, static_cast<int>(code));
}
SubTaskType SubTaskTypeOf(const BoundString& name) { return SubTaskTypeOfBytes(name.Bytes()); }
SubTaskType SubTaskTypeOfBytes(std::string_view name) {
    return static_cast<SubTaskType>(CodeOfName(kSubTaskTypeNames, name));
}

BoundString FieldName(FieldCode code) { return NameOfCode(kFieldNames, static_cast<int>(code)); }
FieldCode FieldCodeOf(const BoundString& name) { return FieldCodeOfBytes(name.Bytes()); }
FieldCode FieldCodeOfBytes(std::string_view name) {
    return static_cast<FieldCode>(CodeOfName(kFieldNames, name));
}

}  // namespace tarv
