#include "uninstall/uninstall_window.h"

#include <commctrl.h>

#include "resource_ids.h"

namespace tarv {
namespace {

constexpr int kProcessText = 1019;
constexpr int kStatusLine = 1017;
constexpr int kProgressBar = 1018;
// Posted by the removal's thread when it has ended.
constexpr UINT kWorkDone = WM_APP + 1;

}  // namespace

CUninstallProgress::CUninstallProgress(const UninstallTexts& texts, BoundString caption, Work work)
    : ui::Dialog(IDD_UNINSTALL_PROGRESS),
      texts_(texts),
      caption_(std::move(caption)),
      work_(std::move(work)) {}

CUninstallProgress::~CUninstallProgress() { WaitForWork(); }

void CUninstallProgress::WaitForWork() {
    if (thread_.IsOpen()) WaitForSingleObject(thread_.Get(), INFINITE);
}

DWORD WINAPI CUninstallProgress::WorkProc(LPVOID self) {
    auto* window = static_cast<CUninstallProgress*>(self);
    window->outcome_ = window->work_(*window);
    PostMessageA(window->window_, kWorkDone, 0, 0);
    return 0;
}

BOOL CUninstallProgress::OnInitDialog() {
    SetWindowTextA(Handle(), caption_.CStr());
    SetItemText(kProcessText, texts_.Get(UninstallText::kProcess));
    SetItemText(IDCANCEL, texts_.Get(UninstallText::kCancelButton));
    SendDlgItemMessageA(Handle(), kProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    window_ = Handle();
    DWORD id = 0;
    thread_.Reset(CreateThread(nullptr, 0, WorkProc, this, 0, &id));
    // Without a thread the removal cannot begin: it counts as failed, nothing was removed.
    if (!thread_.IsOpen()) {
        outcome_.failed = 1;
        End(IDCANCEL);
    }
    return TRUE;
}

void CUninstallProgress::OnCancel() {
    // Escape, the close box and Cancel only ask the removal to stop; it asks the user itself.
    stopRequest_ = 1;
}

INT_PTR CUninstallProgress::OnMessage(UINT message, WPARAM, LPARAM, bool& handled) {
    handled = message == kWorkDone;
    if (handled) {
        WaitForWork();
        End(IDOK);
    }
    return 0;
}

void CUninstallProgress::SetStatus(const BoundString& text) { SetItemText(kStatusLine, text); }

void CUninstallProgress::SetProgress(int percent) {
    SendDlgItemMessageA(Handle(), kProgressBar, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

bool CUninstallProgress::StopRequested() {
    if (stopRequest_.load() == 0) return false;
    EnableItem(IDCANCEL, false);
    const bool stop = MessageBoxA(Handle(), texts_.Get(UninstallText::kCancelQuestion).CStr(),
                                  caption_.CStr(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    // A Cancel pressed while the question was up is the same question.
    stopRequest_ = 0;
    EnableItem(IDCANCEL, !stop);
    return stop;
}

bool CUninstallProgress::AskRemoveSharedFile(const BoundString& path) {
    const BoundString text =
        texts_.Get(UninstallText::kSharedFile1) + path + texts_.Get(UninstallText::kSharedFile2);
    return MessageBoxA(Handle(), text.CStr(), caption_.CStr(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
           IDYES;
}

}  // namespace tarv
