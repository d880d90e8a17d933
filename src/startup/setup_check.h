// What the user sees of the setup files' integrity: the check's progress, when it takes more than
// a moment, and the message that a setup file is damaged. Both use the built-in texts of the
// system's code page, since the language file is still inside the file being checked.
#pragma once

#include <windows.h>

#include <memory>

#include "payload/integrity_check.h"
#include "text/bound_string.h"
#include "ui/dialog.h"
#include "ui/gdi.h"

namespace tarv {

// The loading dialog's window with "Checking the setup file... N%", shown once the check has run
// for kDelayMs and kept painted between the check's blocks; gone with the object.
class CheckProgressWindow : public IntegrityProgress {
public:
    static constexpr DWORD kDelayMs = 300;

    explicit CheckProgressWindow(unsigned codePage);
    ~CheckProgressWindow();
    CheckProgressWindow(const CheckProgressWindow&) = delete;
    CheckProgressWindow& operator=(const CheckProgressWindow&) = delete;

    void Checked(int64_t done, int64_t total) override;
    // Whether the window was shown (for tests).
    bool Shown() const { return shown_; }

private:
    class Window : public ui::Dialog {
    public:
        Window();

    protected:
        BOOL OnInitDialog() override;
        void OnOK() override {}
        void OnCancel() override {}

    private:
        ui::Font font_;
    };

    unsigned codePage_;
    DWORD start_;
    std::unique_ptr<Window> window_;
    int percent_ = -1;
    bool shown_ = false;
};

// Shows `text` in a message box with the built-in caption of `codePage`.
void ShowDamagedMessage(unsigned codePage, const BoundString& text);

}  // namespace tarv
