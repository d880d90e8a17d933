#include "startup/silent_setup.h"

#include <windows.h>

#include "engine/install_folder.h"
#include "engine/install_worker.h"
#include "engine/user_info.h"
#include "project/project_ids.h"

namespace tarv {
namespace {

// The install worker's way to a user who is not there: every question has its silent answer.
class SilentWorkerUi : public WorkerUi {
public:
    explicit SilentWorkerUi(const SetupSession& session) : session_(session) {}

    void SetInstallStatus(const BoundString&) override {}
    void SetInstallProgress(int) override {}
    // Going on would leave an installation with a file missing and report success.
    bool AskWriteError(const BoundString&, const BoundString&) override {
        LogLine(session_.log, "a silent run stops here");
        return true;
    }
    // Nobody can press Cancel; should the flag be set anyway, the installation goes on.
    bool AskCancel(const BoundString&, const BoundString&) override { return false; }
    void EndInstall(bool) override {}
    // Volumes are looked for beside the setup file only.
    BoundString AskForVolume(const BoundString&, int) override { return BoundString(); }

private:
    const SetupSession& session_;
};

TaskIndex IndexOf(const Task& task) { return TaskIndexOf(task.Id()); }

// The run's transaction, begun at its first change; none when its journal cannot be written (the
// worker then stops before it changes anything).
InstallTransaction* Changes(SetupSession& session) {
    if (!session.journal || !session.BeginChanges()) return nullptr;
    return &session.transaction;
}

// The pages before the progress page, as the wizard's Next would pass them with the proposed
// choices. False when the progress page is never reached.
bool PassPages(SetupSession& session) {
    InstallProject& project = session.project;
    if (project.TaskCount() == 0 || !project.Cursor().HasPages()) return false;
    for (const Task* task = &project.CurrentPageTask(); task != nullptr; task = project.NextPageTask()) {
        switch (IndexOf(*task)) {
        case TaskIndex::kLicencePage:
            session.licenceAccepted = 1;
            LogLine(session.log, "the licence agreement is accepted (silent run)");
            break;
        case TaskIndex::kUserInfoPage:
            StoreUserInfo(task, ReadRegisteredUser(), session.log, Changes(session));
            break;
        case TaskIndex::kProgressPage:
            return true;
        default:
            break;
        }
    }
    return false;
}

// What the wizard's finish would have offered after a successful installation: a restart is
// recorded in the session as the wizard records it.
void AfterInstall(SetupSession& session) {
    const Task* next = session.project.NextPageTask();
    if (next != nullptr && IndexOf(*next) == TaskIndex::kFinishPage1) {
        session.restartNeeded = true;
        LogLine(session.log, "a restart is needed; a silent run never restarts Windows");
        return;
    }
    if (next != nullptr && IndexOf(*next) == TaskIndex::kFinishPage2)
        LogLine(session.log, "a silent run starts none of the finish page's programs");
}

}  // namespace

ExitCode RunSilentInstall(SetupSession& session, bool folderFromCommandLine) {
    const BoundString folder = TrimInstallFolder(session.installFolder);
    InstallTransaction* changes = folder.IsEmpty() ? nullptr : Changes(session);
    session.NoteInstallFolder(folder);
    if (folder.IsEmpty() || !UseInstallFolder(folder, changes)) {
        LogFailure(session.log, GetLastError(), "the install folder %s cannot be used",
                   session.installFolder.CStr());
        return folderFromCommandLine ? kExitBadOption : kExitFailed;
    }
    session.installFolder = folder;
    if (!PassPages(session)) {
        LogLine(session.log, "the project shows no progress page: nothing was installed");
        return kExitFailed;
    }
    SilentWorkerUi ui(session);
    session.cancelRequest = 0;
    InstallWorker worker(session, ui, DefaultInstallSteps());
    worker.Run();
    if (session.installEnd == InstallEnd::kInstalled) {
        if (session.filesAwaitRestart)
            LogLine(session.log, "files in use are replaced at the next restart; a silent run never restarts Windows");
        AfterInstall(session);
    }
    return ExitCodeOfInstall(session);
}

}  // namespace tarv
