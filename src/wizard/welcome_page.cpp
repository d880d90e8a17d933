#include "wizard/welcome_page.h"

#include "paths/folder_variables.h"
#include "project/setup_temp_files.h"
#include "resource_ids.h"
#include "startup/draw_bitmap.h"
#include "sys/system_probes.h"

namespace tarv {

namespace {
constexpr int kPanelLeft = 163;
// The panel reaches the page's bottom edge; above 96 dpi it is drawn to 392, past the page.
constexpr int kLargePanelBottom = 392;
constexpr COLORREF kPanelColour = RGB(250, 250, 250);
constexpr COLORREF kTitleColour = RGB(0, 0, 128);
}  // namespace

// Without message keys the banner texts stay empty; the frame shows no banner on this page.
CWelcomeWnd::CWelcomeWnd(SetupSession& session)
    : WizardPage(IDD_WELCOME, session, MessageId::kNoMessageKey, MessageId::kNoMessageKey) {}

bool CWelcomeWnd::CreatePage(HWND frame) {
    picturePath_ =
        session_.ExpandTemp(FolderVariableName(FolderVariable::kTempFileDir) + kWelcomePictureTempFile);
    return WizardPage::CreatePage(frame);
}

void CWelcomeWnd::AttachTask(const Task* task) {
    WizardPage::AttachTask(task);
    title1_ = Message(MessageId::kWelcomeWndDesc1);
    title2_ = Message(MessageId::kWelcomeWndDesc2);
    body1_ = Message(MessageId::kWelcomeWndDesc3);
    body2_ = Message(MessageId::kWelcomeWndDesc4);
}

BOOL CWelcomeWnd::OnInitDialog() {
    WizardPage::OnInitDialog();
    textFont_ = ui::MakeDialogFont(Handle(), FW_NORMAL);
    // The factor makes the title 1.2 times the normal size.
    titleFont_ = ui::MakeDialogFont(Handle(), FW_BOLD, 1.2);
    panelPen_.Reset(CreatePen(PS_SOLID, 1, kPanelColour));
    panelBrush_.Reset(CreateSolidBrush(kPanelColour));
    return TRUE;
}

bool CWelcomeWnd::OnPaint() {
    ui::PaintDc paint(Handle());
    HDC dc = paint.Get();
    RECT client{};
    GetClientRect(Handle(), &client);
    const int bottom = GetScreenDpi() > 96 ? kLargePanelBottom : session_.pageHeight;
    {
        // Rectangle outlines with the pen and fills with the brush; as both have one colour, no
        // border shows.
        ui::SelectedObject pen(dc, panelPen_.Get());
        ui::SelectedObject brush(dc, panelBrush_.Get());
        Rectangle(dc, kPanelLeft, client.top, client.right, bottom);
    }
    int width = 0;
    int height = 0;
    DrawBitmapFile(picturePath_, dc, 0, 0, width, height);

    // Keeps the text from painting its own background over the panel.
    SetBkMode(dc, TRANSPARENT);
    // The product name follows directly, so any blank between them must be in the texts.
    const BoundString title = title1_ + Message(MessageId::kProjectName);
    {
        ui::SelectedObject font(dc, titleFont_.Get());
        SetTextColor(dc, kTitleColour);
        TextOutA(dc, 180, 20, title.CStr(), title.Length());
        TextOutA(dc, 180, 50, title2_.CStr(), title2_.Length());
    }
    ui::SelectedObject font(dc, textFont_.Get());
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, 175, 84, body1_.CStr(), body1_.Length());
    TextOutA(dc, 175, 110, body2_.CStr(), body2_.Length());
    return true;
}

}  // namespace tarv
