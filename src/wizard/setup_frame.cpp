#include "wizard/setup_frame.h"

#include <shellapi.h>

#include <algorithm>
#include <string>

#include "engine/install_folder.h"
#include "paths/folder_variables.h"
#include "project/project_ids.h"
#include "project/setup_temp_files.h"
#include "resource_ids.h"
#include "startup/draw_bitmap.h"
#include "sys/desktop_shell.h"
#include "sys/process_launch.h"
#include "sys/system_probes.h"
#include "text/decimal.h"
#include "wizard/change_install_path_page.h"
#include "wizard/finish_page.h"
#include "wizard/install_process_page.h"
#include "wizard/licence_page.h"
#include "wizard/program_folder_page.h"
#include "wizard/register_info_page.h"
#include "wizard/welcome_page.h"

namespace tarv {

namespace {

// Must match no case in PageOfIndex: while it is current, LeaveCurrentPage finds no page to hide
// and keys go straight to the frame. The header starts currentIndex_ with the same number.
constexpr int kNoPage = 21;
// In milliseconds. Closing by timer lets the handler that asked for it return before the dialog
// ends.
constexpr UINT kSignalDelay = 100;
constexpr int kWelcome = static_cast<int>(TaskIndex::kWelcomePage);
constexpr int kLicence = static_cast<int>(TaskIndex::kLicencePage);
constexpr int kUserInfo = static_cast<int>(TaskIndex::kUserInfoPage);
constexpr int kProgramFolder = static_cast<int>(TaskIndex::kProgramFolderPage);
constexpr int kInstallPath = static_cast<int>(TaskIndex::kInstallPathPage);
constexpr int kProgress = static_cast<int>(TaskIndex::kProgressPage);
constexpr int kFinishRestart = static_cast<int>(TaskIndex::kFinishPage1);
constexpr int kFinishPrograms = static_cast<int>(TaskIndex::kFinishPage2);

int IndexOf(const Task& task) { return static_cast<int>(TaskIndexOf(task.Id())); }

// Starts a program or document of the finish page without waiting, and says how. An elevated
// setup asks the desktop's shell to start it, so that it runs with the user's normal rights;
// where that is not possible (no shell window, a shell without that automation), and in a setup
// that is not elevated, the setup starts it itself: an EXE by its path as the application name
// with the path quoted on the command line, so a blank in the path cannot make another program
// run; any other file through the shell with its parameters apart.
const char* StartChosenProgram(const BoundString& folder, const BoundString& file, const BoundString& path,
                               const BoundString& parameters) {
    if (ProcessIsElevated() && OpenThroughDesktopShell(path, parameters, folder, SW_SHOW))
        return "through the desktop's shell, with the user's rights";
    // The text after the file's last ".", or the whole name when it has none.
    if (file.Mid(file.ReverseFind('.') + 1).Upper() == "EXE")
        return StartProgram(path, parameters, folder, SW_SHOW) ? "by the setup" : "could not be started";
    const HINSTANCE opened = ShellExecuteA(nullptr, nullptr, path.CStr(), parameters.IsEmpty() ? nullptr : parameters.CStr(),
                                           folder.IsEmpty() ? nullptr : folder.CStr(), SW_SHOW);
    return reinterpret_cast<INT_PTR>(opened) > 32 ? "opened by the setup" : "could not be opened";
}

}  // namespace

// The session is held by reference and the volume prompt as a plain pointer, so both must outlive
// the frame. The restart function and the steps are owned by it.
CSetupFrame::CSetupFrame(SetupSession& session, RestartFunction restart, VolumePrompt* volumePrompt,
                         InstallSteps steps)
    : ui::Dialog(IDD_SETUP_FRAME),
      session_(session),
      restart_(std::move(restart)),
      volumePrompt_(volumePrompt),
      steps_(std::move(steps)) {}

// Defined here because the header only declares the page classes, and unique_ptr can delete a page
// only where its class is complete.
CSetupFrame::~CSetupFrame() = default;

// The template's page area (365 x 193 dialog units above the lower separator) is the page
// metrics on Windows at 96 and 120 dpi with the dialog's font. Where the font maps to other
// units, the frame and every page are scaled so the page area is exactly page width by page
// height and the controls keep their places on it.
void CSetupFrame::FitToPageArea() {
    RECT area{0, 0, 365, 193};
    MapDialogRect(Handle(), &area);
    // Protects the divisions below from zero; the scales then keep their initial 1.0.
    if (area.right <= 0 || area.bottom <= 0) return;
    // Kept as members because CreatePages applies the same factors to each page. A mapped width of
    // 400 against a page width of 500 gives 1.25.
    scaleX_ = static_cast<double>(session_.pageWidth) / area.right;
    scaleY_ = static_cast<double>(session_.pageHeight) / area.bottom;
    if (area.right == session_.pageWidth && area.bottom == session_.pageHeight) return;
    ui::ScaleChildren(Handle(), scaleX_, scaleY_);
    RECT client{};
    GetClientRect(Handle(), &client);
    // Adding 0.5 before the cast rounds to the nearest pixel: 401 * 1.25 = 501.25 becomes 501.
    // This is still the client size; AdjustWindowRectEx adds border and caption around it, which
    // moves left and top below zero, so the window size is taken from the differences.
    RECT window{0, 0, static_cast<LONG>(client.right * scaleX_ + 0.5), static_cast<LONG>(client.bottom * scaleY_ + 0.5)};
    AdjustWindowRectEx(&window, static_cast<DWORD>(GetWindowLongPtrA(Handle(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(Handle(), GWL_EXSTYLE)));
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    SetWindowPos(Handle(), nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CSetupFrame::OnInitDialog() {
    FitToPageArea();
    SetWindowTextA(Handle(), (session_.language.GetMessage(MessageId::kProjectName) +
                              session_.language.GetMessage(MessageId::kInstallDesc))
                                 .CStr());
    topFramePicture_ =
        session_.ExpandTemp(FolderVariableName(FolderVariable::kTempFileDir) + kTopFramePictureTempFile);
    CreatePages();
    SetItemText(kBack, session_.language.GetMessage(MessageId::kBackButtonDesc));
    SetItemText(kNext, session_.language.GetMessage(MessageId::kNextButtonDesc));
    SetItemText(IDCANCEL, session_.language.GetMessage(MessageId::kCancelButtonDesc));
    icon_ = LoadIconA(ui::ResourceModule(), MAKEINTRESOURCEA(IDI_SETUP));
    SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    normalFont_ = ui::MakeDialogFont(Handle(), FW_NORMAL);
    boldFont_ = ui::MakeDialogFont(Handle(), FW_BOLD);
    ui::SetControlsFont(Handle(), normalFont_.Get(), {kBack, kNext, IDCANCEL});
    return TRUE;
}

void CSetupFrame::CreatePages() {
    finishShown_ = false;
    session_.licenceAccepted = 0;
    welcome_ = std::make_unique<CWelcomeWnd>(session_);
    licence_ = std::make_unique<CReadSoftLicense>(session_);
    readme_ = std::make_unique<CShowReadme>(session_);
    userInfo_ = std::make_unique<CRegisterInfo>(session_);
    installPath_ = std::make_unique<CChangeInstallPath>(session_);
    programFolder_ = std::make_unique<CSelectProgramFolder>(session_);
    progress_ = std::make_unique<CInstallProcess>(session_, volumePrompt_, steps_);
    finish_ = std::make_unique<CFinish>(session_);

    const InstallProject& project = session_.project;
    const std::pair<WizardPage*, TaskIndex> pages[] = {
        {welcome_.get(), TaskIndex::kWelcomePage},
        {licence_.get(), TaskIndex::kLicencePage},
        {readme_.get(), TaskIndex::kReadmePage},
        {userInfo_.get(), TaskIndex::kUserInfoPage},
        {installPath_.get(), TaskIndex::kInstallPathPage},
        {programFolder_.get(), TaskIndex::kProgramFolderPage},
        {progress_.get(), TaskIndex::kProgressPage},
    };
    for (const auto& page : pages) {
        page.first->CreatePage(Handle());
        ui::ScaleChildren(page.first->Handle(), scaleX_, scaleY_);
        page.first->AttachTask(project.FindTask(TaskIdOfIndex(page.second)));
    }
    finish_->CreatePage(Handle());
    ui::ScaleChildren(finish_->Handle(), scaleX_, scaleY_);

    const int below = session_.pageHeight - session_.bannerHeight;
    SetWindowPos(welcome_->Handle(), nullptr, 0, 0, session_.pageWidth, session_.pageHeight, SWP_NOZORDER);
    for (WizardPage* page : {static_cast<WizardPage*>(licence_.get()), static_cast<WizardPage*>(readme_.get()),
                             static_cast<WizardPage*>(userInfo_.get()), static_cast<WizardPage*>(installPath_.get()),
                             static_cast<WizardPage*>(programFolder_.get()),
                             static_cast<WizardPage*>(progress_.get()), static_cast<WizardPage*>(finish_.get())}) {
        SetWindowPos(page->Handle(), nullptr, 0, session_.bannerHeight, session_.pageWidth, below, SWP_NOZORDER);
    }

    currentIndex_ = kNoPage;
    if (project.TaskCount() > 0 && project.Cursor().HasPages()) {
        ShowPageOfTask(&project.CurrentPageTask(), Travel::kForward, 0);
    }
}

// Null means that ShowPageOfTask has no page for the index and must pass the task over. The finish
// page has no case here, so code that needs it uses finish_ directly.
WizardPage* CSetupFrame::PageOfIndex(int index) const {
    switch (index) {
    case 1: return welcome_.get();
    case 2: return licence_.get();
    case 3: return readme_.get();
    case 4: return userInfo_.get();
    case 5: return programFolder_.get();
    case 6: return installPath_.get();
    case 7: return progress_.get();
    default: return nullptr;
    }
}

void CSetupFrame::ShowPageOfTask(const Task* task, Travel travel, int moves) {
    // Tasks without a page here (finish tasks before the installation, data tasks marked as
    // executed) are passed over in the direction of travel; when nothing is left that way the
    // cursor goes back to where it was and the current page stays.
    InstallProject& project = session_.project;
    // A step that finds no task ends the loop without being counted, so moves holds just the steps
    // that led to a task.
    while (task != nullptr && PageOfIndex(IndexOf(*task)) == nullptr) {
        task = travel == Travel::kForward ? project.NextPageTask() : project.PreviousPageTask();
        if (task != nullptr) ++moves;
    }
    // Steps the cursor back against the direction of travel. If OnNext moved once and two tasks
    // were passed over, moves is 3 and three steps back restore the task of the page still
    // showing.
    auto undo = [&] {
        for (int i = 0; i < moves; ++i) {
            if (travel == Travel::kForward) project.PreviousPageTask(); else project.NextPageTask();
        }
    };
    if (task == nullptr) {
        undo();
        return;
    }
    const int index = IndexOf(*task);
    // Leaving comes before entering because it can refuse. It is told the new index since the
    // folder check depends on where the user is going.
    if (!LeaveCurrentPage(index)) {
        // Back onto the task of the page that stays.
        undo();
        return;
    }
    EnterPage(index);
}

bool CSetupFrame::LeaveCurrentPage(int newIndex) {
    // Stands before any change, so a refused folder leaves page, buttons and banner as they are.
    // The check applies only to the step from the install path to the progress page; going back
    // from the path page stores nothing.
    if (currentIndex_ == kInstallPath && newIndex == kProgress && !StoreInstallFolder()) return false;
    // Banner and Next return to their usual state here; EnterPage then makes the exceptions for
    // the welcome, licence and progress pages.
    bannerVisible_ = true;
    EnableItem(kNext, true);
    switch (currentIndex_) {
    case kUserInfo:
        userInfo_->Show(SW_HIDE);
        // Runs in both directions of travel, so going back from this page writes the values as
        // well.
        userInfo_->StoreUserInfo();
        break;
    case kProgramFolder:
        // Copied to the session on the way forward and on the way back.
        session_.programFolder = programFolder_->ProgramFolderName();
        programFolder_->Show(SW_HIDE);
        break;
    default:
        if (WizardPage* page = PageOfIndex(currentIndex_)) page->Show(SW_HIDE);
        break;
    }
    return true;
}

bool CSetupFrame::StoreInstallFolder() {
    // Longer than the path buffer holds: refused like a path that is too short.
    const BoundString path = TrimInstallFolder(installPath_->ChosenPath());
    InstallTransaction* changes = session_.journal && session_.BeginChanges() ? &session_.transaction : nullptr;
    if (!path.IsEmpty()) session_.NoteInstallFolder(path);
    if (path.IsEmpty() || !UseInstallFolder(path, changes)) return false;
    session_.installFolder = path;
    LogLine(session_.log, "install folder %s", path.CStr());
    return true;
}

// Expects that LeaveCurrentPage has just run. The page pointer is used without a test, so the
// index must be one that PageOfIndex knows; ShowPageOfTask ensures this by passing over the
// others.
void CSetupFrame::EnterPage(int index) {
    currentIndex_ = index;
    WizardPage* page = PageOfIndex(index);
    switch (index) {
    case kWelcome:
        // The welcome page paints the whole area itself, so the frame draws no banner.
        bannerVisible_ = false;
        page->Show(SW_SHOW);
        break;
    case kLicence:
        SetBannerTexts(page->BannerSubject(), page->BannerDescription());
        // LeaveCurrentPage has just enabled Next. It is switched off again only while the licence
        // is not accepted, so a user who returns after accepting can go straight on.
        if (session_.licenceAccepted == 0) EnableItem(kNext, false);
        licence_->ShowLicencePage();
        break;
    case kProgress:
        SetBannerTexts(page->BannerSubject(), page->BannerDescription());
        // The user cannot navigate during the installation. The success timer calls OnNext
        // directly and so does not depend on the button.
        EnableItem(kBack, false);
        EnableItem(kNext, false);
        progress_->StartInstallWorker();
        break;
    default:
        SetBannerTexts(page->BannerSubject(), page->BannerDescription());
        page->Show(SW_SHOW);
        break;
    }
}

void CSetupFrame::OnNext() {
    if (finishShown_) {
        Finish();
        return;
    }
    InstallProject& project = session_.project;
    if (project.TaskCount() == 0) return;
    const Task* next = project.NextPageTask();
    if (next != nullptr && session_.installStop != 0) {
        ShowFinishPage(next);
    } else if (next != nullptr) {
        ShowPageOfTask(next, Travel::kForward, 1);
    } else if (currentIndex_ == kProgress && session_.filesAwaitRestart && session_.installStop != 0) {
        ShowFinishPage(nullptr);
    } else if (currentIndex_ == kProgress) {
        ShowCompleteMessage();
    }
}

void CSetupFrame::OnBack() {
    if (session_.project.TaskCount() == 0) return;
    const Task* previous = session_.project.PreviousPageTask();
    // Without an earlier page task the current page simply stays.
    if (previous != nullptr) ShowPageOfTask(previous, Travel::kBackward, 1);
}

void CSetupFrame::ShowFinishPage(const Task* task) {
    finishShown_ = true;
    // The project's restart page: the installation is finished only after a restart.
    if (session_.filesAwaitRestart || (task != nullptr && IndexOf(*task) == kFinishRestart))
        session_.restartNeeded = true;
    progress_->Show(SW_HIDE);
    SetBannerTexts(finish_->BannerSubject(), finish_->BannerDescription());
    // Files in use wait for the restart: the page offers it whatever the project's finish page.
    finish_->PrepareFinishPage(task, session_.filesAwaitRestart);
    finish_->Show(SW_SHOW);
    currentIndex_ = kFinishPrograms;
    EnableItem(IDCANCEL, false);
    EnableItem(kNext, true);
    SetItemText(kNext, session_.language.GetMessage(MessageId::kCompleteButtonDesc));
}

// Ends a project that has no page task after the progress page. The frame is hidden so that the
// message stands alone, and the close timer starts only once the user has answered it.
void CSetupFrame::ShowCompleteMessage() {
    ShowWindow(Handle(), SW_HIDE);
    const BoundString text = session_.language.GetMessage(MessageId::kProjectName) +
                             session_.language.GetMessage(MessageId::kInstallComplete);
    MessageBoxA(Handle(), text.CStr(), session_.language.GetMessage(MessageId::kMessageDesc).CStr(),
                MB_ICONINFORMATION | MB_OK);
    SetTimer(Handle(), kCloseTimer, kSignalDelay, nullptr);
}

void CSetupFrame::Finish() {
    const Task* task = finish_->PageTask();
    if (finish_->OffersRestart()) {
        if (finish_->IsOptionChecked(CFinish::kRestartOption)) {
            LogLine(session_.log, "the user chose to restart Windows now");
            if (session_.log != nullptr) session_.log->Flush();
            CleanUpTempFiles(session_);
            if (restart_) restart_();
        } else {
            LogLine(session_.log, "the user chose to restart Windows later");
        }
    } else if (task != nullptr) {
        RunChosenPrograms(*task);
    }
    SetTimer(Handle(), kCloseTimer, kSignalDelay, nullptr);
}

void CSetupFrame::RunChosenPrograms(const Task& task) {
    // File and Folder carry over from one sub-task to the next; a program starts when its
    // AppParameter field is reached.
    BoundString file;
    BoundString folder;
    for (int s = 0; s < task.SubTaskCount(); ++s) {
        const SubTask& sub = task.SubTaskAt(s);
        if (sub.Type() != SubTaskType::kRunApp || !finish_->IsOptionChecked(ReadDecimal(sub.Id()))) continue;
        for (int f = 0; f < sub.FieldCount(); ++f) {
            const Field& field = sub.FieldAt(f);
            if (field.Code() == FieldCode::kFile) {
                file = field.Value();
            } else if (field.Code() == FieldCode::kFolder) {
                folder = field.Value();
            } else if (field.Code() == FieldCode::kAppParameter) {
                const BoundString expandedFolder = session_.Expand(folder);
                SetCurrentDirectoryA(expandedFolder.CStr());
                const BoundString path = session_.Expand(folder + "\\" + file);
                const char* how = StartChosenProgram(expandedFolder, file, path, session_.Expand(field.Value()));
                LogLine(session_.log, "starting %s as the user chose: %s", path.CStr(), how);
            }
        }
    }
}

void CSetupFrame::OnCommand(int id, int code, HWND control) {
    if (code != BN_CLICKED) return;
    if (id == kBack) {
        OnBack();
    } else if (id == kNext) {
        OnNext();
    } else {
        ui::Dialog::OnCommand(id, code, control);
    }
}

void CSetupFrame::OnCancel() {
    if (currentIndex_ == kProgress) {
        // A running installation is not cut off here: the request is left in the session, and the
        // dialog stays open without asking the user.
        session_.cancelRequest = 1;
        return;
    }
    // MB_DEFBUTTON2 makes No the default, so a stray Enter does not abandon the setup.
    const int answer = MessageBoxA(Handle(), session_.language.GetMessage(MessageId::kExitInstallMessage).CStr(),
                                   session_.language.GetMessage(MessageId::kExitInstallTitle).CStr(),
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDYES) {
        LogLine(session_.log, "the user cancelled the setup before the installation");
        session_.installEnd = InstallEnd::kCancelled;
        SetTimer(Handle(), kCloseTimer, kSignalDelay, nullptr);
    }
}

void CSetupFrame::OnTimer(UINT_PTR id) {
    if (id == kSuccessTimer) {
        // A Windows timer repeats until it is killed. It must go before OnNext, which can open a
        // message box whose own message loop would deliver the timer again.
        KillTimer(Handle(), kSuccessTimer);
        OnNext();
    } else if (id == kCloseTimer) {
        KillTimer(Handle(), kCloseTimer);
        // The code is the same after success and cancellation, so it does not tell them apart.
        End(IDCANCEL);
    }
}

void CSetupFrame::SetBannerTexts(const BoundString& subject, const BoundString& description) {
    bannerSubject_ = subject;
    bannerDescription_ = description;
    RECT banner{0, 0, session_.pageWidth, session_.bannerHeight};
    // Only the banner strip is invalidated, which spares the page below; UpdateWindow then paints
    // it at once instead of waiting for the queue to empty.
    InvalidateRect(Handle(), &banner, TRUE);
    UpdateWindow(Handle());
}

void CSetupFrame::PaintBanner(HDC dc) {
    if (!bannerVisible_) return;
    // Lets the picture show through behind the letters.
    SetBkMode(dc, TRANSPARENT);
    int width = 0;
    int height = 0;
    DrawBitmapFile(topFramePicture_, dc, 0, 0, width, height);
    {
        // The block ends this selection before the next font is selected.
        ui::SelectedObject font(dc, boldFont_.Get());
        TextOutA(dc, 16, 16, bannerSubject_.CStr(), bannerSubject_.Length());
    }
    ui::SelectedObject font(dc, normalFont_.Get());
    TextOutA(dc, 16, 36, bannerDescription_.CStr(), bannerDescription_.Length());
}

bool CSetupFrame::OnPaint() {
    ui::PaintDc paint(Handle());
    PaintBanner(paint.Get());
    return true;
}

INT_PTR CSetupFrame::OnMessage(UINT message, WPARAM, LPARAM, bool& handled) {
    if (message == WM_QUERYDRAGICON) {
        handled = true;
        // WM_QUERYDRAGICON is one of the few messages whose result a dialog procedure returns
        // directly.
        return reinterpret_cast<INT_PTR>(icon_);
    }
    handled = false;
    return 0;
}

bool CSetupFrame::PreTranslateMessage(MSG& message) {
    // Keys inside a page go to the page first, whose Enter and Escape do nothing; only the
    // frame's own buttons turn Escape into Cancel.
    WizardPage* page = PageOfIndex(currentIndex_);
    // PageOfIndex gives null for the finish page, so without this its keys would go to the frame
    // first.
    if (currentIndex_ == kFinishPrograms) page = finish_.get();
    if (page != nullptr && page->Handle() != nullptr &&
        (message.hwnd == page->Handle() || IsChild(page->Handle(), message.hwnd)) &&
        IsDialogMessageA(page->Handle(), &message)) {
        return true;
    }
    // Reached for messages outside the page and for those the page did not use.
    return IsDialogMessageA(Handle(), &message) != FALSE;
}

}  // namespace tarv
