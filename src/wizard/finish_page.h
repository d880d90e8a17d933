// CFinish: the finish page of both finish tasks. It shows a centred column of check boxes: the
// restart option (2009) or the programs of the RunApp sub-tasks (2010). The frame acts on them.
#pragma once

#include <vector>

#include "text/bound_string_list.h"
#include "wizard/wizard_page.h"

namespace tarv {

class CFinish : public WizardPage {
public:
    static constexpr int kRestartOption = 999;

    explicit CFinish(SetupSession& session);

    bool CreatePage(HWND frame) override;
    // Takes the task, builds the labels and option ids and creates the check boxes, all checked.
    // With `restartAnyway` (files in use wait for the restart) the page offers the restart
    // whatever the task (which may be null then).
    void PrepareFinishPage(const Task* task, bool restartAnyway = false);
    // The page offers the restart (the restart task, or files waiting for it).
    bool OffersRestart() const { return restart_; }
    bool IsOptionChecked(int id) const { return IsChecked(id); }

protected:
    void TakeBannerTexts() override;

private:
    void CreateCheckBoxes();

    BoundStringList labels_;
    BoundStringList optionIds_;
    std::vector<HWND> boxes_;
    bool restart_ = false;
    int extraWidth_ = 18;
    int widthPerByte_ = 6;
    int rowHeight_ = 14;
};

}  // namespace tarv
