#include "wizard/register_info_page.h"

#include "engine/user_info.h"
#include "resource_ids.h"

namespace tarv {

CRegisterInfo::CRegisterInfo(SetupSession& session)
    : WizardPage(IDD_REGISTER_INFO, session, MessageId::kRegisterInfoSubject, MessageId::kRegisterInfoDesc) {}

BOOL CRegisterInfo::OnInitDialog() {
    WizardPage::OnInitDialog();
    userName_.Attach(Item(kUserName));
    company_.Attach(Item(kCompany));
    ui::SetControlsFont(Handle(), normalFont_.Get(), {kUserLabel, kUserName, kCompanyLabel, kCompany});
    ReadRegisteredUser();
    return TRUE;
}

void CRegisterInfo::ReadRegisteredUser() {
    // The tarv:: prefix selects the free function; the bare name would find this method, which
    // returns nothing.
    const UserInfo registered = tarv::ReadRegisteredUser();
    userName_.Text() = registered.userName;
    company_.Text() = registered.company;
}

void CRegisterInfo::AttachTask(const Task* task) {
    SetItemText(kCompanyLabel, Message(MessageId::kRegisterInfoCompanyDesc));
    SetItemText(kUserLabel, Message(MessageId::kRegisterInfoUserDesc));
    WizardPage::AttachTask(task);
}

void CRegisterInfo::OnCommand(int id, int code, HWND control) {
    // Changes in the two edits are handled here; other commands go to the base page.
    if (code == EN_CHANGE && id == kUserName) {
        userName_.OnChange();
    } else if (code == EN_CHANGE && id == kCompany) {
        company_.OnChange();
    } else {
        WizardPage::OnCommand(id, code, control);
    }
}

void CRegisterInfo::StoreUserInfo() {
    InstallTransaction* changes = session_.journal && session_.BeginChanges() ? &session_.transaction : nullptr;
    tarv::StoreUserInfo(task_, {userName_.Text(), company_.Text()}, session_.log, changes);
}

}  // namespace tarv
