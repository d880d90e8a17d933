// The pages that take the user's values: user information, program folder and install path.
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

class CSelectProgramFolder : public WizardPage {
public:
    static constexpr int kFolderName = 1013;

    explicit CSelectProgramFolder(SetupSession& session);
    BoundString ProgramFolderName() const { return ItemText(kFolderName); }

protected:
    BOOL OnInitDialog() override;
};

class CChangeInstallPath : public WizardPage {
public:
    static constexpr int kPath = 1008;
    // The frame's buffer for the chosen path holds this many bytes and a NUL.
    static constexpr int kMaxPath = 299;

    explicit CChangeInstallPath(SetupSession& session);
    BoundString ChosenPath() const { return ItemText(kPath); }

protected:
    BOOL OnInitDialog() override;
};

}  // namespace tarv
