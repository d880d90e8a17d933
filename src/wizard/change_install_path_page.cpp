#include "wizard/change_install_path_page.h"

#include "resource_ids.h"

namespace tarv {

CChangeInstallPath::CChangeInstallPath(SetupSession& session)
    : WizardPage(IDD_CHANGE_PATH, session, MessageId::kChangePathSubject, MessageId::kChangePathDesc) {}

BOOL CChangeInstallPath::OnInitDialog() {
    WizardPage::OnInitDialog();
    ui::SetControlsFont(Handle(), normalFont_.Get(), {kPath});
    SendDlgItemMessageA(Handle(), kPath, EM_LIMITTEXT, kMaxPath, 0);
    SetItemText(kPath, session_.installFolder);
    return TRUE;
}

}  // namespace tarv
