#include "wizard/register_info_page.h"

#include "paths/os_version.h"
#include "resource_ids.h"
#include "sys/registry_operations.h"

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
    // Windows 98 and Me keep the registered user in the Windows key, the NT family in its own.
    const OsVersionCode version = GetOsVersionCode();
    const bool windows9x = version == OsVersionCode::kWindows98 || version == OsVersionCode::kWindowsMe;
    const BoundString keyPath = windows9x ? "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion"
                                          : "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    RegistryKey key(HKEY_LOCAL_MACHINE);
    key.Open(keyPath, true);
    userName_.Text() = key.ReadString("RegisteredOwner");
    company_.Text() = key.ReadString("RegisteredOrganization");
}

void CRegisterInfo::AttachTask(const Task* task) {
    SetItemText(kCompanyLabel, Message(MessageId::kRegisterInfoCompanyDesc));
    SetItemText(kUserLabel, Message(MessageId::kRegisterInfoUserDesc));
    WizardPage::AttachTask(task);
}

void CRegisterInfo::OnCommand(int id, int code, HWND control) {
    if (code == EN_CHANGE && id == kUserName) {
        userName_.OnChange();
    } else if (code == EN_CHANGE && id == kCompany) {
        company_.OnChange();
    } else {
        WizardPage::OnCommand(id, code, control);
    }
}

void CRegisterInfo::StoreUserInfo() {
    if (task_ == nullptr) return;
    RegistryKey key(HKEY_LOCAL_MACHINE);
    for (int s = 0; s < task_->SubTaskCount(); ++s) {
        const SubTask& subTask = task_->SubTaskAt(s);
        if (subTask.Type() != SubTaskType::kEditBox) continue;
        for (int f = 0; f < subTask.FieldCount(); ++f) {
            const Field& field = subTask.FieldAt(f);
            if (field.Code() != FieldCode::kDescription) continue;
            // An empty text makes the operation store the sub-task's own RegVarValue.
            switch (MessageIdOfPlaceholder(field.Value())) {
            case MessageId::kRegisterInfoCompanyDesc:
                RunRegistrySubTask(key, subTask, company_.Text());
                break;
            case MessageId::kRegisterInfoUserDesc:
                RunRegistrySubTask(key, subTask, userName_.Text());
                break;
            default:
                break;
            }
        }
    }
    key.Close();
}

}  // namespace tarv
