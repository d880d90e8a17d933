#include "startup/loading_dialog.h"

#include "payload/file_entry.h"
#include "resource_ids.h"
#include "text/path_helpers.h"
#include "text/message_id.h"

namespace tarv {

namespace {
constexpr int kTextControl = 1005;
}  // namespace

bool ExtractTempFiles(SetupSession& session) {
    FileEntry entry;
    const auto expand = [&session](const BoundString& path) { return session.Expand(path); };
    for (int i = 1; i < session.fileList.Count(); ++i) {
        ParseFileListLine(entry, session.fileList.At(i), expand);
        if (entry.kind != FileKind::kTemp) continue;
        const BoundString path = TempFileInRunFolder(session, entry.destination);
        // Temp files are packed compressed, whatever else their line says.
        entry.kind = FileKind::kTemp;
        // The setup reads its pictures itself, through the C library, beside the folder's hold;
        // the pre-install program and the documents are opened by other programs (the system's
        // loader, the web browser), which want no writer beside them.
        const bool forReading = ExtensionPart(path).Upper() != "BMP";
        const bool written = ExtractHeldTempFile(session, path, entry, forReading);
        session.tempFiles.Add(path);
        if (!written) return false;
    }
    return true;
}

CLoadingDlg::CLoadingDlg(SetupSession& session) : ui::Dialog(IDD_LOADING), session_(session) {}

BOOL CLoadingDlg::OnInitDialog() {
    font_ = ui::MakeDialogFont(Handle(), FW_NORMAL);
    if (font_) ui::SetControlsFont(Handle(), font_.Get(), {kTextControl});
    // A 1 left from before would make the caller take a good extraction for a failed one.
    session_.installStop = 0;
    SetTimer(Handle(), kExtractTimer, kExtractDelayMs, nullptr);
    return TRUE;
}

void CLoadingDlg::OnShowWindow(bool /*show*/) {
    SetItemText(kTextControl, session_.language.GetMessage(MessageId::kLoadingInstallFiles));
}

void CLoadingDlg::OnTimer(UINT_PTR /*id*/) {
    // The timer would otherwise repeat every 300 ms.
    KillTimer(Handle(), kExtractTimer);
    // A volume prompt shown during the extraction runs a message loop of its own; a second tick
    // must not start the extraction again.
    if (done_) return;
    // Set before the extraction, so that a tick handled while it runs already finds it.
    done_ = true;
    // Failure travels in installStop, since the dialog ends with IDOK either way.
    if (!ExtractTempFiles(session_)) session_.installStop = 1;
    End(IDOK);
}

}  // namespace tarv
