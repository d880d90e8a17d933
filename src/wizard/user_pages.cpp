/*
 * Prepares the pages' edit controls when their dialogs are created. The program folder and install
 * path start from the session's values, and the frame reads the user's text back through the
 * accessors when it leaves those pages.
 */
#include "wizard/user_pages.h"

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

CSelectProgramFolder::CSelectProgramFolder(SetupSession& session)
    : WizardPage(IDD_PROGRAM_FOLDER, session, MessageId::kProgramFolderSubject, MessageId::kProgramFolderDesc) {}

BOOL CSelectProgramFolder::OnInitDialog() {
    // Comes first because it creates normalFont_, used on the next line.
    WizardPage::OnInitDialog();
    ui::SetControlsFont(Handle(), normalFont_.Get(), {kFolderName});
    SetItemText(kFolderName, session_.programFolder);
    return TRUE;
}

CChangeInstallPath::CChangeInstallPath(SetupSession& session)
    : WizardPage(IDD_CHANGE_PATH, session, MessageId::kChangePathSubject, MessageId::kChangePathDesc) {}

BOOL CChangeInstallPath::OnInitDialog() {
    WizardPage::OnInitDialog();
    ui::SetControlsFont(Handle(), normalFont_.Get(), {kPath});
    // Limits what the user can type or paste; text set by the program, as below, is not cut by it.
    SendDlgItemMessageA(Handle(), kPath, EM_LIMITTEXT, kMaxPath, 0);
    SetItemText(kPath, session_.installFolder);
    return TRUE;
}

}  // namespace tarv
