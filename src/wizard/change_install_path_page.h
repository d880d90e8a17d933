// CChangeInstallPath: the install path page: the folder to install into, typed or picked in a
// folder tree, with the drives' free space and the space the product needs. Picking a folder keeps
// the product's own sub-folder (the folder tail): it is appended to the picked folder.
#pragma once

#include <vector>

#include "engine/install_folder.h"
#include "text/install_path_text.h"
#include "ui/text_edit.h"
#include "wizard/folder_tree.h"
#include "wizard/wizard_page.h"

namespace tarv {

class CChangeInstallPath : public WizardPage {
public:
    static constexpr int kDescription = 1011;
    static constexpr int kPath = 1008;
    static constexpr int kTree = 1003;
    static constexpr int kDrives = 1006;
    static constexpr int kRequiredSpace = 1007;
    // The frame's buffer for the chosen path holds this many bytes and a NUL.
    static constexpr int kMaxPath = kMaxInstallFolderBytes;

    explicit CChangeInstallPath(SetupSession& session);
    BoundString ChosenPath() const { return path_.Text(); }

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND control) override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void OnDestroy() override;

private:
    void FillDriveList();
    void OnDriveChosen();
    void OnTreeSelectionChanged(HTREEITEM item);
    BoundString RequiredSize() const;

    ui::CTextEdit path_;
    CFolderTree tree_;
    std::vector<BoundString> driveRoots_;
    BoundString initialPath_;
    BoundString programFiles_;
    FolderTail tail_;
};

}  // namespace tarv
