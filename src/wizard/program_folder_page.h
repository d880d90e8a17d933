// CSelectProgramFolder: the program folder page: the name of the Start menu group for the
// product's shortcuts, typed or picked from the existing groups.
#pragma once

#include "ui/text_edit.h"
#include "wizard/wizard_page.h"

namespace tarv {

class CSelectProgramFolder : public WizardPage {
public:
    static constexpr int kFolderName = 1013;
    static constexpr int kGroupList = 1014;
    static constexpr int kNameLabel = 1015;
    static constexpr int kListLabel = 1016;
    static constexpr int kExplanation = 1017;

    explicit CSelectProgramFolder(SetupSession& session);
    // The text of the name box; empty means no program group.
    const BoundString& ProgramFolderName() const { return folderName_.Text(); }

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND control) override;

private:
    // Lists the groups that exist in the Start menu's Programs folder; false when it cannot be
    // searched.
    bool ListExistingGroups();
    void OnGroupSelected();

    ui::CTextEdit folderName_;
};

}  // namespace tarv
