#include "wizard/register_info_page.h"

#include "resource_ids.h"

namespace tarv {

CRegisterInfo::CRegisterInfo(SetupSession& session)
    : WizardPage(IDD_REGISTER_INFO, session, MessageId::kRegisterInfoSubject, MessageId::kRegisterInfoDesc) {}

BOOL CRegisterInfo::OnInitDialog() {
    WizardPage::OnInitDialog();
    ui::SetControlsFont(Handle(), normalFont_.Get(), {kUserName, kCompany});
    return TRUE;
}

void CRegisterInfo::StoreUserInfo() {}

}  // namespace tarv
