// CWelcomeWnd: the welcome page. It covers the whole page area, banner included, and paints
// itself: the welcome picture on the left, a light panel on the right with the title in a larger
// bold blue font and two plain lines.
#pragma once

#include "wizard/wizard_page.h"

namespace tarv {

class CWelcomeWnd : public WizardPage {
public:
    explicit CWelcomeWnd(SetupSession& session);

    bool CreatePage(HWND frame) override;
    void AttachTask(const Task* task) override;

protected:
    BOOL OnInitDialog() override;
    bool OnPaint() override;

private:
    BoundString picturePath_;
    BoundString title1_, title2_, body1_, body2_;
    ui::Font textFont_;
    ui::Font titleFont_;
    ui::Pen panelPen_;
    ui::Brush panelBrush_;
};

}  // namespace tarv
