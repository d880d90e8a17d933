// CReadSoftLicense and CShowReadme: the licence page, whose accept and reject buttons gate the
// frame's Next, and the readme page. Both show their task's document in a CExplorer.
#pragma once

#include "wizard/explorer.h"
#include "wizard/wizard_page.h"

namespace tarv {

class CReadSoftLicense : public WizardPage {
public:
    static constexpr int kDocument = 1000;
    static constexpr int kAccept = 1002;
    static constexpr int kReject = 1003;

    explicit CReadSoftLicense(SetupSession& session);

    void AttachTask(const Task* task) override;
    // Checks accept or reject from the licence accepted flag and shows the page.
    void ShowLicencePage();

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND control) override;
    void OnDestroy() override { explorer_.Close(); }

private:
    CExplorer explorer_;
};

class CShowReadme : public WizardPage {
public:
    static constexpr int kDocument = 1000;

    explicit CShowReadme(SetupSession& session);

    void AttachTask(const Task* task) override;

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override { explorer_.Close(); }

private:
    CExplorer explorer_;
};

// The temp file name of a page's document for a FileType value: `mhtName` for "M" in either
// case, `htmName` for anything else.
BoundString DocumentFileName(const BoundString& fileType, const char* htmName, const char* mhtName);

}  // namespace tarv
