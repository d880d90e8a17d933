#include "startup/setup_app.h"

#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include "paths/folder_variables.h"
#include "startup/ad_picture.h"
#include "startup/loading_dialog.h"
#include "sys/process_launch.h"
#include "sys/registry_key.h"
#include "sys/system_probes.h"

namespace tarv {

namespace {

const BoundString kSettingsTask = "2401";
const BoundString kShortcutTask = "2404";

BoundString TempFileName(const char* name) { return FolderVariableName(FolderVariable::kTempFileDir) + name; }

BoundString Setting(const SetupSession& session, FieldCode field) {
    return session.project.GetFieldValue(kSettingsTask, SubTaskType::kGetAllVar, field);
}

// The loading dialog extracts the temp files; false when one could not be written.
bool ExtractWithLoadingDialog(SetupSession& session, VolumePrompt* prompt) {
    session.reader.SetVolumePrompt(prompt);
    CLoadingDlg loading(session);
    const INT_PTR shown = loading.DoModal(nullptr);
    session.reader.SetVolumePrompt(nullptr);
    // A dialog that could not even be created has extracted nothing.
    if (shown == -1 || !loading.Done()) return false;
    return session.installStop == 0;
}

StartupEnd Finish(SetupSession& session, StartupEnd end) {
    CleanUpTempFiles(session);
    return end;
}

}  // namespace

BoundString ThisProgramPath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return BoundString();
    return BoundString(path);
}

BoundString ReadEarlierInstallPath(const SetupSession& session) {
    RegistryKey key(HKEY_LOCAL_MACHINE);
    key.Open(session.productKeyPath + "\\" + Setting(session, FieldCode::kProjectName), true);
    const BoundString path = key.ReadString("Path");
    key.Close();
    return path;
}

void SetWizardDefaults(SetupSession& session) {
    session.programFolder =
        session.project.GetFieldValue(kShortcutTask, SubTaskType::kGetValue, FieldCode::kDescription);
    session.productKeyPath = "\\SOFTWARE\\TarvSoft\\TarvInstall";
    session.installFolder = session.Expand(Setting(session, FieldCode::kInstallPath));
    const BoundString earlier = ReadEarlierInstallPath(session);
    if (!earlier.IsEmpty()) session.installFolder = earlier;
}

bool ShowSplash(SetupSession& session) {
    // The field only switches the splash on; the picture is the temp file of the fixed name.
    if (Setting(session, FieldCode::kAdPicture).IsEmpty()) return false;
    const BoundString picture = session.ExpandTemp(TempFileName("\\~TarvInstall-AdPicture.bmp"));
    int width = 0;
    int height = 0;
    // A picture that cannot be read would leave an empty grey box on the screen for five seconds.
    if (!ReadPictureSize(picture, width, height)) return false;
    CShowAdPicture splash(picture);
    return splash.DoModal(nullptr) != -1;
}

bool RunPreInstallProgram(SetupSession& session) {
    if (Setting(session, FieldCode::kProvideForInstall).IsEmpty()) return true;
    const BoundString program =
        session.ExpandTemp(session.Expand(TempFileName("\\~TarvInstall-ProvideForInstall.exe")));
    // Quoted when the temp folder has blanks in its path (Documents and Settings).
    return RunProgramAndWait(program, SW_SHOW) != 0;
}

StartupEnd RunSetup(SetupSession& session, const BoundString& setupPath, const StartupParts& parts) {
    session.SetPageMetrics(GetScreenDpi());
    if (setupPath.IsEmpty() || !LoadSetupData(session, setupPath))
        return Finish(session, StartupEnd::kNoSetupData);
    if (!ExtractWithLoadingDialog(session, parts.volumePrompt))
        return Finish(session, StartupEnd::kTempFilesFailed);
    ShowSplash(session);
    SetWizardDefaults(session);
    if (!RunPreInstallProgram(session)) return Finish(session, StartupEnd::kPreInstallDeclined);
    if (parts.wizard) parts.wizard(session);
    return Finish(session, StartupEnd::kWizardClosed);
}

SetupUiScope::SetupUiScope() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    if (!InitCommonControlsEx(&controls)) InitCommonControls();
    oleInitialised_ = SUCCEEDED(OleInitialize(nullptr));
}

SetupUiScope::~SetupUiScope() {
    if (oleInitialised_) OleUninitialize();
}

}  // namespace tarv
