#include "wizard/install_process_page.h"

#include <commctrl.h>

#include "resource_ids.h"
#include "wizard/setup_frame.h"

namespace tarv {

namespace {
constexpr int kStatusLine = 1017;
constexpr int kProgressBar = 1018;
constexpr UINT kSignalDelay = 100;
}  // namespace

CInstallProcess::CInstallProcess(SetupSession& session, VolumePrompt* volumePrompt, InstallSteps steps)
    : WizardPage(IDD_INSTALL_PROCESS, session, MessageId::kInstallProcessSubject,
                 MessageId::kInstallProcessDesc),
      volumePrompt_(volumePrompt),
      steps_(std::move(steps)) {}

BOOL CInstallProcess::OnInitDialog() {
    WizardPage::OnInitDialog();
    // Set only here, as the member starts out false: before the dialog exists there are no
    // controls to report to, so a call to StartInstallWorker starts nothing.
    workerNotStarted_ = true;
    ui::SetControlsFont(Handle(), normalFont_.Get(), {kStatusLine});
    SetItemText(kStatusLine, Message(MessageId::kInstallProcessDesc2));
    return TRUE;
}

void CInstallProcess::StartInstallWorker() {
    if (workerNotStarted_) {
        // Cleared before the thread starts, so showing the page again cannot start a second
        // installation.
        workerNotStarted_ = false;
        // The tarv:: is needed: inside the class the plain name means this method, not the free
        // function that starts the thread.
        worker_ = tarv::StartInstallWorker(session_, *this, steps_);
    }
    Show(SW_SHOW);
}

// The worker thread's calls below are synchronous window messages: the UI thread, in the frame's
// modal loop, serves them while the worker waits.
void CInstallProcess::SetInstallStatus(const BoundString& text) { SetItemText(kStatusLine, text); }

void CInstallProcess::SetInstallProgress(int percent) {
    SendDlgItemMessageA(Handle(), kProgressBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

bool CInstallProcess::AskWriteError(const BoundString& caption, const BoundString& text) {
    // No is the default button, so pressing Enter by habit does not agree. Anything but Yes, even
    // a box that could not be shown, counts as false.
    return MessageBoxA(Frame(), text.CStr(), caption.CStr(), MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) ==
           IDYES;
}

bool CInstallProcess::AskCancel(const BoundString& caption, const BoundString& text) {
    return MessageBoxA(Frame(), text.CStr(), caption.CStr(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
           IDYES;
}

void CInstallProcess::BeginUndo() { EnableWindow(GetDlgItem(Frame(), IDCANCEL), FALSE); }

void CInstallProcess::EndInstall(bool success) {
    // The timer's id carries the outcome. The call returns at once, so the worker does not wait
    // for what the frame does next.
    SetTimer(Frame(), success ? CSetupFrame::kSuccessTimer : CSetupFrame::kCloseTimer, kSignalDelay, nullptr);
}

BoundString CInstallProcess::AskForVolume(const BoundString& expectedPath, int volumeNumber) {
    if (volumePrompt_ == nullptr) return BoundString();
    return volumePrompt_->AskForVolume(expectedPath, volumeNumber);
}

void CInstallProcess::ShowMainWindow(bool visible) {
    // Synchronous, so the frame is really hidden before the prompt appears.
    ShowWindow(Frame(), visible ? SW_SHOW : SW_HIDE);
}

}  // namespace tarv
