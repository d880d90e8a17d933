#include "startup/insert_media_dialog.h"

#include <objbase.h>
#include <shlobj.h>

#include <memory>

#include "payload/volume_names.h"
#include "resource_ids.h"
#include "text/decimal.h"
#include "text/message_id.h"
#include "text/path_helpers.h"

namespace tarv {

namespace {

// The shell's item list of a chosen folder, freed with the shell's (COM task) allocator.
struct ItemListFree {
    void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
};
using ItemList = std::unique_ptr<ITEMIDLIST, ItemListFree>;

// COM on the calling thread for the length of a folder browse; undone only when this call did
// it (a thread that already runs another apartment model keeps it).
class ComApartment {
public:
    ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (initialised_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialised_;
};

// Selects the start folder (the callback's data) once the browser is up.
int CALLBACK SelectStartFolder(HWND browser, UINT message, LPARAM /*lParam*/, LPARAM startFolder) {
    if (message == BFFM_INITIALIZED && startFolder != 0)
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, startFolder);
    return 0;
}

}  // namespace

BoundString VolumeLocation(const BoundString& expectedPath) {
    BoundString folder = FolderPart(expectedPath);
    if (folder.Length() > 3) folder = folder.Left(folder.Length() - 1);
    return folder;
}

BoundString VolumePathInFolder(const BoundString& folder, int volumeNumber) {
    if (folder.IsEmpty()) return BoundString();
    BoundString path = folder;
    if (path.Length() != 3) path += "\\";
    return path + VolumeFileName(volumeNumber);
}

BoundString BrowseForFolder(const BoundString& title, const BoundString& startFolder) {
    const ComApartment com;
    BROWSEINFOA info{};
    info.hwndOwner = nullptr;
    info.pidlRoot = nullptr;  // the desktop
    info.lpszTitle = title.CStr();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = &SelectStartFolder;
    info.lParam = reinterpret_cast<LPARAM>(startFolder.CStr());
    const ItemList chosen(SHBrowseForFolderA(&info));
    if (!chosen) return BoundString();
    char path[MAX_PATH] = {};
    if (!SHGetPathFromIDListA(chosen.get(), path)) return BoundString();
    return BoundString(path);
}

CInsertMediaDlg::CInsertMediaDlg(const LanguageTable& language, BoundString& browseStartFolder)
    : Dialog(IDD_INSERT_MEDIA), language_(language), browseStartFolder_(browseStartFolder) {}

void CInsertMediaDlg::SetVolumeRequest(const BoundString& expectedPath, int volumeNumber) {
    expectedPath_ = expectedPath;
    volumeNumber_ = volumeNumber;
}

BOOL CInsertMediaDlg::OnInitDialog() {
    ApplyFont();
    location_.Attach(Item(kLocationEdit));
    location_.Text() = VolumeLocation(expectedPath_);
    resultPath_ = BoundString();
    ApplyTexts();
    // Nothing else of the program may be visible (the reader hides the main window): come to the
    // front so that the question is seen.
    SetForegroundWindow(Handle());
    return TRUE;
}

void CInsertMediaDlg::ApplyFont() {
    font_ = ui::MakeDialogFont(Handle(), FW_NORMAL);
    ui::SetControlsFont(
        Handle(), font_.Get(),
        {kLocationLabel, kLocationEdit, kRequestText, kBrowseButton, kOkButton, kCancelButton});
}

void CInsertMediaDlg::ApplyTexts() {
    SetWindowTextA(Handle(), language_.GetMessage(MessageId::kInsertMediaDesc).CStr());
    SetItemText(kLocationLabel, language_.GetMessage(MessageId::kInsertMediaDesc3));
    SetItemText(kBrowseButton, language_.GetMessage(MessageId::kInsertMediaBrowseDesc));
    SetItemText(kOkButton, language_.GetMessage(MessageId::kSureDesc));
    SetItemText(kCancelButton, language_.GetMessage(MessageId::kCancelButtonDesc));
    SetItemText(kRequestText, language_.GetMessage(MessageId::kInsertMediaDesc0) + " " +
                                  language_.GetMessage(MessageId::kProjectName) + " " +
                                  language_.GetMessage(MessageId::kInsertMediaDesc1) +
                                  DecimalText(volumeNumber_) +
                                  language_.GetMessage(MessageId::kInsertMediaDesc2));
}

void CInsertMediaDlg::OnCommand(int id, int code, HWND /*control*/) {
    switch (id) {
    case IDOK:  // Enter when no button has the default
    case kOkButton:
        OnOK();
        break;
    case IDCANCEL:  // Escape and the close box
    case kCancelButton:
        OnCancel();
        break;
    case kBrowseButton:
        if (code == BN_CLICKED) Browse();
        break;
    case kLocationEdit:
        if (code == EN_CHANGE) location_.OnChange();
        break;
    default:
        break;
    }
}

void CInsertMediaDlg::OnOK() {
    if (location_.Text().IsEmpty()) {
        SetFocus(location_.Handle());
        return;
    }
    resultPath_ = VolumePathInFolder(location_.Text(), volumeNumber_);
    End(IDOK);
}

void CInsertMediaDlg::OnCancel() {
    resultPath_ = BoundString();
    End(IDCANCEL);
}

void CInsertMediaDlg::OnDestroy() { location_.Detach(); }

void CInsertMediaDlg::Browse() {
    SetFocus(location_.Handle());
    browseStartFolder_ = location_.Text();
    // The browser has no owner, so this dialog stays usable behind it; keep it disabled meanwhile
    // so that a second Browse or an OK cannot run inside the browser's loop.
    EnableWindow(Handle(), FALSE);
    const BoundString chosen =
        BrowseForFolder(language_.GetMessage(MessageId::kInsertMediaDesc), browseStartFolder_);
    EnableWindow(Handle(), TRUE);
    SetForegroundWindow(Handle());
    SetFocus(location_.Handle());
    if (!chosen.IsEmpty()) location_.Text() = chosen;
}

DialogVolumePrompt::DialogVolumePrompt(const LanguageTable& language, BoundString& browseStartFolder,
                                       MainWindowGetter mainWindow)
    : language_(language), browseStartFolder_(browseStartFolder), mainWindow_(std::move(mainWindow)) {}

BoundString DialogVolumePrompt::AskForVolume(const BoundString& expectedPath, int volumeNumber) {
    CInsertMediaDlg dialog(language_, browseStartFolder_);
    dialog.SetVolumeRequest(expectedPath, volumeNumber);
    if (dialog.DoModal(nullptr) != IDOK) return BoundString();
    return dialog.GetVolumePath();
}

void DialogVolumePrompt::ShowMainWindow(bool visible) {
    HWND main = mainWindow_ ? mainWindow_() : nullptr;
    if (main == nullptr || !IsWindow(main)) return;
    const int command = visible ? SW_SHOW : SW_HIDE;
    if (GetWindowThreadProcessId(main, nullptr) == GetCurrentThreadId()) {
        ShowWindow(main, command);
    } else {
        ShowWindowAsync(main, command);
    }
}

}  // namespace tarv
