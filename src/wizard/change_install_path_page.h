// CChangeInstallPath: the install path page: the folder to install into, typed or picked in a
// folder tree, with the drives' free space and the space the product needs.
#pragma once

#include "wizard/wizard_page.h"

namespace tarv {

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
