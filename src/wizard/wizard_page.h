// WizardPage: what every page of the wizard has in common. A page is a modeless child dialog of
// the frame, created hidden; it holds its banner texts, its project task and a normal and a bold
// font made from its dialog font. Enter and Escape inside a page do nothing.
#pragma once

#include "engine/setup_session.h"
#include "project/project_model.h"
#include "text/message_id.h"
#include "ui/dialog.h"
#include "ui/gdi.h"

namespace tarv {

class WizardPage : public ui::Dialog {
public:
    // `subject` and `description` are the banner's message ids; kNoMessageKey for none.
    WizardPage(int templateId, SetupSession& session, MessageId subject, MessageId description);

    // Takes the banner texts from the message table and creates the page, hidden, as a child of
    // `frame`. False when the window could not be created.
    virtual bool CreatePage(HWND frame);
    // Hands the page its task (nullptr when the project has none for it).
    virtual void AttachTask(const Task* task) { task_ = task; }
    const Task* PageTask() const { return task_; }

    const BoundString& BannerSubject() const { return subject_; }
    const BoundString& BannerDescription() const { return description_; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    // The banner texts a page shows; the finish page composes its description.
    virtual void TakeBannerTexts();

    BoundString Message(MessageId id) const { return session_.language.GetMessage(id); }

    SetupSession& session_;
    const Task* task_ = nullptr;
    MessageId subjectId_;
    MessageId descriptionId_;
    BoundString subject_;
    BoundString description_;
    ui::Font normalFont_;
    ui::Font boldFont_;
};

}  // namespace tarv
