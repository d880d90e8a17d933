/*
 * Lets the user type a program group name or copy one from a list of the folders in the Start
 * menu. OnInitDialog fills the name box from the session and the list from disk; after that,
 * OnCommand routes typing to the text edit object and a list selection to OnGroupSelected, which
 * overwrites the name. Nothing is written back to the session here: the result is read through
 * ProgramFolderName.
 */
#include "wizard/program_folder_page.h"

#include <string>

#include "paths/folder_variables.h"
#include "resource_ids.h"

namespace tarv {

namespace {

// Closes a FindFirstFileA search.
class FindHandle {
public:
    // Takes over the handle and closes it on every way out. An invalid handle is accepted, so the
    // result of FindFirstFileA can be passed in unchecked.
    explicit FindHandle(HANDLE handle) : handle_(handle) {}
    ~FindHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    HANDLE Get() const { return handle_; }
    bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

}  // namespace

CSelectProgramFolder::CSelectProgramFolder(SetupSession& session)
    : WizardPage(IDD_PROGRAM_FOLDER, session, MessageId::kProgramFolderSubject,
                 MessageId::kProgramFolderDesc) {}

BOOL CSelectProgramFolder::OnInitDialog() {
    WizardPage::OnInitDialog();
    // Attached before the text is set below, so that the edit object already has its control.
    folderName_.Attach(Item(kFolderName));
    ui::SetControlsFont(Handle(), normalFont_.Get(),
                        {kExplanation, kNameLabel, kListLabel, kGroupList, kFolderName});
    SetItemText(kExplanation, Message(MessageId::kProgramFolderDesc2));
    SetItemText(kNameLabel, Message(MessageId::kProgramFolderDesc3));
    SetItemText(kListLabel, Message(MessageId::kProgramFolderDesc4));
    folderName_.Text() = session_.programFolder;
    // A failed search leaves only the group list empty; the name box and labels are already set up
    // by then.
    return ListExistingGroups() ? TRUE : FALSE;
}

bool CSelectProgramFolder::ListExistingGroups() {
    const BoundString folder = session_.Expand(FolderVariableName(FolderVariable::kStartMenu));
    WIN32_FIND_DATAA entry{};
    // Opening the search also fills in the first entry, which is why the loop tests for a next one
    // only at its end.
    FindHandle search(FindFirstFileA((folder + "\\*.*").CStr(), &entry));
    if (!search.IsValid()) return false;
    HWND list = Item(kGroupList);
    do {
        // ".", ".." and other names beginning with a dot are no groups.
        if (entry.cFileName[0] == '.') continue;
        const DWORD attributes = GetFileAttributesA((folder + "\\" + entry.cFileName).CStr());
        // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be
        // ruled out first or an unreadable entry would be listed as a group.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.cFileName));
        }
    } while (FindNextFileA(search.Get(), &entry));
    return true;
}

void CSelectProgramFolder::OnGroupSelected() {
    HWND list = Item(kGroupList);
    const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    // Without a selection the name stays as it is, so a typed name is not lost.
    if (selected == LB_ERR) return;
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0);
    if (length == LB_ERR) return;
    // The length leaves out the terminating zero that LB_GETTEXT writes too: Games has 5
    // characters and needs 6 bytes.
    std::string name(static_cast<std::size_t>(length) + 1, '\0');
    const LRESULT got =
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&name[0]));
    // Cuts the extra byte off again. LB_ERR is -1 and would become a huge size, so it is turned
    // into an empty name.
    name.resize(got == LB_ERR ? 0 : static_cast<std::size_t>(got));
    folderName_.Text() = name.c_str();
}

void CSelectProgramFolder::OnCommand(int id, int code, HWND control) {
    if (id == kFolderName && code == EN_CHANGE) {
        folderName_.OnChange();
    } else if (id == kGroupList && code == LBN_SELCHANGE) {
        OnGroupSelected();
    } else {
        // Other commands go to the base class, so its own handling still works on this page.
        WizardPage::OnCommand(id, code, control);
    }
}

}  // namespace tarv
