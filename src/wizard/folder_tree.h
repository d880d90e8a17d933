// CFolderTree: a tree view of the drives' folders that reads the file system lazily. Each item holds
// only its text (C: for a drive, the folder's own name below it); a folder with sub-folders gets
// one empty placeholder child so that it shows an expand button, and its real children are read
// when it is expanded and discarded when it is collapsed. The owning dialog passes the tree's
// TVN_ITEMEXPANDING on to OnItemExpanding: the children are replaced before the tree view lays
// them out (replacing them from TVN_ITEMEXPANDED crashes Wine's tree view, which still walks the
// old children after that notification).
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "text/bound_string.h"

namespace tarv {

class CFolderTree {
public:
    CFolderTree() = default;
    CFolderTree(const CFolderTree&) = delete;
    CFolderTree& operator=(const CFolderTree&) = delete;

    void Attach(HWND tree) { tree_ = tree; }
    HWND Handle() const { return tree_; }

    // Fills the tree with the folders below `root`, or with all drives when `root` is empty.
    // False (and the last error text set) when the system image list or the drives cannot be had.
    bool DisplayTree(const BoundString& root, bool showFiles);
    // Expands the tree along `path` (compared without regard to case) and selects the item of the
    // whole path; false, with nothing selected, when a component is not found.
    bool SetSelPath(const BoundString& path);
    // The path of an item from its text and its ancestors' texts: D:\Apps, or D: for a drive.
    BoundString GetFullPath(HTREEITEM item) const;
    // TVN_ITEMEXPANDING: an item about to expand is read afresh, one about to collapse loses its
    // children (a placeholder keeps its button). Returns 0: the change goes ahead.
    LRESULT OnItemExpanding(const NMTREEVIEWA& info);

private:
    HTREEITEM InsertPathItem(const BoundString& path, HTREEITEM parent);
    bool HasSubFolders(const BoundString& folder) const;
    void FillChildren(HTREEITEM item, const BoundString& folder);
    void InsertPlaceholder(HTREEITEM item);
    void DeleteChildren(HTREEITEM item);
    BoundString ItemText(HTREEITEM item) const;
    HTREEITEM FindChild(HTREEITEM parent, const BoundString& upperName) const;

    HWND tree_ = nullptr;
    // The shell's own list, shared by every program: it is never destroyed here.
    HIMAGELIST images_ = nullptr;
    bool showFiles_ = false;
};

}  // namespace tarv
