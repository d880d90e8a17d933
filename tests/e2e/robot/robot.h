// The test robot: drives the windows of another Win32 process in the same Wine prefix (or on the
// same Windows desktop). It starts a program, finds its dialogs and controls by class, caption and
// control id, clicks, types, answers message boxes and takes screenshots.
//
// Every wait polls with a timeout and, when it gives up, says in `error` what it waited for, so a
// test fails with a message instead of hanging. Clicks are posted, never sent: a click that opens a
// modal box must not block the robot.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarv::robot {

using Timeout = std::chrono::milliseconds;

// Owns one kernel handle; closes it when destroyed.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { Close(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Detach()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept;
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE Get() const { return handle_; }
    HANDLE Detach();
    void Close();

private:
    HANDLE handle_ = nullptr;
};

// A program started by the robot. If it is still running when this object goes, it is terminated:
// a failed test must not leave the program behind.
class Process {
public:
    Process() = default;
    ~Process();
    Process(Process&&) = default;
    Process& operator=(Process&&) = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts `program` with `arguments` (a command-line tail, may be empty) in `folder` (empty: the
    // robot's own current folder). A program started before by this object and still running is
    // terminated first. On failure returns false and says why in `error`.
    bool Start(const std::string& program, const std::string& arguments, const std::string& folder,
               std::string* error);
    // Starts a whole command line exactly as written (no application name, the system splits it),
    // as the list of installed programs runs an UninstallString.
    bool StartCommandLine(const std::string& commandLine, const std::string& folder, std::string* error);

    DWORD Id() const { return id_; }
    HANDLE Native() const { return process_.Get(); }
    bool Running() const;
    // The exit code once the process has ended; STILL_ACTIVE before.
    DWORD ExitCode() const;
    // Waits for the end of the process. On timeout returns false and says so in `error`.
    bool WaitForExit(Timeout timeout, DWORD* exitCode, std::string* error) const;
    // Ends the process at once (no-op when it has ended).
    void Terminate(UINT exitCode);

private:
    // `what` names the program in an error message.
    bool Launch(const char* program, const std::string& commandLine, const std::string& what,
                const std::string& folder, std::string* error);

    UniqueHandle process_;
    DWORD id_ = 0;
};

// Polls `condition` every few milliseconds until it holds or `timeout` has passed. When `process` is
// given, gives up early as soon as that process has ended. On failure `error` becomes
// "timed out after N ms waiting for <what>" or "the program ended (exit code N) while waiting for
// <what>".
bool WaitUntil(const std::function<bool()>& condition, Timeout timeout, const std::string& what,
               const Process* process, std::string* error);

// Which top-level window to look for. Empty or zero fields match anything.
struct WindowQuery {
    DWORD processId = 0;
    std::string className;      // "#32770" for dialogs and message boxes
    std::string caption;        // the exact window text
    std::vector<int> childIds;  // each one a direct child of the window
    bool visibleOnly = true;

    bool Matches(HWND window) const;
    // In words, for error messages: "a visible window of class #32770 with controls 1000, 1001, 2".
    std::string Describe() const;
};

// The first matching top-level window, or nullptr.
HWND FindTopWindow(const WindowQuery& query);
// Every matching top-level window, in z-order.
std::vector<HWND> FindTopWindows(const WindowQuery& query);
// Waits for a matching window. Returns nullptr on failure, with the reason in `error`.
HWND WaitForTopWindow(const WindowQuery& query, Timeout timeout, const Process* process, std::string* error);

// --- Controls ---------------------------------------------------------------------------------

// The direct child with the control id, or nullptr.
HWND Control(HWND parent, int id);
bool HasControls(HWND parent, const std::vector<int>& ids);
// Control ids of the direct children, in z-order.
std::vector<int> ControlIds(HWND parent);
std::string ClassName(HWND window);
// The window's text through WM_GETTEXT (works across processes for any control).
std::string Text(HWND window);
// Sets the text through WM_SETTEXT; an edit control then notifies its parent with EN_CHANGE.
bool SetText(HWND window, const std::string& text);
bool IsEnabled(HWND window);
bool IsVisible(HWND window);
// BST_CHECKED, BST_UNCHECKED or BST_INDETERMINATE of a check box or radio button.
LRESULT CheckState(HWND button);
// A progress bar's position (PBM_GETPOS).
int ProgressPosition(HWND progressBar);

// Posts a click to a button (BM_CLICK), so the robot goes on even when the click opens a modal box.
// Refuses a missing, hidden or disabled button, saying which, in `error`.
bool Click(HWND button, std::string* error);
// Click on the control `id` of `dialog`.
bool ClickControl(HWND dialog, int id, std::string* error);
// Posts WM_COMMAND with a control id to a dialog, as the dialog manager does for Enter (IDOK) and
// Escape (IDCANCEL).
bool PostCommand(HWND dialog, int id);
// Posts a key press (WM_KEYDOWN, WM_KEYUP) of a virtual key to a window, e.g. VK_RETURN, VK_ESCAPE.
bool PressKey(HWND window, UINT virtualKey);

// --- The setup wizard -------------------------------------------------------------------------

// Control ids of the wizard frame and its pages.
enum WizardId : int {
    kBackButton = 1000,
    kNextButton = 1001,
    kCancelButton = IDCANCEL,
    kAcceptRadio = 1002,
    kRejectRadio = 1003,
    kStatusText = 1017,
    kProgressBar = 1018,
};

enum class PageKind {
    None,
    Welcome,
    Licence,
    Readme,
    UserInfo,
    ProgramFolder,
    InstallPath,
    Progress,
    Finish
};

// "welcome", "licence", ..., "none": the name used in screenshot file names and in messages.
const char* PageName(PageKind kind);

// The query for the wizard frame of a process: a dialog with Back, Next and Cancel.
WindowQuery WizardFrameQuery(DWORD processId);
// The page currently shown: the visible child dialog of the frame, or nullptr.
HWND CurrentPage(HWND frame);
// Tells the page by its control ids. The welcome, readme and finish pages have no fixed controls
// (the readme's document control may be made at run time): the finish page is told by its check
// boxes or by the frame's finish state (Cancel disabled), the welcome page by covering the banner
// (its top is the top of the frame's client area), and the readme page is what remains.
PageKind IdentifyPage(HWND frame, HWND page);

// --- Message boxes ----------------------------------------------------------------------------

struct MessageBoxInfo {
    HWND window = nullptr;
    std::string caption;
    std::string text;          // of the static control 0xFFFF
    std::vector<int> buttons;  // ids of its push buttons: IDOK, IDCANCEL, IDYES, IDNO, ...
};

// True for a dialog that holds the message text control of a message box.
bool IsMessageBox(HWND window);
// A visible message box of the process (0: any process), or one with window == nullptr.
MessageBoxInfo FindMessageBox(DWORD processId);
MessageBoxInfo ReadMessageBox(HWND box);
// Waits for a message box of the process. On failure its window is nullptr, with `error` set.
MessageBoxInfo WaitForMessageBox(DWORD processId, Timeout timeout, const Process* process,
                                 std::string* error);
// Clicks the box's button (IDYES, IDNO, IDOK, IDCANCEL, ...) and waits until the box is gone.
bool AnswerMessageBox(const MessageBoxInfo& box, int buttonId, Timeout timeout, std::string* error);

// --- Screenshots ------------------------------------------------------------------------------

// A 24-bit picture, rows top down, 3 bytes per pixel in the order blue, green, red.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    static Image Solid(int width, int height, COLORREF colour);
    bool Empty() const { return width <= 0 || height <= 0; }
    COLORREF PixelAt(int x, int y) const;
};

// The screen rectangle `area` (screen coordinates) from the screen's device context. Empty image on
// failure.
Image CaptureScreenArea(const RECT& area);
Image CaptureScreen();
// The window's rectangle on the screen, with whatever lies above it.
Image CaptureWindow(HWND window);
// Writes a bottom-up 24-bit .bmp file.
bool SaveBmp(const Image& image, const std::string& path, std::string* error);
// Reads a 24-bit uncompressed .bmp file (top-down or bottom-up); anything else is refused.
bool LoadBmp(const std::string& path, Image* image, std::string* error);
// Compares `expected` with the area of `actual` whose top-left corner is (x, y). Channels may differ
// by `tolerance`. On a difference returns false and names the first differing pixel and the count.
bool CompareArea(const Image& actual, int x, int y, const Image& expected, int tolerance, std::string* error);

}  // namespace tarv::robot
