// The install worker's one way to the user: the progress page implements it with synchronous
// window messages and SetTimer on the frame; tests implement it with scripted answers. Every call
// comes from the worker thread.
#pragma once

#include "payload/payload_reader.h"
#include "text/bound_string.h"

namespace tarv {

// The volume prompt (AskForVolume, ShowMainWindow) is the payload reader's own callback, so the
// worker hands this object to the reader for the length of its run.
class WorkerUi : public VolumePrompt {
public:
    virtual ~WorkerUi() = default;

    // The status line of the progress page.
    virtual void SetInstallStatus(const BoundString& text) = 0;
    // The progress bar, 0 to 100.
    virtual void SetInstallProgress(int percent) = 0;
    // A file could not be written: true (Yes) stops the installation, false (No) goes on.
    // A message box owned by the frame: MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2.
    virtual bool AskWriteError(const BoundString& caption, const BoundString& text) = 0;
    // The user pressed Cancel: true (Yes) aborts, false (No) goes on.
    // A message box owned by the frame: MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2.
    virtual bool AskCancel(const BoundString& caption, const BoundString& text) = 0;
    // The installation is being undone: nothing can stop that, so Cancel is taken away.
    virtual void BeginUndo() {}
    // The worker's last call: success (the frame moves on to the finish page) or abort (the frame
    // closes the wizard).
    virtual void EndInstall(bool success) = 0;
};

}  // namespace tarv
