// CRegisterInfo: the user information page: the user's name and company, stored in the registry
// as the page's task describes.
#pragma once

#include "wizard/wizard_page.h"

namespace tarv {

class CRegisterInfo : public WizardPage {
public:
    static constexpr int kUserName = 1005;
    static constexpr int kCompany = 1006;

    explicit CRegisterInfo(SetupSession& session);
    // Writes the name and company to the registry as the task's EditBox sub-tasks describe.
    void StoreUserInfo();

protected:
    BOOL OnInitDialog() override;
};

}  // namespace tarv
