/*
 * Gives the wizard's pages their banner texts and two fonts. A page that overrides OnInitDialog
 * calls this one first, so the fonts exist when it assigns them to controls.
 */
#include "wizard/wizard_page.h"

namespace tarv {

WizardPage::WizardPage(int templateId, SetupSession& session, MessageId subject, MessageId description)
    : ui::Dialog(templateId), session_(session), subjectId_(subject), descriptionId_(description) {}

void WizardPage::TakeBannerTexts() {
    // A page without a message key gets an empty text and no lookup.
    subject_ = subjectId_ == MessageId::kNoMessageKey ? BoundString() : Message(subjectId_);
    description_ = descriptionId_ == MessageId::kNoMessageKey ? BoundString() : Message(descriptionId_);
}

bool WizardPage::CreatePage(HWND frame) {
    TakeBannerTexts();
    return Create(frame);
}

BOOL WizardPage::OnInitDialog() {
    normalFont_ = ui::MakeDialogFont(Handle(), FW_NORMAL);
    boldFont_ = ui::MakeDialogFont(Handle(), FW_BOLD);
    return TRUE;
}

}  // namespace tarv
