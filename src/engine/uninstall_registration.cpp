#include "engine/uninstall_registration.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "paths/folder_variables.h"
#include "project/project_ids.h"
#include "sys/system_probes.h"
#include "text/decimal.h"
#include "text/message_id.h"
#include "text/sha256.h"
#include "transaction/install_transaction.h"

namespace tarv {
namespace {

const BoundString kSettingsTask = TaskIdOfIndex(TaskIndex::kProjectSettings);
const BoundString kUninstallOptionsTask = TaskIdOfIndex(TaskIndex::kUninstallOptions);

BoundString Expand(FolderVariable variable, const BoundString& tail, const BoundString& installFolder) {
    return ExpandFolderVariable(FolderVariableName(variable) + tail, installFolder);
}

BoundString SettingsValue(const InstallProject& project, FieldCode field) {
    return project.GetFieldValue(kSettingsTask, SubTaskType::kGetAllVar, field);
}

bool UninstallFlag(const InstallProject& project, FieldCode field) {
    return ReadDecimal(project.GetFieldValue(kUninstallOptionsTask, SubTaskType::kGetValue, field)) != 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of the decimal floating-point literal that begins at `i` (leading blanks skipped before):
// a sign, digits with a fraction, an exponent; 0 when there are no digits. Hexadecimal, infinity
// and NaN are no decimal literals. Read here rather than with strtod, which would bring the C
// library's whole number parser into the program for one registry value: the first 19 digits
// count, scaled by the exponent, which is exact for every value of a few digits (4.9, 4.10, 10).
double DecimalLiteralValue(const std::string& s, std::size_t i) {
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t mantissa = 0;
    int used = 0;      // digits in the mantissa
    int exponent = 0;  // of ten, for the digits not in the mantissa and those after the point
    std::size_t digits = 0;
    const auto take = [&](bool afterPoint) {
        for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
            if (used < 19) {
                mantissa = mantissa * 10 + static_cast<uint64_t>(s[i] - '0');
                if (mantissa != 0) ++used;
                if (afterPoint) --exponent;
            } else if (!afterPoint) {
                ++exponent;
            }
        }
    };
    take(false);
    if (i < s.size() && s[i] == '.') {
        ++i;
        take(true);
    }
    if (digits == 0) return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) negativeExponent = s[j++] == '-';
        int written = 0;
        for (; j < s.size() && IsDigit(s[j]); ++j) {
            if (written < 100000) written = written * 10 + (s[j] - '0');
        }
        exponent += negativeExponent ? -written : written;
    }
    double value = static_cast<double>(mantissa);
    // Powers of ten up to 10^22 are exact doubles: one multiplication or division rounds once.
    for (; exponent > 22; exponent -= 22) value *= 1e22;
    for (; exponent < -22; exponent += 22) value /= 1e22;
    double scale = 1.0;
    for (int k = 0; k < (exponent < 0 ? -exponent : exponent); ++k) scale *= 10.0;
    // Stored as a double: the 32-bit build's x87 unit would otherwise return 80 bits, and the same
    // text read twice could compare unequal.
    volatile double result = exponent < 0 ? value / scale : value * scale;
    return negative ? -result : result;
}

// One value per component that the component step registered through Regsvr32: its path and
// the digest its file had while Regsvr32 ran (taken through the handle held meanwhile, never
// read again here, where the file may have changed since).
void RecordComponentDigests(const UninstallInputs& inputs, RegistryKey& key, const BoundString& versionKey) {
    if (inputs.registeredComponents != nullptr && !inputs.registeredComponents->empty()) {
        key.Open(versionKey + "\\" + kComponentDigestsKey, true);
        for (const auto& component : *inputs.registeredComponents) key.WriteString(component.first, component.second);
    }
    key.Close();
}

// The day in the entry's form, YYYYMMDD, from the local clock.
BoundString Today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const unsigned date = now.wYear * 10000u + now.wMonth * 100u + now.wDay;
    char text[9];
    for (int i = 7, rest = static_cast<int>(date); i >= 0; --i, rest /= 10)
        text[i] = static_cast<char>('0' + rest % 10);
    text[8] = '\0';
    return BoundString(text);
}

// The entry in the list of installed programs: DisplayName and UninstallString as every
// uninstaller of this runtime reads them, then what "Apps & features", package managers and
// software-distribution systems read. A value the project has no text for is not written: an
// empty Publisher or icon would show as an empty column, or a broken icon.
void WriteUninstallEntry(const UninstallInputs& inputs, const UninstallNames& names, RegistryKey& key) {
    key.Open(BoundString(kUninstallListKeyPath) + "\\" + names.title, true);
    key.WriteString(kDisplayNameValue, names.title);
    key.WriteString(kUninstallStringValue, names.uninstallerPath + " " + names.logPath);
    // Quoted, unlike UninstallString: a tool that runs it as it stands must not take a blank in
    // the Windows folder's path for the end of the program's name.
    key.WriteString(kQuietUninstallStringValue, "\"" + names.uninstallerPath + "\" /S " + names.logPath);
    key.WriteString(kDisplayVersionValue, SettingsValue(inputs.project, FieldCode::kProductVersion));
    const BoundString publisher = SettingsValue(inputs.project, FieldCode::kCompanyDesc);
    if (!publisher.IsEmpty()) key.WriteString(kPublisherValue, publisher);
    key.WriteString(kInstallLocationValue,
                    ExpandFolderVariable(FolderVariableName(FolderVariable::kInstallDir), inputs.installFolder));
    key.WriteString(kInstallDateValue, inputs.installDate.IsEmpty() ? Today() : inputs.installDate);
    // In KB, rounded up: what this run wrote into the product's folders.
    const int64_t kilobytes = (std::max<int64_t>(inputs.installedBytes, 0) + 1023) / 1024;
    key.WriteNumber(kEstimatedSizeValue, static_cast<uint32_t>(std::min<int64_t>(kilobytes, 0xFFFFFFFF)));
    const BoundString icon = SettingsValue(inputs.project, FieldCode::kAppFileIcon);
    if (!icon.IsEmpty()) key.WriteString(kDisplayIconValue, ExpandFolderVariable(icon, inputs.installFolder));
    // The setup repairs and the uninstaller removes; there is nothing to modify.
    key.WriteNumber(kNoModifyValue, 1);
    key.WriteNumber(kNoRepairValue, 1);
    const BoundString about = SettingsValue(inputs.project, FieldCode::kUrlInfoAbout);
    if (!about.IsEmpty()) key.WriteString(kUrlInfoAboutValue, about);
    const BoundString help = SettingsValue(inputs.project, FieldCode::kHelpLink);
    if (!help.IsEmpty()) key.WriteString(kHelpLinkValue, help);
    key.Close();
}

}  // namespace

UninstallNames UninstallNamesOf(const InstallProject& project, const LanguageTable& language,
                                const BoundString& installFolder) {
    UninstallNames names;
    names.title = language.GetMessage(MessageId::kProjectName);
    if (names.title.IsEmpty())
        names.title = SettingsValue(project, FieldCode::kProjectName) + " " +
                      SettingsValue(project, FieldCode::kProductVersion);
    names.description = language.GetMessage(MessageId::kUnInstallDesc) + names.title;
    names.logPath =
        Expand(FolderVariable::kInstallDir, "\\TarvInstall " + names.title + ".xml", installFolder);
    names.uninstallerPath = Expand(FolderVariable::kWindowsDirectory, "\\Tarv-UnInstall.exe", installFolder);
    return names;
}

double UninstallerStampValue(const BoundString& text) {
    const std::string& s = text.Bytes();
    std::size_t start = 0;
    while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
    return DecimalLiteralValue(s, start);
}

bool CheckUninstallerStamp(RegistryKey& key, const BoundString& productKeyPath) {
    key.Open(productKeyPath, true);
    const BoundString stamp = key.ReadString(kLastVersionValue);
    key.Close();
    return !stamp.IsEmpty() && UninstallerStampValue(stamp) > UninstallerStampValue(kUninstallerVersion);
}

void RegisterUninstallerFiles(const LanguageTable& language, const BoundString& installFolder,
                              RegistryKey& key, const BoundString& productKeyPath, InstallTransaction* changes) {
    const BoundString folder = Expand(FolderVariable::kSystemDirectory, "\\TarvInstall", installFolder);
    const BoundString section = folder + "\\" + language.GetLanguageCode() + ".ini";
    if (changes != nullptr) {
        changes->CreateFolderChain(folder);
        if (changes->BeforeWrite(section)) language.SaveLanguageSection(section);
    } else {
        CreateFolderChain(folder);
        language.SaveLanguageSection(section);
    }
    key.Open(productKeyPath, true);
    key.WriteString(kLastVersionValue, kUninstallerVersion);
    key.Close();
}

InstallProject UninstallLogOf(const InstallProject& project) {
    InstallProject log;
    for (int t = 0; t < project.TaskCount(); ++t) {
        const Task& task = project.TaskAt(t);
        Task copy(task.Id(), task.Type(), task.IsExecuted());
        for (int s = 0; s < task.SubTaskCount(); ++s) {
            SubTask sub = task.SubTaskAt(s);
            if (sub.Type() == SubTaskType::kStreamList) continue;
            if (sub.Type() == SubTaskType::kSolidFileList) sub.SetType(SubTaskType::kFileList);
            copy.AddSubTask(std::move(sub));
        }
        log.AddTask(std::move(copy));
    }
    return log;
}

namespace {

bool IsSolidProject(const InstallProject& project) {
    const Task* files = project.FindTask(TaskIdOfIndex(TaskIndex::kExtractFiles));
    if (files == nullptr) return false;
    for (int s = 0; s < files->SubTaskCount(); ++s)
        if (files->SubTaskAt(s).Type() == SubTaskType::kSolidFileList) return true;
    return false;
}

}  // namespace

bool RegisterUninstall(const UninstallInputs& inputs, RegistryKey& key,
                       const GroupShortcutMaker& makeShortcut, const CancelCheck& cancel) {
    const UninstallNames names = UninstallNamesOf(inputs.project, inputs.language, inputs.installFolder);
    const bool listEntry = UninstallFlag(inputs.project, FieldCode::kCreateUnInstall1);
    const bool shortcut = UninstallFlag(inputs.project, FieldCode::kCreateUnInstall2);

    bool logWritten = false;
    InstallProject solidLog;
    const bool solid = IsSolidProject(inputs.project);
    if (solid) solidLog = UninstallLogOf(inputs.project);
    InstallProject& log = solid ? solidLog : inputs.project;
    if ((listEntry || shortcut) && (inputs.changes == nullptr || inputs.changes->BeforeWrite(names.logPath))) {
        log.SetProjectPath(names.logPath);
        logWritten = log.SaveProject();
    }
    if (cancel && cancel()) return false;

    if (listEntry) WriteUninstallEntry(inputs, names, key);

    const BoundString projectName = SettingsValue(inputs.project, FieldCode::kProjectName);
    const BoundString version = SettingsValue(inputs.project, FieldCode::kProductVersion);
    const BoundString& group = inputs.programFolder;

    const BoundString versionKey = inputs.productKeyPath + "\\" + projectName + "\\" + version;
    key.Open(versionKey, true);
    key.WriteString(kProgramFolderValue, group.Left(group.Length() - 1));
    if (logWritten) key.WriteString(kLogDigestValue, BoundString(Sha256Hex(log.ProjectText().Bytes())));
    if (shortcut) {
        if (group.IsEmpty()) {
            key.WriteString(kUninstallLinkValue, "");
        } else {
            if (makeShortcut) makeShortcut(names.description, names.uninstallerPath, names.logPath);
            key.WriteString(kUninstallLinkValue, group + names.description + ".lnk");
        }
    }
    key.Close();
    if (logWritten) RecordComponentDigests(inputs, key, versionKey);

    key.Open(inputs.productKeyPath + "\\" + projectName, true);
    key.WriteString(
        "Path", ExpandFolderVariable(FolderVariableName(FolderVariable::kInstallDir), inputs.installFolder));
    key.WriteString(kVersionValue, version);
    key.Close();
    return true;
}

}  // namespace tarv
