// CRegisterInfo: the user information page: the user's name and company, stored in the registry
// as the page's task describes.
#pragma once

#include "ui/text_edit.h"
#include "wizard/wizard_page.h"

namespace tarv {

class CRegisterInfo : public WizardPage {
public:
    static constexpr int kUserName = 1005;
    static constexpr int kCompany = 1006;
    static constexpr int kCompanyLabel = 1008;
    static constexpr int kUserLabel = 1009;

    explicit CRegisterInfo(SetupSession& session);
    // Sets the labels and keeps the task.
    void AttachTask(const Task* task) override;
    // Writes the name and company to the registry as the task's EditBox sub-tasks describe.
    void StoreUserInfo();

    const BoundString& UserName() const { return userName_.Text(); }
    const BoundString& Company() const { return company_.Text(); }

protected:
    BOOL OnInitDialog() override;
    void OnCommand(int id, int code, HWND control) override;

private:
    // The owner and organisation registered with Windows, as the proposed texts.
    void ReadRegisteredUser();

    ui::CTextEdit userName_;
    ui::CTextEdit company_;
};

}  // namespace tarv
