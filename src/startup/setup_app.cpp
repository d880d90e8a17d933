#include "startup/setup_app.h"

#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <memory>
#include <string>

#include "engine/install_folder.h"
#include "paths/folder_variables.h"
#include "program/win_run_log.h"
#include "program/win_talk.h"
#include "project/project_ids.h"
#include "project/setup_temp_files.h"
#include "startup/ad_picture.h"
#include "startup/earlier_runs.h"
#include "startup/loading_dialog.h"
#include "startup/setup_check.h"
#include "startup/silent_setup.h"
#include "sys/owned_handle.h"
#include "sys/process_launch.h"
#include "sys/program_lock.h"
#include "sys/registration_names.h"
#include "sys/registry_key.h"
#include "sys/system_probes.h"
#include "tarv_version.h"
#include "text/damaged_setup_text.h"
#include "text/lifecycle_texts.h"
#include "text/path_helpers.h"
#include "text/setup_texts.h"
#include "transaction/undo_plan.h"

namespace tarv {

namespace {

const BoundString kSettingsTask = TaskIdOfIndex(TaskIndex::kProjectSettings);
const BoundString kShortcutTask = TaskIdOfIndex(TaskIndex::kShortcuts);

BoundString TempFileName(const char* name) { return FolderVariableName(FolderVariable::kTempFileDir) + name; }

BoundString Setting(const SetupSession& session, FieldCode field) {
    return session.project.GetFieldValue(kSettingsTask, SubTaskType::kGetAllVar, field);
}

// The temp files without a window: a silent run. A missing volume is never asked for.
bool ExtractSilently(SetupSession& session) {
    session.reader.SetVolumePrompt(nullptr);
    session.installStop = 0;
    return ExtractTempFiles(session) && session.installStop == 0;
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

ExitCode Finish(SetupSession& session, ExitCode end) {
    CleanUpTempFiles(session);
    return end;
}

// What the setup says before the wizard (a message box, or nothing in a silent run), with the
// texts of the setup's language section once it is read.
class SetupTalk : public Talk {
public:
    // The wizard's caption once the product is known.
    SetupTalk(const SetupSession& session, bool loaded, BoundString programName)
        : Talk(session.silent, loaded ? session.language.GetMessage(MessageId::kProjectName) +
                                            session.language.GetMessage(MessageId::kInstallDesc)
                                      : BoundString("Setup")),
          session_(session),
          loaded_(loaded),
          programName_(std::move(programName)) {}

    const char* Text(SetupText text) const { return SetupTextOf(Lines(), text); }
    BoundString Text(LifecycleText text, const BoundString& first = BoundString(),
                     const BoundString& second = BoundString()) const {
        return LifecycleTextOf(Lines(), GetACP(), text, first, second);
    }
    BoundString Help() const { return SetupHelpText(Lines(), programName_); }

private:
    // The language section when the setup data could be read; English otherwise.
    const BoundStringList& Lines() const { return loaded_ ? session_.language.SectionLines() : none_; }

    const SetupSession& session_;
    bool loaded_;
    BoundString programName_;
    BoundStringList none_;
};

void OpenRunLog(RunLog& log, const CommandLineOptions& options, SetupSession& session, bool loaded,
                const BoundString& setupPath) {
    if (!options.log) return;
    const BoundString name =
        loaded ? session.language.GetMessage(MessageId::kProjectName) : FileNamePart(setupPath);
    if (log.Open(options.logFile.IsEmpty() ? RunLog::DefaultPath(FormatLogLine("TarvInstall Setup %s", name.CStr()))
                                           : options.logFile))
        session.logFile = log.Path();
}

// Whatever the run changed and did not commit (the user information stored, the install folder
// made, an installation stopped before its end): undone, quietly, before the run ends.
void UndoUncommitted(SetupSession& session) {
    if (!session.transaction.IsActive() || session.transaction.IsCommitted()) return;
    LogLine(session.log, "undoing what the setup changed before it ended");
    SilentRemovalUi ui;
    session.undone = session.transaction.Rollback(ui).failed == 0;
}

// An installation of the product that a crash interrupted: brought to its end first, and said.
// False when another setup of the product is running with it.
bool RecoverFirst(SetupSession& session, const SetupTalk& talk) {
    BoundString title;
    const Recovery recovery = RecoverInterruptedInstallations(session, &title);
    if (recovery == Recovery::kInUse) return false;
    if (recovery == Recovery::kNothing) return true;
    const BoundString text = talk.Text(
        recovery == Recovery::kUndone ? LifecycleText::kRecoveredUndone : LifecycleText::kRecoveredFinished, title);
    LogLine(session.log, "%s", text.CStr());
    talk.Box(text, MB_ICONINFORMATION);
    return true;
}

// A newer version on the computer: replaced only when the user agrees, or silently with
// /ALLOWDOWNGRADE. False when the setup must end, nothing changed.
bool DowngradeAllowed(SetupSession& session, const SetupTalk& talk, const CommandLineOptions& options) {
    const BoundString installed = session.earlier.title;
    const BoundString mine = session.Product().title;
    if (options.silent) {
        LogLine(session.log, options.allowDowngrade ? "%s replaces the newer %s (/ALLOWDOWNGRADE)"
                                                    : "%s would replace the newer %s: a silent run does not "
                                                      "without /ALLOWDOWNGRADE; nothing was changed",
                mine.CStr(), installed.CStr());
        return options.allowDowngrade;
    }
    const bool yes = talk.Ask(talk.Text(LifecycleText::kDowngrade, installed, mine),
                              MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
    LogLine(session.log, yes ? "the user chose to replace %s with the older %s"
                             : "the user chose to keep %s: nothing was changed",
            installed.CStr(), mine.CStr());
    return yes;
}

// A damaged setup file or volume: said in a message with the built-in texts (the language file
// may be the damaged part), logged in any case.
ExitCode Damaged(const SetupSession& session, const BoundString& file, bool volume, int filesInstalled) {
    LogFailure(session.log, 0, "%s %s is damaged or incomplete; %s", volume ? "the volume" : "the setup file",
               file.CStr(),
               filesInstalled >= 0 ? "the installation stopped"
               : session.undone    ? "the installation stopped and was undone: nothing was changed"
                                   : "nothing was installed");
    if (!session.silent)
        ShowDamagedMessage(
            GetACP(), DamagedSetupMessage(GetACP(), file, volume, filesInstalled, session.installFolder));
    return kExitDamaged;
}

// A volume that start-up needed was not found: the user cancelled its prompt, or a silent run had
// nobody to ask. Nothing was installed.
ExitCode VolumeMissing(const SetupSession& session) {
    LogLine(session.log, "a volume is missing: nothing was installed");
    return session.silent ? kExitFailed : kExitCancelled;
}

// Why the setup data could not be read, as an exit code, and the message for it.
ExitCode NotLoaded(const SetupSession& session, const BoundString& setupPath) {
    switch (session.setupData) {
    case SetupData::kTempFiles:
        return kExitTempFiles;
    case SetupData::kDamaged:
        if (session.reader.VolumeMissing()) return VolumeMissing(session);
        // A volume the language file needed, or the setup file itself.
        if (!session.reader.DamagedFile().IsEmpty())
            return Damaged(session, session.reader.DamagedFile(), !session.reader.DamagedFileIsSetup(), -1);
        return Damaged(session, setupPath, false, -1);
    case SetupData::kNone:
    case SetupData::kLoaded:
        break;
    }
    LogLine(session.log, "no setup data: not a setup file");
    // A program without its product cannot install anything; said, rather than ending unseen.
    if (!session.silent && !setupPath.IsEmpty())
        ShowDamagedMessage(GetACP(), DamagedSetupMessage(GetACP(), setupPath, false, -1, BoundString()));
    return kExitNoSetupData;
}

// The pass itself; RunSetup keeps the run log around it.
ExitCode RunSetupPass(SetupSession& session, const BoundString& setupPath, const StartupParts& parts,
                        const CommandLineOptions& options, RunLog& log) {
    LogLine(session.log, "TarvInstall setup %s%s: setup file %s", TARV_VERSION,
            (options.silent ? ", silent" : ""), setupPath.CStr());
    session.SetPageMetrics(GetScreenDpi());
    bool loaded = false;
    if (!setupPath.IsEmpty()) {
        std::unique_ptr<CheckProgressWindow> progress;
        if (!options.silent) progress = std::make_unique<CheckProgressWindow>(GetACP());
        loaded = LoadSetupData(session, setupPath, progress.get());
    }
    OpenRunLog(log, options, session, loaded, setupPath);
    const SetupTalk talk(session, loaded, FileNamePart(setupPath));

    if (!options.Ok()) {
        LogLine(session.log, "wrong command-line option: %s", options.error.CStr());
        talk.Box(FormatLogLine("%s\r\n%s\r\n\r\n%s", talk.Text(SetupText::kBadOption), options.error.CStr(),
                               talk.Help().CStr()),
                 MB_ICONERROR);
        return Finish(session, kExitBadOption);
    }
    if (options.help) {
        talk.Box(talk.Help(), MB_ICONINFORMATION);
        return Finish(session, kExitSuccess);
    }
    if (!loaded) return Finish(session, NotLoaded(session, setupPath));
    LogLine(session.log, "product %s, language section %s, %d file-list lines",
            session.language.GetMessage(MessageId::kProjectName).CStr(),
            session.language.GetLanguageCode().CStr(), session.fileList.Count());
    if (options.hasInstallFolder &&
        (!IsFullFolderPath(options.installFolder) || TrimInstallFolder(options.installFolder).IsEmpty())) {
        LogLine(session.log, "the install folder given with /D= cannot be used: %s",
                options.installFolder.CStr());
        talk.Box(FormatLogLine("%s\r\n%s", talk.Text(SetupText::kBadFolder), options.installFolder.CStr()),
                 MB_ICONERROR);
        return Finish(session, kExitBadOption);
    }
    const ProgramLock lock(SetupMutexName(Setting(session, FieldCode::kProjectName)), session.log);
    if (!lock.Alone() || !RecoverFirst(session, talk)) {
        LogLine(session.log, "another setup of this product is running");
        talk.Box(talk.Text(SetupText::kAlreadyRunning), MB_ICONWARNING);
        return Finish(session, kExitAlreadyRunning);
    }
    const bool extracted =
        options.silent ? ExtractSilently(session) : ExtractWithLoadingDialog(session, parts.volumePrompt);
    if (!extracted) {
        if (!session.reader.DamagedFile().IsEmpty())
            return Finish(session, Damaged(session, session.reader.DamagedFile(),
                                           !session.reader.DamagedFileIsSetup(), -1));
        if (session.reader.VolumeMissing()) return Finish(session, VolumeMissing(session));
        LogLine(session.log, "the temp files could not be written");
        return Finish(session, kExitTempFiles);
    }
    if (!options.silent) ShowSplash(session);
    SetWizardDefaults(session);
    static const char* const kSteps[] = {"a first installation", "an upgrade", "a repair", "a downgrade"};
    const VersionStep step = DetectEarlierInstallation(session);
    LogLine(session.log, "this is %s", kSteps[static_cast<int>(step)]);
    if (step == VersionStep::kDowngrade && !DowngradeAllowed(session, talk, options))
        return Finish(session, kExitNewerInstalled);
    if (options.hasInstallFolder) session.installFolder = TrimInstallFolder(options.installFolder);
    LogLine(session.log, "install folder %s (%s)", session.installFolder.CStr(),
            options.hasInstallFolder ? "from /D=" : "proposed");
    if (!RunPreInstallProgram(session)) return Finish(session, kExitPreInstallVeto);
    ExitCode end = kExitSuccess;
    if (options.silent) {
        end = RunSilentInstall(session, options.hasInstallFolder);
    } else {
        if (parts.wizard) parts.wizard(session);
        end = ExitCodeOfInstall(session);
    }
    UndoUncommitted(session);
    // Once undone, the damage changed nothing on this computer.
    if (session.installEnd == InstallEnd::kDamaged)
        end = Damaged(session, session.reader.DamagedFile(), !session.reader.DamagedFileIsSetup(),
                      session.undone ? -1 : session.filesInstalled);
    return Finish(session, end);
}

}  // namespace

BoundString ReadEarlierInstallPath(const SetupSession& session) {
    RegistryKey key(HKEY_LOCAL_MACHINE);
    key.Open(session.productKeyPath + "\\" + Setting(session, FieldCode::kProjectName), true);
    const BoundString path = key.ReadString(kPathValue);
    key.Close();
    return path;
}

void SetWizardDefaults(SetupSession& session) {
    session.programFolder =
        session.project.GetFieldValue(kShortcutTask, SubTaskType::kGetValue, FieldCode::kDescription);
    session.productKeyPath = kProductKeyPath;
    session.installFolder = session.Expand(Setting(session, FieldCode::kInstallPath));
    const BoundString earlier = ReadEarlierInstallPath(session);
    if (!earlier.IsEmpty()) session.installFolder = earlier;
}

bool ShowSplash(SetupSession& session) {
    // The field only switches the splash on; the picture is the temp file of the fixed name.
    if (Setting(session, FieldCode::kAdPicture).IsEmpty()) return false;
    const BoundString picture = session.ExpandTemp(TempFileName(kAdPictureTempFile));
    int width = 0;
    int height = 0;
    // A picture that cannot be read would leave an empty grey box on the screen for five seconds.
    if (!ReadPictureSize(picture, width, height)) return false;
    CShowAdPicture splash(picture);
    return splash.DoModal(nullptr) != -1;
}

bool RunPreInstallProgram(SetupSession& session) {
    if (Setting(session, FieldCode::kProvideForInstall).IsEmpty()) return true;
    const BoundString program = session.ExpandTemp(session.Expand(TempFileName(kProvideForInstallTempFile)));
    // Only the file the run wrote and holds: never whatever else may lie at that name.
    if (session.tempFolder.IsOpen() && !session.tempFolder.Holds(program)) {
        LogLine(session.log, "the pre-install program %s was not written by this run: not started; the setup goes on",
                program.CStr());
        return true;
    }
    LogLine(session.log, "the pre-install program %s runs: what it does is not undone with the installation",
            program.CStr());
    // Quoted when the temp folder has blanks in its path (Documents and Settings).
    const uint32_t exitCode = RunProgramAndWait(program, SW_SHOW, !session.silent);
    if (exitCode == kRunFailedExitCode) {
        LogFailure(session.log, GetLastError(),
                   "the pre-install program %s could not be started; the setup goes on", program.CStr());
    } else {
        LogLine(session.log, "the pre-install program %s ended with exit code %u%s", program.CStr(), exitCode,
                exitCode == 0 ? ": it declined the installation" : "");
    }
    return exitCode != 0;
}

ExitCode ExitCodeOfInstall(const SetupSession& session) {
    switch (session.installEnd) {
    case InstallEnd::kInstalled:
        return session.restartNeeded || session.filesAwaitRestart ? kExitRestartNeeded : kExitSuccess;
    case InstallEnd::kCancelled:
        return kExitCancelled;
    case InstallEnd::kVolumeMissing:  // the wizard's user cancelled the volume prompt
        return session.silent ? kExitFailed : kExitCancelled;
    case InstallEnd::kFailed:
    case InstallEnd::kJournal:
        return kExitFailed;
    case InstallEnd::kDiskFull:
        return kExitDiskFull;
    case InstallEnd::kDamaged:
        return kExitDamaged;
    case InstallEnd::kNotStarted:
        break;
    }
    return session.silent ? kExitFailed : kExitSuccess;
}

BoundString SetupMutexName(const BoundString& projectName) {
    return ProgramMutexName("TarvSetup-", projectName);
}

ExitCode RunSetup(SetupSession& session, const BoundString& setupPath, const StartupParts& parts,
                    const CommandLineOptions& options) {
    session.silent = options.silent;
    RunLog log;
    if (options.log) {
        log.Collect();
        session.log = &log;
        session.reader.SetEventLog(&log);
    }
    const ExitCode end = RunSetupPass(session, setupPath, parts, options, log);
    // The table of codes is in the documentation; the lines before say what happened.
    LogLine(session.log, "exit code %d", static_cast<int>(end));
    session.reader.SetEventLog(nullptr);
    session.log = nullptr;
    return end;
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
