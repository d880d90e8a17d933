// The loading dialog: one line of text while the project's temp files (the pictures, documents
// and pre-install program that the wizard needs) are decoded into the temp folder. It starts the
// extraction from a timer shortly after it is shown and closes itself when it is done; the user
// cannot close it.
#pragma once

#include "engine/setup_session.h"
#include "ui/dialog.h"
#include "ui/gdi.h"

namespace tarv {

// Decodes every file-list entry of kind K after the first line (the language file, which
// LoadSetupData has already decoded) to its run-stamped name in the temp folder, in list order.
// Each path goes into the temp-file list whether or not it was written, so that cleanup also
// removes a partly written file. Stops at the first entry that cannot be written: false.
bool ExtractTempFiles(SetupSession& session);

class CLoadingDlg : public ui::Dialog {
public:
    static constexpr UINT_PTR kExtractTimer = 1;
    static constexpr UINT kExtractDelayMs = 300;

    explicit CLoadingDlg(SetupSession& session);

    // True once the extraction has run (whatever it gave).
    bool Done() const { return done_; }

protected:
    BOOL OnInitDialog() override;
    void OnShowWindow(bool show) override;
    void OnTimer(UINT_PTR id) override;
    // Enter, Escape and the close box leave the dialog open: only the extraction ends it.
    void OnOK() override {}
    void OnCancel() override {}

private:
    SetupSession& session_;
    ui::Font font_;
    bool done_ = false;
};

}  // namespace tarv
