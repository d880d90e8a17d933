// The uninstaller's progress window: what is being removed, a status line, a bar and Cancel. The
// removal runs on a thread of its own and reaches the window only through synchronous window
// calls; Cancel asks, on the removal's thread, whether to stop, and the removal stops between
// items.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "sys/owned_handle.h"
#include "text/bound_string.h"
#include "ui/dialog.h"
#include "uninstall/remover.h"
#include "uninstall/uninstall_texts.h"

namespace tarv {

class CUninstallProgress : public ui::Dialog, public RemovalUi {
public:
    using Work = std::function<RemovalOutcome(RemovalUi& ui)>;

    // `caption`: the product title and the UnInstallTitle text. `work` runs once the window is up.
    CUninstallProgress(const UninstallTexts& texts, BoundString caption, Work work);
    ~CUninstallProgress() override;

    // What the work gave, once DoModal has returned.
    const RemovalOutcome& Outcome() const { return outcome_; }

    // RemovalUi, called from the removal's thread.
    void SetStatus(const BoundString& text) override;
    void SetProgress(int percent) override;
    bool StopRequested() override;
    bool AskRemoveSharedFile(const BoundString& path) override;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

private:
    static DWORD WINAPI WorkProc(LPVOID self);
    void WaitForWork();

    const UninstallTexts& texts_;
    BoundString caption_;
    Work work_;
    HWND window_ = nullptr;  // for the work's end signal
    // A thread of the system's: the programs carry no thread library.
    OwnedHandle thread_;
    std::atomic<uint8_t> stopRequest_{0};
    RemovalOutcome outcome_;
};

}  // namespace tarv
