#include "wizard/program_folder_page.h"

#include "resource_ids.h"

namespace tarv {

CSelectProgramFolder::CSelectProgramFolder(SetupSession& session)
    : WizardPage(IDD_PROGRAM_FOLDER, session, MessageId::kProgramFolderSubject, MessageId::kProgramFolderDesc) {}

BOOL CSelectProgramFolder::OnInitDialog() {
    WizardPage::OnInitDialog();
    ui::SetControlsFont(Handle(), normalFont_.Get(), {kFolderName});
    SetItemText(kFolderName, session_.programFolder);
    return TRUE;
}

}  // namespace tarv
