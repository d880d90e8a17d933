// The volume prompt: CInsertMediaDlg asks the user for the medium or folder that holds a volume
// file the payload reader could not find, and DialogVolumePrompt is the reader's VolumePrompt
// that shows it. Both run on whichever thread extracts (the UI thread during start-up, the install
// worker thread during the installation); the dialog has its own modal loop and no owner.
#pragma once

#include <windows.h>

#include <functional>

#include "payload/payload_reader.h"
#include "text/bound_string.h"
#include "text/language_table.h"
#include "ui/dialog.h"
#include "ui/gdi.h"
#include "ui/text_edit.h"

namespace tarv {

// The folder offered for a volume expected at `expectedPath`: the text up to and including its
// last backslash, less that backslash unless it is a drive root ("C:\Dist\Setup2.Cab" gives
// "C:\Dist", "E:\Setup2.Cab" gives "E:\"). Empty when the path has no backslash.
BoundString VolumeLocation(const BoundString& expectedPath);

// The volume file `volumeNumber` in the folder the user gave: a folder of exactly three characters
// (a drive root such as "E:\") is used as it is, any other gets a backslash; then "Setup" + n +
// ".Cab". A folder typed with a trailing backslash thus gives two backslashes in a row, which
// Windows reads as one. Empty for an empty folder.
BoundString VolumePathInFolder(const BoundString& folder, int volumeNumber);

class CInsertMediaDlg : public ui::Dialog {
public:
    // Control identifiers of the dialog template.
    static constexpr int kLocationEdit = 1013;
    static constexpr int kOkButton = 1020;
    static constexpr int kRequestText = 1021;
    static constexpr int kCancelButton = 1022;
    static constexpr int kBrowseButton = 1023;
    static constexpr int kLocationLabel = 1024;

    // `browseStartFolder` is the process's browse start folder: Browse stores the edit's text
    // there and opens the shell's folder browser on it.
    CInsertMediaDlg(const LanguageTable& language, BoundString& browseStartFolder);

    // The volume file the reader looked for and its number; given before each showing.
    void SetVolumeRequest(const BoundString& expectedPath, int volumeNumber);
    // After the dialog ended: the volume file's path in the folder the user chose, or empty when
    // the user cancelled (or the dialog could not be shown).
    const BoundString& GetVolumePath() const { return resultPath_; }

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND control) override;
    void OnOK() override;
    void OnCancel() override;
    void OnDestroy() override;

private:
    void ApplyFont();
    void ApplyTexts();
    void Browse();

    const LanguageTable& language_;
    BoundString& browseStartFolder_;
    BoundString expectedPath_;
    int volumeNumber_ = 0;
    BoundString resultPath_;
    ui::Font font_;
    ui::CTextEdit location_;
};

// Shows the shell's folder browser (no owner, the desktop as root, file-system folders only) with
// `startFolder` selected, and returns the chosen folder's path; empty when the user cancelled.
BoundString BrowseForFolder(const BoundString& title, const BoundString& startFolder);

class DialogVolumePrompt final : public VolumePrompt {
public:
    // The application's main window, or nullptr while there is none (before the wizard exists).
    using MainWindowGetter = std::function<HWND()>;

    DialogVolumePrompt(const LanguageTable& language, BoundString& browseStartFolder,
                       MainWindowGetter mainWindow = {});

    // Shows CInsertMediaDlg modally, without parent, on the calling thread.
    BoundString AskForVolume(const BoundString& expectedPath, int volumeNumber) override;
    // Hides or shows the main window when there is one. A window of another thread (the worker
    // asks while the UI thread owns the frame) is shown or hidden asynchronously, so that the
    // worker never waits on the UI thread.
    void ShowMainWindow(bool visible) override;

private:
    const LanguageTable& language_;
    BoundString& browseStartFolder_;
    MainWindowGetter mainWindow_;
};

}  // namespace tarv
