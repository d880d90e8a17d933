#include "wizard/licence_page.h"

#include "resource_ids.h"

namespace tarv {

namespace {
constexpr int kFrameNext = 1001;
}

CReadSoftLicense::CReadSoftLicense(SetupSession& session)
    : WizardPage(IDD_LICENCE, session, MessageId::kReadSoftDocSubject, MessageId::kReadSoftDocDesc) {}

BOOL CReadSoftLicense::OnInitDialog() {
    WizardPage::OnInitDialog();
    ui::SetControlsFont(Handle(), normalFont_.Get(), {kAccept, kReject});
    return TRUE;
}

void CReadSoftLicense::AttachTask(const Task* task) {
    WizardPage::AttachTask(task);
    SetItemText(kAccept, Message(MessageId::kReadSoftDocAcceptDesc));
    SetItemText(kReject, Message(MessageId::kReadSoftDocRejectDesc));
}

void CReadSoftLicense::ShowLicencePage() {
    CheckRadioButton(Handle(), kAccept, kReject, session_.licenceAccepted ? kAccept : kReject);
    Show(SW_SHOW);
}

void CReadSoftLicense::OnCommand(int id, int code, HWND control) {
    if (code == BN_CLICKED && (id == kAccept || id == kReject)) {
        session_.licenceAccepted = id == kAccept ? 1 : 0;
        EnableWindow(GetDlgItem(GetParent(Handle()), kFrameNext), id == kAccept ? TRUE : FALSE);
        return;
    }
    WizardPage::OnCommand(id, code, control);
}

CShowReadme::CShowReadme(SetupSession& session)
    : WizardPage(IDD_README, session, MessageId::kShowReadmeSubject, MessageId::kShowReadmeDesc) {}

}  // namespace tarv
