#include "wizard/folder_tree.h"

#include <shellapi.h>

#include <string>
#include <vector>

#include "text/path_helpers.h"

namespace tarv {

namespace {

// FindFirstFileA/FindClose of one search.
class FolderSearch {
public:
    explicit FolderSearch(const BoundString& pattern) : handle_(FindFirstFileA(pattern.CStr(), &data_)) {}
    ~FolderSearch() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;

    // The first entry is already in Entry() when this is true, so callers use it before the first
    // Next(). Next() must not be called when it is false.
    bool Found() const { return handle_ != INVALID_HANDLE_VALUE; }
    const WIN32_FIND_DATAA& Entry() const { return data_; }
    bool Next() { return FindNextFileA(handle_, &data_) != FALSE; }

private:
    // Must stay declared before handle_: members are initialised in this order, and zeroing the
    // data after FindFirstFileA ran would wipe out the first entry.
    WIN32_FIND_DATAA data_{};
    HANDLE handle_;
};

bool IsDotEntry(const char* name) { return std::string(name) == "." || std::string(name) == ".."; }
bool IsFolder(const WIN32_FIND_DATAA& entry) {
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool EndsWithBackslash(const BoundString& path) {
    return !path.IsEmpty() && path.ReverseFind('\\') == path.Length();
}

BoundString WithBackslash(const BoundString& path) { return EndsWithBackslash(path) ? path : path + "\\"; }

BoundString WithoutBackslash(const BoundString& path) {
    return EndsWithBackslash(path) ? path.Left(path.Length() - 1) : path;
}

// Redrawing off and the wait cursor while a level is filled.
class BusyTree {
public:
    // SetCursor returns the cursor that was showing, and the destructor puts it back.
    explicit BusyTree(HWND tree) : tree_(tree), cursor_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {
        SendMessageA(tree_, WM_SETREDRAW, FALSE, 0);
    }
    ~BusyTree() {
        SendMessageA(tree_, WM_SETREDRAW, TRUE, 0);
        // Turning redrawing on does not paint what changed meanwhile, so the whole tree is
        // invalidated.
        InvalidateRect(tree_, nullptr, TRUE);
        SetCursor(cursor_);
    }
    BusyTree(const BusyTree&) = delete;
    BusyTree& operator=(const BusyTree&) = delete;

private:
    HWND tree_;
    HCURSOR cursor_;
};

// The small icon index of a path (its open icon with `open`); the icon handle itself is not kept.
bool SmallIconIndex(const BoundString& path, bool open, int& index) {
    SHFILEINFOA info{};
    const UINT flags = SHGFI_ICON | SHGFI_SMALLICON | (open ? SHGFI_OPENICON : 0);
    if (SHGetFileInfoA(path.CStr(), 0, &info, sizeof info, flags) == 0) return false;
    // SHGFI_ICON creates an icon that the caller owns. Only its index in the system image list is
    // needed, so the handle is destroyed at once, or each inserted item would leak icons.
    if (info.hIcon != nullptr) DestroyIcon(info.hIcon);
    index = info.iIcon;
    return true;
}

}  // namespace

bool CFolderTree::DisplayTree(const BoundString& root, bool showFiles) {
    const LONG_PTR style = GetWindowLongPtrA(tree_, GWL_STYLE);
    if ((style & TVS_EDITLABELS) != 0)
        SetWindowLongPtrA(tree_, GWL_STYLE, style & ~static_cast<LONG_PTR>(TVS_EDITLABELS));
    TreeView_DeleteAllItems(tree_);

    images_ = nullptr;
    SHFILEINFOA info{};
    const auto list = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (list == nullptr) {
        return false;
    }
    images_ = list;
    TreeView_SetImageList(tree_, images_, TVSIL_NORMAL);
    showFiles_ = showFiles;

    if (root.IsEmpty()) {
        char drives[128] = {};
        const DWORD n = GetLogicalDriveStringsA(sizeof drives, drives);
        if (n == 0 || n > sizeof drives) {
            return false;
        }
        for (const char* drive = drives; *drive != '\0'; drive += std::string(drive).size() + 1) {
            HTREEITEM item = InsertPathItem(drive, TVI_ROOT);
            if (item != nullptr && HasSubFolders(drive)) InsertPlaceholder(item);
        }
        return true;
    }
    const BoundString rootPath = WithBackslash(root);
    HTREEITEM item = InsertPathItem(rootPath, TVI_ROOT);
    if (item != nullptr) FillChildren(item, rootPath);
    return true;
}

HTREEITEM CFolderTree::InsertPathItem(const BoundString& path, HTREEITEM parent) {
    const BoundString withSlash = WithBackslash(path);
    int icon = 0;
    int openIcon = 0;
    if (!SmallIconIndex(withSlash, false, icon) || !SmallIconIndex(withSlash, true, openIcon)) {
        return nullptr;
    }
    const BoundString whole = WithoutBackslash(withSlash);
    const BoundString text = parent == TVI_ROOT ? whole : FileNamePart(whole);
    TVINSERTSTRUCTA insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    std::string buffer = text.Bytes();
    insert.item.pszText = buffer.data();
    insert.item.iImage = icon;
    insert.item.iSelectedImage = openIcon;
    return reinterpret_cast<HTREEITEM>(
        SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Stops at the first entry that counts, so a large folder is rarely read to its end. With files
// shown, a file that is not hidden is enough as well.
bool CFolderTree::HasSubFolders(const BoundString& folder) const {
    FolderSearch search(WithBackslash(folder) + "*.*");
    if (!search.Found()) return false;
    do {
        const WIN32_FIND_DATAA& entry = search.Entry();
        if (IsFolder(entry)) {
            if (!IsDotEntry(entry.cFileName)) return true;
        } else if (showFiles_ && (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) == 0) {
            return true;
        }
    } while (search.Next());
    return false;
}

// Names are gathered and sorted first and inserted afterwards. As each item is appended at the
// end, folders come before files, each group in its own order. A folder that cannot be searched
// simply gets no children.
void CFolderTree::FillChildren(HTREEITEM item, const BoundString& folder) {
    const BoundString base = WithBackslash(folder);
    std::vector<BoundString> folders;
    std::vector<BoundString> files;
    {
        FolderSearch search(base + "*.*");
        if (search.Found()) {
            do {
                const WIN32_FIND_DATAA& entry = search.Entry();
                if (IsFolder(entry)) {
                    if (!IsDotEntry(entry.cFileName)) folders.push_back(base + entry.cFileName);
                } else if (showFiles_) {
                    files.push_back(base + entry.cFileName);
                }
            } while (search.Next());
        }
    }
    SortCaseInsensitive(folders);
    BusyTree busy(tree_);
    for (const BoundString& path : folders) {
        HTREEITEM child = InsertPathItem(path, item);
        if (child != nullptr && HasSubFolders(path)) InsertPlaceholder(child);
    }
    if (!showFiles_) return;
    SortCaseInsensitive(files);
    for (const BoundString& path : files) InsertPathItem(path, item);
}

void CFolderTree::InsertPlaceholder(HTREEITEM item) {
    TVINSERTSTRUCTA insert{};
    insert.hParent = item;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    char empty[1] = {};
    insert.item.pszText = empty;
    SendMessageA(tree_, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert));
}

void CFolderTree::DeleteChildren(HTREEITEM item) {
    HTREEITEM child = TreeView_GetChild(tree_, item);
    while (child != nullptr) {
        // The sibling is fetched before the deletion, because the deleted item's handle can no
        // longer be used to go on from.
        HTREEITEM next = TreeView_GetNextSibling(tree_, child);
        TreeView_DeleteItem(tree_, child);
        child = next;
    }
}

BoundString CFolderTree::ItemText(HTREEITEM item) const {
    char text[MAX_PATH + 1] = {};
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    if (!SendMessageA(tree_, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return BoundString();
    return BoundString(text);
}

BoundString CFolderTree::GetFullPath(HTREEITEM item) const {
    BoundString path;
    for (; item != nullptr; item = TreeView_GetParent(tree_, item)) path = ItemText(item) + "\\" + path;
    return WithoutBackslash(path);
}

LRESULT CFolderTree::OnItemExpanding(const NMTREEVIEWA& info) {
    HTREEITEM item = info.itemNew.hItem;
    if (item == nullptr) return 0;
    // Old children go in both directions: before expanding they are the placeholder or an earlier
    // reading, and keeping them would show entries twice.
    DeleteChildren(item);
    if ((info.action & TVE_EXPAND) != 0) {
        FillChildren(item, GetFullPath(item));
    } else {
        InsertPlaceholder(item);
    }
    return 0;
}

// The name must already be in upper case, as only the item's text is converted. A null parent
// means the top level.
HTREEITEM CFolderTree::FindChild(HTREEITEM parent, const BoundString& upperName) const {
    HTREEITEM child = parent == nullptr ? TreeView_GetRoot(tree_) : TreeView_GetChild(tree_, parent);
    for (; child != nullptr; child = TreeView_GetNextSibling(tree_, child)) {
        if (ItemText(child).Upper() == upperName) return child;
    }
    return nullptr;
}

bool CFolderTree::SetSelPath(const BoundString& path) {
    // The added backslash ends the last component like the others. For d:\apps it gives D:\APPS\,
    // with backslashes at 3 and 8, so the loop takes D: from position 1 and APPS from position 4.
    const BoundString wanted = WithBackslash(path.Upper());
    HTREEITEM item = nullptr;
    bool found = true;
    {
        BusyTree busy(tree_);
        int start = 1;
        for (int slash = wanted.Find("\\"); slash != 0; slash = wanted.Find("\\", slash)) {
            const BoundString component = wanted.Mid(start, slash - start);
            start = slash + 1;
            // A doubled or leading backslash gives an empty component, which counts as not found.
            // It must not reach FindChild, where it could match a placeholder.
            HTREEITEM child = component.IsEmpty() ? nullptr : FindChild(item, component);
            if (child == nullptr) {
                found = false;
                break;
            }
            if ((TreeView_GetItemState(tree_, child, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE) != 0) {
                // Only a first expansion notifies: start afresh so that the folder is read again.
                TreeView_Expand(tree_, child, TVE_EXPAND);
                // The reset removes the children and clears the expanded-once state. Without
                // children an item cannot expand, so a placeholder has to follow before the next
                // expansion.
                TreeView_Expand(tree_, child, TVE_COLLAPSE | TVE_COLLAPSERESET);
                InsertPlaceholder(child);
            }
            // The owner handles the notification before this call returns, so the real children
            // are there when the next component is looked up.
            TreeView_Expand(tree_, child, TVE_EXPAND);
            item = child;
        }
    }
    // Levels opened before a component was missed stay open; only the selection is left alone.
    if (!found || item == nullptr) return false;
    TreeView_SelectItem(tree_, item);
    return true;
}

}  // namespace tarv
