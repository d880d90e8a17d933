// CSelectProgramFolder: the program folder page: the name of the Start menu group for the
// product's shortcuts, typed or picked from the existing groups.
#pragma once

#include "wizard/wizard_page.h"

namespace tarv {

class CSelectProgramFolder : public WizardPage {
public:
    static constexpr int kFolderName = 1013;

    explicit CSelectProgramFolder(SetupSession& session);
    BoundString ProgramFolderName() const { return ItemText(kFolderName); }

protected:
    BOOL OnInitDialog() override;
};

}  // namespace tarv
