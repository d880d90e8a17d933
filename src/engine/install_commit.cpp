#include "engine/install_commit.h"

#include <windows.h>

#include "engine/uninstall_registration.h"
#include "paths/folder_variables.h"
#include "program/exit_codes.h"
#include "sys/process_launch.h"
#include "transaction/journal_folder.h"

namespace tarv {

BoundString CommitArguments(const BoundString& journalFolder, const BoundString& setupLogFile) {
    BoundString command = "/S";
    if (!setupLogFile.IsEmpty()) {
        const bool dotLog = setupLogFile.Length() > 4 &&
                            setupLogFile.Mid(setupLogFile.Length() - 3).Upper() == ".LOG";
        const BoundString base = dotLog ? setupLogFile.Left(setupLogFile.Length() - 4) : setupLogFile;
        command += " \"/LOG=" + base + " (earlier version).log\"";
    }
    return command + " \"/TRANSACTION=" + journalFolder + "\"";
}

bool FinishCommit(SetupSession& session) {
    InstallTransaction& transaction = session.transaction;
    const EarlierInstallation& earlier = transaction.Earlier();
    if (!earlier.found) {
        transaction.Finish();
        return false;
    }
    const BoundString uninstaller =
        session.Expand(FolderVariableName(FolderVariable::kWindowsDirectory) + "\\Tarv-UnInstall.exe");
    const BoundString folder = transaction.Folder();
    const BoundString arguments = CommitArguments(folder, session.logFile);
    LogLine(session.log, "the earlier installation %s in %s goes: %s", earlier.title.CStr(), earlier.folder.CStr(),
            ProgramCommandLine(uninstaller, arguments).CStr());
    if (session.log != nullptr) session.log->Flush();
    // The uninstaller takes the journal over: this run lets it go first.
    transaction.Release();
    const uint32_t code = RunAndWait(uninstaller, arguments, SW_HIDE, false);
    if (code == kRunFailedExitCode) {
        LogFailure(session.log, GetLastError(),
                   "the uninstaller could not be started: what only %s had stays on the computer",
                   earlier.title.CStr());
        DropJournalFolder(folder, session.log);
        transaction.Finish();
        return false;
    }
    // The uninstaller drops the journal when it is done with it; should it have stopped before,
    // the next run of the setup or the uninstaller finds the journal and finishes.
    transaction.HandOver();
    if (code == kExitRestartNeeded) {
        LogLine(session.log, "the earlier installation's files in use go at the next restart");
        return true;
    }
    if (code != kExitSuccess)
        LogFailure(session.log, 0,
                   "some of what only %s had could not be removed (the uninstaller ended with %u; its run log "
                   "names them)",
                   earlier.title.CStr(), code);
    return false;
}

}  // namespace tarv
