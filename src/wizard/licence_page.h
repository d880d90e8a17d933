// CReadSoftLicense and CShowReadme: the licence page, whose accept and reject buttons gate the
// frame's Next, and the readme page.
#pragma once

#include "wizard/wizard_page.h"

namespace tarv {

class CReadSoftLicense : public WizardPage {
public:
    static constexpr int kAccept = 1002;
    static constexpr int kReject = 1003;

    explicit CReadSoftLicense(SetupSession& session);

    void AttachTask(const Task* task) override;
    // Checks accept or reject from the licence accepted flag and shows the page.
    void ShowLicencePage();

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND control) override;
};

class CShowReadme : public WizardPage {
public:
    explicit CShowReadme(SetupSession& session);
};

}  // namespace tarv
