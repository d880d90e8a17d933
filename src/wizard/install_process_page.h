// CInstallProcess: the progress page. Showing it starts the install worker (once per run); the
// worker reaches the user only through this page: status line, progress bar, message boxes owned
// by the frame, the volume prompt, and the end signal as a timer on the frame.
#pragma once

#include "engine/install_worker.h"
#include "engine/worker_ui.h"
#include "wizard/wizard_page.h"

namespace tarv {

class CInstallProcess : public WizardPage, public WorkerUi {
public:
    // `volumePrompt` asks for a missing volume (nullptr: a missing volume stops the installation);
    // `steps` are the steps after the file list.
    CInstallProcess(SetupSession& session, VolumePrompt* volumePrompt, InstallSteps steps);

    // Starts the worker the first time; shows the page every time.
    void StartInstallWorker();

    // WorkerUi, called from the worker thread.
    void SetInstallStatus(const BoundString& text) override;
    void SetInstallProgress(int percent) override;
    bool AskWriteError(const BoundString& caption, const BoundString& text) override;
    bool AskCancel(const BoundString& caption, const BoundString& text) override;
    void BeginUndo() override;
    void EndInstall(bool success) override;
    BoundString AskForVolume(const BoundString& expectedPath, int volumeNumber) override;
    void ShowMainWindow(bool visible) override;

protected:
    BOOL OnInitDialog() override;

private:
    HWND Frame() const { return GetParent(Handle()); }

    VolumePrompt* volumePrompt_;
    InstallSteps steps_;
    bool workerNotStarted_ = false;
    WorkerThread worker_;
};

}  // namespace tarv
