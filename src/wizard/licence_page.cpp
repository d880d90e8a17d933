#include "wizard/licence_page.h"

#include "paths/folder_variables.h"
#include "project/setup_temp_files.h"
#include "resource_ids.h"

namespace tarv {

namespace {

// This button belongs to the frame, so it is looked up in the page's parent and not in the page.
constexpr int kFrameNext = 1001;

// Shows the document of the task's sub-tasks of `type`: each non-empty File field navigates to the
// temp file its FileType names. The File value names the document on the author's machine, so it
// only says whether there is one. A File without a FileType before it means the HTML document.
void LoadDocument(const SetupSession& session, const Task* task, SubTaskType type, const char* htmName,
                  const char* mhtName, CExplorer& explorer) {
    if (task == nullptr) return;
    for (int s = 0; s < task->SubTaskCount(); ++s) {
        const SubTask& subTask = task->SubTaskAt(s);
        if (subTask.Type() != type) continue;
        BoundString name = htmName;
        for (int f = 0; f < subTask.FieldCount(); ++f) {
            const Field& field = subTask.FieldAt(f);
            if (field.Code() == FieldCode::kFileType) {
                name = DocumentFileName(field.Value(), htmName, mhtName);
            } else if (field.Code() == FieldCode::kFile && !field.Value().IsEmpty()) {
                explorer.Navigate(
                    session.ExpandTemp(FolderVariableName(FolderVariable::kTempFileDir) + name));
            }
        }
    }
}

}  // namespace

BoundString DocumentFileName(const BoundString& fileType, const char* htmName, const char* mhtName) {
    return fileType.Upper() == "M" ? mhtName : htmName;
}

CReadSoftLicense::CReadSoftLicense(SetupSession& session)
    : WizardPage(IDD_LICENCE, session, MessageId::kReadSoftDocSubject, MessageId::kReadSoftDocDesc) {}

BOOL CReadSoftLicense::OnInitDialog() {
    WizardPage::OnInitDialog();
    explorer_.Create(Handle(), kDocument);
    ui::SetControlsFont(Handle(), normalFont_.Get(), {kAccept, kReject});
    return TRUE;
}

void CReadSoftLicense::AttachTask(const Task* task) {
    WizardPage::AttachTask(task);
    SetItemText(kAccept, Message(MessageId::kReadSoftDocAcceptDesc));
    SetItemText(kReject, Message(MessageId::kReadSoftDocRejectDesc));
    LoadDocument(session_, task, SubTaskType::kShowSoftDoc, kLicenceHtmTempFile, kLicenceMhtTempFile,
                 explorer_);
}

void CReadSoftLicense::ShowLicencePage() {
    // CheckRadioButton clears every button from the first id to the last, so accept and reject
    // need neighbouring ids. It sends no click, so OnCommand does not run and Next is not changed
    // here.
    CheckRadioButton(Handle(), kAccept, kReject, session_.licenceAccepted ? kAccept : kReject);
    Show(SW_SHOW);
}

void CReadSoftLicense::OnCommand(int id, int code, HWND control) {
    if (code == BN_CLICKED && (id == kAccept || id == kReject)) {
        // Kept as 1 or 0 in the session rather than in the page, so the answer is still there when
        // the page is shown again.
        session_.licenceAccepted = id == kAccept ? 1 : 0;
        EnableWindow(GetDlgItem(GetParent(Handle()), kFrameNext), id == kAccept ? TRUE : FALSE);
        return;
    }
    WizardPage::OnCommand(id, code, control);
}

CShowReadme::CShowReadme(SetupSession& session)
    : WizardPage(IDD_README, session, MessageId::kShowReadmeSubject, MessageId::kShowReadmeDesc) {}

BOOL CShowReadme::OnInitDialog() {
    WizardPage::OnInitDialog();
    explorer_.Create(Handle(), kDocument);
    return TRUE;
}

void CShowReadme::AttachTask(const Task* task) {
    WizardPage::AttachTask(task);
    LoadDocument(session_, task, SubTaskType::kShowReadme, kReadmeHtmTempFile, kReadmeMhtTempFile, explorer_);
}

}  // namespace tarv
