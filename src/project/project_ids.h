// The identifier tables of the install project: task indexes with their IDs and display names,
// task types, sub-task types and field codes, each in both directions.
#pragma once
#include <string_view>

#include "text/bound_string.h"

namespace tarv {

// The role of a task, computed from its ID or display name. kNone: the key names no task.
enum class TaskIndex : int {
    kProjectSettings = 0,    // 2401
    kWelcomePage,            // 2002
    kLicencePage,            // 2003
    kReadmePage,             // 2004
    kUserInfoPage,           // 2005
    kProgramFolderPage,      // 2006
    kInstallPathPage,        // 2007
    kProgressPage,           // 2008
    kFinishPage1,            // 2009
    kFinishPage2,            // 2010
    kFolderBindings,         // 2402
    kAddOnComponents,        // 2403
    kShortcuts,              // 2404
    kComponentRegistration,  // 2405
    kJunkFiles,              // 2409
    kRegistryOperations,     // 2406
    kUninstallOptions,       // 2410
    kFonts,                  // 2407
    kCompressionExclusions,  // 2408
    kIconList,               // 2411
    kExtractFiles,           // 2412
    kNone,                   // 21
};

enum class TaskType : int {
    kShowDialogBox = 0,
    kDataSetting,
    kExtractFiles,
    kInvalidType,
};

enum class SubTaskType : int {
    kRunApp = 0,
    kGetValue,
    kFileList,
    kFolderList,
    kGetAllVar,
    kShowText,
    kCreateCheckBox,
    kShowBitmap,
    kShowTopFrame,
    kShowSoftDoc,
    kShowReadme,
    kEditBox,
    kRegistry,
    kCreateShortcutMenu,
    kOptions,
    // A solid setup's file list and stream table (task 2412), in place of kFileList: a setup
    // program that knows neither finds no file list and stops before it writes anything.
    kSolidFileList,
    kStreamList,
    kInvalidType,
};

enum class FieldCode : int {
    kPosX = 0,
    kPosY,
    kWidth,
    kHeight,
    kSoftwareSize,
    kDefaultValue,
    kIsWide,
    kSubject,
    kDescription,
    kFile,
    kFolder,
    kAppParameter,
    kFileType,
    kContent,
    kIsShow,
    kProjectName,
    kInstallPath,
    kCompanyDesc,
    kProductVersion,
    kDiskSize,
    kTopFramePicture,
    kAdPicture,
    kOutPutPath,
    kUnInstallEx,
    kLanguage,
    kPathDesc,
    kPathValue,
    kProvideForInstall,
    kAppFileIcon,
    kRegRootKey,
    kRegSubKey,
    kRegVarName,
    kRegVarValue,
    kRegDataType,
    kRegOperType,
    kIsOnlyToKey,
    kIsToDelete,
    kParameter,
    kRetValue,
    kChecked,
    kComList,
    kCreateUnInstall1,
    kCreateUnInstall2,
    kIconFile,
    kIsToFileLinkGroup,
    kIsToDesktop,
    kIsToStartup,
    kFileQty,
    kStream,  // one line of a kStreamList
    // Project settings for the list of installed programs: the product's web page and its
    // support page. A setup program that knows neither reads them as kInvalidField.
    kUrlInfoAbout,
    kHelpLink,
    kInvalidField,
};

// The ID ("2401") and the GB2312 display name of a task index; empty for kNone and any value
// outside the table.
BoundString TaskIdOfIndex(TaskIndex index);
BoundString TaskDisplayName(TaskIndex index);
// The index that a task ID or display name stands for, ignoring the case of a-z; kNone if none.
TaskIndex TaskIndexOf(const BoundString& key);

// Code to name ("InvalidType" / "InvalidField" for a code outside the table) and name to code
// (case-insensitive, whole text; the table's last code for an unknown name).
BoundString TaskTypeName(TaskType code);
TaskType TaskTypeOf(const BoundString& name);
TaskType TaskTypeOfBytes(std::string_view name);
BoundString SubTaskTypeName(SubTaskType code);
SubTaskType SubTaskTypeOf(const BoundString& name);
SubTaskType SubTaskTypeOfBytes(std::string_view name);
BoundString FieldName(FieldCode code);
FieldCode FieldCodeOf(const BoundString& name);
FieldCode FieldCodeOfBytes(std::string_view name);

}  // namespace tarv
