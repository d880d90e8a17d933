// The robot's own target: a frame like the setup wizard's (Back 1000, Next 1001, Cancel 2) with a
// licence-like page (radios 1002, 1003) and a progress-like page (status 1017, bar 1018), plus an
// edit 1010, a check box 1011 and a button 1012 that asks a Yes/No question and shows the answer in
// 1013. It paints a solid rectangle that screenshots are compared with.
//
// Exit code when Cancel ends it: the number in the edit as its change notices last reported it (so
// a robot's typing must notify the frame, as the setup's edits rely on), plus 100 when the box is
// checked.
// TARV_ROBOT_TARGET_END in the environment (a robot started with it passes it on) makes the
// progress page run to 100 % and then: "complete" hides the frame and shows a completion box, as
// the setup does when no finish page follows; "question" asks a Yes/No question over the frame. The
// exit code is then 0. Without it the progress page stays at 60 %.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kFrameDialog = 102;
constexpr int kLicencePage = 134;
constexpr int kProgressPage = 138;
constexpr UINT_PTR kProgressTimer = 1;
// Where the solid rectangle is painted, in client pixels, and its colour.
constexpr RECT kPaintedArea{8, 8, 48, 38};
constexpr COLORREF kPaintedColour = RGB(255, 0, 128);

struct TargetState {
    std::string end;
    int typedNumber = 0;
    HWND licence = nullptr;
    HWND progress = nullptr;
};

TargetState* StateOf(HWND frame) {
    return reinterpret_cast<TargetState*>(GetWindowLongPtrA(frame, GWLP_USERDATA));
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    // The accept radio lets the frame go on, as on the setup's licence page.
    if (message == WM_COMMAND && LOWORD(wParam) == 1002 && HIWORD(wParam) == BN_CLICKED) {
        EnableWindow(GetDlgItem(GetParent(page), 1001), TRUE);
        return TRUE;
    }
    return FALSE;
}

HWND CreatePage(HWND frame, int resource) {
    HWND page = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource), frame, PageProc, 0);
    RECT area{136, 8, 296, 88};
    MapDialogRect(frame, &area);
    SetWindowPos(page, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return page;
}

void InitFrame(HWND frame, TargetState* state) {
    SetWindowLongPtrA(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    state->licence = CreatePage(frame, kLicencePage);
    state->progress = CreatePage(frame, kProgressPage);
    ShowWindow(state->licence, SW_SHOW);
    EnableWindow(GetDlgItem(frame, 1001), FALSE);
}

void ShowProgressPage(HWND frame, TargetState* state) {
    ShowWindow(state->licence, SW_HIDE);
    ShowWindow(state->progress, SW_SHOW);
    EnableWindow(GetDlgItem(frame, 1000), FALSE);
    EnableWindow(GetDlgItem(frame, 1001), FALSE);
    SetDlgItemTextA(state->progress, 1017, "Copying files");
    SendDlgItemMessageA(state->progress, 1018, PBM_SETPOS, 60, 0);
    if (!state->end.empty()) SetTimer(frame, kProgressTimer, 50, nullptr);
}

void AdvanceProgress(HWND frame, TargetState* state) {
    const int position = static_cast<int>(SendDlgItemMessageA(state->progress, 1018, PBM_GETPOS, 0, 0));
    if (position < 100) {
        SendDlgItemMessageA(state->progress, 1018, PBM_SETPOS, position + 10, 0);
        return;
    }
    KillTimer(frame, kProgressTimer);
    if (state->end == "question") {
        MessageBoxA(frame, "Copy again?", "Question", MB_YESNO | MB_ICONQUESTION);
    } else {
        ShowWindow(frame, SW_HIDE);
        MessageBoxA(frame, "Robot target is installed.", "Message", MB_OK | MB_ICONINFORMATION);
    }
    EndDialog(frame, 0);
}

void AskQuestion(HWND frame) {
    const int answer = MessageBoxA(frame, "Keep going?", "Question", MB_YESNO | MB_ICONQUESTION);
    SetDlgItemTextA(frame, 1013, answer == IDYES ? "yes" : "no");
}

void TakeTypedNumber(HWND frame, TargetState* state) {
    char number[32] = {};
    GetDlgItemTextA(frame, 1010, number, sizeof number);
    state->typedNumber = std::atoi(number);
}

INT_PTR CancelCode(HWND frame, const TargetState* state) {
    return state->typedNumber + (IsDlgButtonChecked(frame, 1011) == BST_CHECKED ? 100 : 0);
}

void PaintFrame(HWND frame) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(frame, &paint);
    HBRUSH brush = CreateSolidBrush(kPaintedColour);
    FillRect(dc, &kPaintedArea, brush);
    DeleteObject(brush);
    EndPaint(frame, &paint);
}

INT_PTR CALLBACK FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitFrame(frame, reinterpret_cast<TargetState*>(lParam));
        return TRUE;
    case WM_PAINT:
        PaintFrame(frame);
        return TRUE;
    case WM_TIMER:
        if (wParam == kProgressTimer) AdvanceProgress(frame, StateOf(frame));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 1001:
            ShowProgressPage(frame, StateOf(frame));
            return TRUE;
        case 1012:
            AskQuestion(frame);
            return TRUE;
        case 1010:
            if (HIWORD(wParam) == EN_CHANGE) TakeTypedNumber(frame, StateOf(frame));
            return TRUE;
        case IDCANCEL:
            EndDialog(frame, CancelCode(frame, StateOf(frame)));
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    TargetState state;
    char end[16] = {};
    if (GetEnvironmentVariableA("TARV_ROBOT_TARGET_END", end, sizeof end) < sizeof end) state.end = end;
    return static_cast<int>(DialogBoxParamA(instance, MAKEINTRESOURCEA(kFrameDialog), nullptr, FrameProc,
                                            reinterpret_cast<LPARAM>(&state)));
}
