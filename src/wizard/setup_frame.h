// CSetupFrame: the wizard. A modal dialog that shows one page at a time below its banner, walks
// the project's executed page tasks with the page cursor, validates and stores the install
// folder on the way to the progress page, starts the installation by showing that page, reacts
// to the worker's end signals (timer 2: success, timer 8: close) and on the last click runs the
// chosen programs or restarts Windows.
#pragma once

#include <memory>

#include "engine/install_worker.h"
#include "engine/setup_session.h"
#include "ui/dialog.h"
#include "ui/gdi.h"
#include "sys/restart_windows.h"

namespace tarv {

class WizardPage;
class CWelcomeWnd;
class CReadSoftLicense;
class CShowReadme;
class CRegisterInfo;
class CSelectProgramFolder;
class CChangeInstallPath;
class CInstallProcess;
class CFinish;

class CSetupFrame : public ui::Dialog {
public:
    static constexpr int kBack = 1000;
    static constexpr int kNext = 1001;
    static constexpr UINT_PTR kSuccessTimer = 2;
    static constexpr UINT_PTR kCloseTimer = 8;

    // `restart` restarts Windows (RestartWindows in the product); `volumePrompt` asks for missing
    // volumes during the installation (may be null); `steps` are the worker's steps after the
    // file list.
    CSetupFrame(SetupSession& session, RestartFunction restart, VolumePrompt* volumePrompt = nullptr,
                InstallSteps steps = DefaultInstallSteps());
    ~CSetupFrame() override;

    // The wizard runs in our own modal loop, which routes a page's keys to the page first.
    INT_PTR DoModal(HWND owner = nullptr) { return RunModal(owner); }

    void OnNext();
    void OnBack();
    void SetBannerTexts(const BoundString& subject, const BoundString& description);

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND control) override;
    void OnOK() override {}
    void OnCancel() override;
    void OnTimer(UINT_PTR id) override;
    bool OnPaint() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
    bool PreTranslateMessage(MSG& message) override;

private:
    enum class Travel { kForward, kBackward };

    void FitToPageArea();
    void CreatePages();
    // Shows the page of `task`, moving on in the direction of travel past tasks that have no
    // page of their own here (finish tasks, data tasks). `moves` is how far the cursor has
    // already moved to reach `task`: when no page can be shown it goes back that far.
    void ShowPageOfTask(const Task* task, Travel travel, int moves);
    bool LeaveCurrentPage(int newIndex);
    void EnterPage(int index);
    bool StoreInstallFolder();
    void ShowFinishPage(const Task* task);
    void Finish();
    void RunChosenPrograms(const Task& task);
    void ShowCompleteMessage();
    void PaintBanner(HDC dc);
    WizardPage* PageOfIndex(int index) const;

    SetupSession& session_;
    RestartFunction restart_;
    VolumePrompt* volumePrompt_;
    InstallSteps steps_;

    ui::Font normalFont_;
    ui::Font boldFont_;
    HICON icon_ = nullptr;
    bool bannerVisible_ = false;
    bool finishShown_ = false;
    BoundString bannerSubject_;
    BoundString bannerDescription_;
    BoundString topFramePicture_;
    int currentIndex_ = 21;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;

    std::unique_ptr<CWelcomeWnd> welcome_;
    std::unique_ptr<CReadSoftLicense> licence_;
    std::unique_ptr<CShowReadme> readme_;
    std::unique_ptr<CRegisterInfo> userInfo_;
    std::unique_ptr<CChangeInstallPath> installPath_;
    std::unique_ptr<CSelectProgramFolder> programFolder_;
    std::unique_ptr<CInstallProcess> progress_;
    std::unique_ptr<CFinish> finish_;
};

}  // namespace tarv
