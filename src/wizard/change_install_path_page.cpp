#include "wizard/change_install_path_page.h"

#include <commctrl.h>

#include "paths/folder_variables.h"
#include "project/project_ids.h"
#include "resource_ids.h"
#include "sys/system_probes.h"

namespace tarv {

CChangeInstallPath::CChangeInstallPath(SetupSession& session)
    : WizardPage(IDD_CHANGE_PATH, session, MessageId::kChangePathSubject, MessageId::kChangePathDesc) {}

BOOL CChangeInstallPath::OnInitDialog() {
    WizardPage::OnInitDialog();
    ui::SetControlsFont(Handle(), normalFont_.Get(), {kDescription, kPath, kDrives, kRequiredSpace});
    path_.Attach(Item(kPath));
    SendDlgItemMessageA(Handle(), kPath, EM_LIMITTEXT, kMaxPath, 0);
    initialPath_ = session_.installFolder;
    path_.Text() = initialPath_;
    programFiles_ = session_.Expand(FolderVariableName(FolderVariable::kProgramFiles));
    tail_ = FolderTailOf(initialPath_, programFiles_);
    SetItemText(kRequiredSpace,
                RequiredSpaceText(Message(MessageId::kChangePathSoftSizeDesc1), RequiredSize(),
                                  Message(MessageId::kChangePathSoftSizeDesc2)));
    SetItemText(kDescription, Message(MessageId::kChangePathDesc2));
    FillDriveList();
    tree_.Attach(Item(kTree));
    const BoundString letter = initialPath_.Left(1).Upper();
    if (letter.IsEmpty() || letter.At(0) < 'A' || letter.At(0) > 'Z') {
        // No drive to start on: all drives, nothing picked, the path left as it is.
        tree_.DisplayTree(BoundString(), false);
        return TRUE;
    }
    tree_.DisplayTree(letter + ":", false);
    tree_.SetSelPath(letter + ":");
    return TRUE;
}

BoundString CChangeInstallPath::RequiredSize() const {
    return session_.project.GetFieldValue(TaskIdOfIndex(TaskIndex::kProjectSettings), SubTaskType::kGetAllVar,
                                          FieldCode::kSoftwareSize);
}

// Needs initialPath_ to be set already. If its drive is not among the fixed ones, no entry is
// preselected.
void CChangeInstallPath::FillDriveList() {
    HWND combo = Item(kDrives);
    const BoundString before = Message(MessageId::kChangePathFreeSpaceDesc1);
    const BoundString afterLetter = Message(MessageId::kChangePathFreeSpaceDesc2);
    const BoundString after = Message(MessageId::kChangePathFreeSpaceDesc3);
    const BoundString initialDrive = initialPath_.Left(1).Upper();
    for (const FixedDrive& drive : ListFixedDrives()) {
        const BoundString letter(std::string(1, drive.letter));
        // Must stay in step with the combo's entries: OnDriveChosen uses the entry's position as
        // the index here.
        driveRoots_.push_back(letter + ":\\");
        const BoundString entry = DriveEntryText(before, drive.letter, afterLetter, drive.freeMiB, after);
        const LRESULT index = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.CStr()));
        // CB_SETCURSEL sends no CBN_SELENDOK, so preselecting does not rebuild the tree.
        if (letter == initialDrive) SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void CChangeInstallPath::OnCommand(int id, int code, HWND control) {
    if (id == kPath && code == EN_CHANGE) {
        path_.OnChange();
    } else if (id == kDrives && code == CBN_SELENDOK) {
        OnDriveChosen();
    } else {
        WizardPage::OnCommand(id, code, control);
    }
}

void CChangeInstallPath::OnDriveChosen() {
    const LRESULT index = SendDlgItemMessageA(Handle(), kDrives, CB_GETCURSEL, 0, 0);
    // The list and the roots are filled together; anything else is no drive of ours.
    if (index < 0 || static_cast<std::size_t>(index) >= driveRoots_.size()) return;
    const BoundString root = driveRoots_[static_cast<std::size_t>(index)];
    tree_.DisplayTree(root, false);
    tree_.SetSelPath(root);
}

void CChangeInstallPath::OnTreeSelectionChanged(HTREEITEM item) {
    // The new item is null when the tree loses its selection; the path field then keeps its text.
    if (item == nullptr) return;
    // Replaces typed text too. The tail comes from the starting path, not from the field, so
    // repeated picks do not pile up tails.
    path_.Text() = PathForPickedFolder(tree_.GetFullPath(item), tail_, programFiles_);
}

INT_PTR CChangeInstallPath::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam, bool& handled) {
    handled = false;
    if (message != WM_NOTIFY) return 0;
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || header->idFrom != kTree) return 0;
    // The item handle and state lie at the same places in the ANSI and the wide form.
    const auto& info = *reinterpret_cast<const NMTREEVIEWA*>(lParam);
    // The lParam is read as a tree view notice only for the codes below; others return with
    // handled still false.
    switch (header->code) {
    case TVN_SELCHANGEDA:
    case TVN_SELCHANGEDW:
        OnTreeSelectionChanged(info.itemNew.hItem);
        break;
    case TVN_ITEMEXPANDINGA:
    case TVN_ITEMEXPANDINGW:
        tree_.OnItemExpanding(info);
        break;
    default:
        return 0;
    }
    handled = true;
    // A dialog hands back a notice's result through DWLP_MSGRESULT; for the expanding notices 0
    // lets the branch open and nonzero would block it.
    SetWindowLongPtrA(Handle(), DWLP_MSGRESULT, 0);
    return 0;
}

// As a member, path_ outlives the window, so it is detached from the edit control here.
void CChangeInstallPath::OnDestroy() { path_.Detach(); }

}  // namespace tarv
