#include "startup/earlier_runs.h"

#include <windows.h>

#include "engine/install_commit.h"
#include "paths/folder_variables.h"
#include "program/exit_codes.h"
#include "project/product_version.h"
#include "sys/process_launch.h"
#include "transaction/recovery.h"
#include "transaction/undo_plan.h"

namespace tarv {

Recovery RecoverInterruptedInstallations(SetupSession& session, BoundString* title) {
    Recovery result = Recovery::kNothing;
    for (const BoundString& folder : JournalsOfProduct(session.Product().name)) {
        TakenJournal journal;
        bool inUse = false;
        if (!journal.Take(folder, &inUse)) {
            if (inUse) return Recovery::kInUse;
            continue;
        }
        *title = journal.State().product.title;
        if (!journal.State().committed) {
            LogLine(session.log, "an installation of %s did not finish: it is undone first",
                    journal.State().product.title.CStr());
            SilentRemovalUi ui;
            journal.RollBack(ui, session.log);
            result = Recovery::kUndone;
            continue;
        }
        // Committed: what is left is the earlier installation's leftovers, which the uninstaller
        // removes, and the journal.
        LogLine(session.log, "an installation of %s committed but did not finish: it is finished first",
                journal.State().product.title.CStr());
        const BoundString uninstaller =
            session.Expand(FolderVariableName(FolderVariable::kWindowsDirectory) + "\\Tarv-UnInstall.exe");
        const BoundString arguments = CommitArguments(folder, session.logFile);
        journal.Release();
        const uint32_t code = RunAndWait(uninstaller, arguments, SW_HIDE, false);
        if (code == kRunFailedExitCode) {
            LogFailure(session.log, GetLastError(), "the uninstaller could not be started: the journal %s goes",
                       folder.CStr());
            if (journal.Take(folder, &inUse)) journal.Drop(session.log);
        } else if (code != kExitSuccess && code != kExitRestartNeeded) {
            LogFailure(session.log, 0, "the uninstaller ended with %u", code);
        }
        result = Recovery::kFinished;
    }
    return result;
}

VersionStep DetectEarlierInstallation(SetupSession& session) {
    const TransactionProduct product = session.Product();
    session.earlier = tarv::DetectEarlierInstallation(product.name);
    const EarlierInstallation& earlier = session.earlier;
    if (!earlier.found) {
        LogLine(session.log, "%s is not installed on this computer", product.name.CStr());
        return VersionStep::kFirstInstallation;
    }
    LogLine(session.log, "installed: %s in %s (uninstall log %s%s)", earlier.title.CStr(), earlier.folder.CStr(),
            earlier.logPath.CStr(), earlier.logExists ? "" : ", missing");
    const int order = CompareProductVersions(product.version, earlier.version);
    if (order > 0) return VersionStep::kUpgrade;
    if (order < 0) return VersionStep::kDowngrade;
    return VersionStep::kRepair;
}

}  // namespace tarv
