/*
 * Drives another program's windows from outside: it starts the program, finds its dialogs and
 * controls by class, caption and control id, reads and operates them through window messages, and
 * checks the result on screen. The waits for windows and message boxes go through WaitUntil, which
 * polls a condition and gives up early when a watched process ends. A typical run starts a
 * Process, waits for the frame described by WizardFrameQuery, asks CurrentPage and IdentifyPage
 * where the wizard stands, then clicks. Clicks and keys are posted, so the caller has to wait for
 * their effect before relying on it. Pictures travel as Image values between capture, bitmap files
 * and CompareArea.
 */
#include "robot.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace tarv::robot {

namespace {

// WaitUntil sleeps this long between two evaluations, so a wait can overrun its timeout by about
// one interval plus the time the condition itself takes.
constexpr Timeout kPollInterval{20};
// The message text of a message box is a static control with this id.
constexpr int kMessageBoxTextId = 0xFFFF;

// A null error means the caller does not want the text, which is why the functions here pass their
// pointer on unchecked.
void SetError(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
}

std::string Decimal(long long value) { return std::to_string(value); }

// Widening to unsigned long long lets one format serve 32-bit and 64-bit builds. The longest
// result, "0x" with 16 digits and the terminator, takes 19 of the 32 characters.
std::string Hex(std::uintptr_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

// For error messages. Text sends messages to the window, so naming one that does not answer can
// take seconds.
std::string WindowName(HWND window) {
    return "window " + Hex(reinterpret_cast<std::uintptr_t>(window)) + " (" + ClassName(window) + " \"" +
           Text(window) + "\")";
}

// The screen's device context, released when done.
class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc() {
        // A context from GetDC is given back with ReleaseDC; DeleteDC is for the ones made by
        // CreateCompatibleDC.
        if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
    }
    // A copy would release the same context twice.
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

struct MemoryDcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;

struct GdiObjectDeleter {
    void operator()(HBITMAP object) const { DeleteObject(object); }
};
using GdiBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;

// Selects an object into a device context and puts the previous one back.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    // A bitmap must be out of its context before DeleteObject can free it and before GetDIBits may
    // read it, so this has to run ahead of both.
    ~SelectedObject() { SelectObject(dc_, previous_); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// Bitmap rows are padded to a multiple of four bytes. A width of 5 has 15 bytes of pixels, and (15
// + 3) & ~3 gives 16; a width of 4 has 12 and stays at 12.
int RowStride(int width) { return (width * 3 + 3) & ~3; }

// A positive height describes rows stored bottom up, a negative one top down. The image size takes
// the absolute height, so it is right for both.
BITMAPINFOHEADER Header24(int width, int height) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(RowStride(width) * std::abs(height));
    return header;
}

// Builds the value from the highest byte down. The cast to uint8_t matters because char may be
// signed: a byte of 0xFF would otherwise extend to all ones and overwrite the bytes already
// shifted in. The caller makes sure that at + 3 is inside the vector.
std::uint32_t ReadLe32(const std::vector<char>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

std::uint16_t ReadLe16(const std::vector<char>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// Carries the query and the results through the single LPARAM of EnumWindows. The query is
// borrowed and has to outlive the enumeration.
struct WindowSearch {
    const WindowQuery* query;
    std::vector<HWND> found;
};

// A named callback: a lambda does not convert to the stdcall WNDENUMPROC of 32-bit Windows.
BOOL CALLBACK CollectMatch(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    if (search->query->Matches(window)) search->found.push_back(window);
    // TRUE continues the enumeration, so later matches are collected too.
    return TRUE;
}

// True when the page starts at the top of the frame's client area, where the other pages leave
// room for the banner.
bool CoversBanner(HWND frame, HWND page) {
    RECT area{};
    POINT origin{0, 0};
    // GetWindowRect answers in screen coordinates, so the frame's client origin is converted to
    // them before the two are compared. If either call fails the answer is false.
    return GetWindowRect(page, &area) && ClientToScreen(frame, &origin) && area.top <= origin.y;
}

}  // namespace

// --- UniqueHandle, Process ------------------------------------------------------------------------

UniqueHandle& UniqueHandle::operator=(UniqueHandle&& other) noexcept {
    // Without this test a move onto itself would close the handle and then keep nothing.
    if (this != &other) {
        Close();
        handle_ = other.Detach();
    }
    return *this;
}

// The caller takes over the handle and has to close it.
HANDLE UniqueHandle::Detach() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
}

void UniqueHandle::Close() {
    // Both null and INVALID_HANDLE_VALUE count as empty, since Windows functions use one or the
    // other for failure. Clearing the member afterwards makes a second Close harmless.
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
}

// A program that is still running ends with its Process object, so a test that returns early
// leaves none behind.
Process::~Process() { Terminate(1); }

// The program path is quoted here because it may contain spaces; the arguments are appended as
// they are, so the caller quotes those that need it.
bool Process::Start(const std::string& program, const std::string& arguments, const std::string& folder,
                    std::string* error) {
    std::string commandLine = "\"" + program + "\"";
    if (!arguments.empty()) commandLine += " " + arguments;
    return Launch(program.c_str(), commandLine, program, folder, error);
}

// Without a separate program name, Windows takes the program from the start of the command line,
// so the caller must quote a path with spaces.
bool Process::StartCommandLine(const std::string& commandLine, const std::string& folder,
                               std::string* error) {
    return Launch(nullptr, commandLine, commandLine, folder, error);
}

bool Process::Launch(const char* program, const std::string& commandLine, const std::string& what,
                     const std::string& folder, std::string* error) {
    // One object holds one program at a time, so an earlier one that still runs is ended first.
    Terminate(1);
    // CreateProcess takes the command line as a writable buffer, hence the copy with its own
    // terminator.
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Wine, under a full parallel test run, has failed a start once with ERROR_INTERNAL_ERROR that
    // succeeded when run again: that error is tried twice more, a moment apart; any other is final.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessA(program, writable.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &startup, &info))
            break;
        // Read at once, before another call can replace the error code.
        const DWORD code = GetLastError();
        if (code != ERROR_INTERNAL_ERROR || attempt == 3) {
            SetError(error,
                     "cannot start " + what + " (error " + Decimal(code) + ", attempt " + Decimal(attempt) + ")");
            return false;
        }
        Sleep(500);
    }
    // Only the process handle is needed. Keeping it open lets the exit code be read after the end
    // and keeps Windows from giving the process id to another program meanwhile.
    CloseHandle(info.hThread);
    process_ = UniqueHandle(info.hProcess);
    id_ = info.dwProcessId;
    return true;
}

bool Process::Running() const { return ExitCode() == STILL_ACTIVE; }

DWORD Process::ExitCode() const {
    // With nothing started the code is 0, which makes Running false.
    if (process_.Get() == nullptr) return 0;
    // A zero timeout only asks whether the process has ended and does not wait.
    if (WaitForSingleObject(process_.Get(), 0) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(process_.Get(), &code);
    return code;
}

// Blocks on the process handle instead of polling. A timeout leaves the program running, and
// exitCode is written only on success.
bool Process::WaitForExit(Timeout timeout, DWORD* exitCode, std::string* error) const {
    if (process_.Get() == nullptr) {
        SetError(error, "no program was started");
        return false;
    }
    if (WaitForSingleObject(process_.Get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        SetError(error, "timed out after " + Decimal(timeout.count()) + " ms waiting for the program to end");
        return false;
    }
    if (exitCode != nullptr) *exitCode = ExitCode();
    return true;
}

void Process::Terminate(UINT exitCode) {
    if (process_.Get() == nullptr || !Running()) return;
    TerminateProcess(process_.Get(), exitCode);
    // TerminateProcess returns before the process is gone, so this gives it up to five seconds.
    // The handle is kept, and ExitCode still works afterwards.
    WaitForSingleObject(process_.Get(), 5000);
}

// --- Waiting, windows ---------------------------------------------------------------------------

bool WaitUntil(const std::function<bool()>& condition, Timeout timeout, const std::string& what,
               const Process* process, std::string* error) {
    // The steady clock is not moved by changes to the system time. The condition is evaluated
    // before the deadline is looked at, so even a zero timeout tests it once. With 50 ms and a
    // quick condition, the tests fall at about 0, 20, 40 and 60 ms.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (process != nullptr && !process->Running()) {
            // The condition may have come true between the test above and the end of the program,
            // for instance through its last action, so it gets one more chance before this counts
            // as a failure.
            if (condition()) return true;
            SetError(error, "the program ended (exit code " + Decimal(process->ExitCode()) +
                                ") while waiting for " + what);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            SetError(error, "timed out after " + Decimal(timeout.count()) + " ms waiting for " + what);
            return false;
        }
        Sleep(static_cast<DWORD>(kPollInterval.count()));
    }
}

// An empty or zero field matches anything. The cheap tests come first, because the caption needs
// messages to the window and can block on one that is hung.
bool WindowQuery::Matches(HWND window) const {
    if (visibleOnly && !IsWindowVisible(window)) return false;
    if (processId != 0) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != processId) return false;
    }
    if (!className.empty() && ClassName(window) != className) return false;
    if (!caption.empty() && Text(window) != caption) return false;
    return HasControls(window, childIds);
}

// Names only the criteria that Matches applies, for example "a visible window of class #32770 with
// controls 1, 2 of process 40".
std::string WindowQuery::Describe() const {
    std::string text = visibleOnly ? "a visible window" : "a window";
    if (!className.empty()) text += " of class " + className;
    if (!caption.empty()) text += " captioned \"" + caption + "\"";
    if (!childIds.empty()) {
        text += " with control";
        text += childIds.size() > 1 ? "s " : " ";
        for (std::size_t i = 0; i < childIds.size(); ++i) text += (i ? ", " : "") + Decimal(childIds[i]);
    }
    if (processId != 0) text += " of process " + Decimal(processId);
    return text;
}

// EnumWindows returns only after the last callback, so the search may live on the stack. The
// handles are a snapshot: a window can be gone by the time the caller uses it.
std::vector<HWND> FindTopWindows(const WindowQuery& query) {
    WindowSearch search{&query, {}};
    EnumWindows(CollectMatch, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindTopWindow(const WindowQuery& query) {
    const std::vector<HWND> found = FindTopWindows(query);
    return found.empty() ? nullptr : found.front();
}

HWND WaitForTopWindow(const WindowQuery& query, Timeout timeout, const Process* process, std::string* error) {
    HWND found = nullptr;
    // The condition stores its result as it tests it. After a failed wait the last evaluation has
    // left null in found, so the result of WaitUntil is not needed.
    WaitUntil([&] { return (found = FindTopWindow(query)) != nullptr; }, timeout, query.Describe(), process,
              error);
    return found;
}

// --- Controls -----------------------------------------------------------------------------------

HWND Control(HWND parent, int id) {
    // Looks at direct children only and returns the first match. Comparing the low 16 bits makes
    // an id of -1 equal to 0xFFFF, which is how the text of a message box is found whichever form
    // its id takes. A null parent yields null.
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetDlgCtrlID(child) & 0xFFFF) == (id & 0xFFFF)) return child;
    }
    return nullptr;
}

bool HasControls(HWND parent, const std::vector<int>& ids) {
    // An empty list is satisfied by any window, which lets WindowQuery leave out its control ids.
    return std::all_of(ids.begin(), ids.end(), [parent](int id) { return Control(parent, id) != nullptr; });
}

std::vector<int> ControlIds(HWND parent) {
    std::vector<int> ids;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        ids.push_back(GetDlgCtrlID(child));
    }
    return ids;
}

std::string ClassName(HWND window) {
    char name[256] = {};
    const int length = GetClassNameA(window, name, sizeof name);
    return std::string(name, length > 0 ? length : 0);
}

std::string Text(HWND window) {
    // GetWindowText does not fetch the text of a control in another process, so the messages are
    // sent directly. The timeout keeps a hung program from blocking the test; a failure reads as
    // an empty text.
    if (window == nullptr) return {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
    std::vector<char> buffer(length + 1, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                             SMTO_ABORTIFHUNG, 5000, &copied)) {
        return {};
    }
    // The text can change between the two messages. The smaller count keeps to what was copied and
    // to the length the buffer was made for.
    return std::string(buffer.data(), std::min<std::size_t>(copied, length));
}

// Succeeds only if the message was answered in time and the window itself reported that it took
// the text.
bool SetText(HWND window, const std::string& text) {
    DWORD_PTR result = 0;
    return window != nullptr &&
           SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                               SMTO_ABORTIFHUNG, 5000, &result) &&
           result != 0;
}

bool IsEnabled(HWND window) { return window != nullptr && IsWindowEnabled(window); }

bool IsVisible(HWND window) { return window != nullptr && IsWindowVisible(window); }

// If the button does not answer, the state stays 0, which reads as unchecked.
LRESULT CheckState(HWND button) {
    DWORD_PTR state = 0;
    SendMessageTimeoutA(button, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
    return static_cast<LRESULT>(state);
}

// The position comes back as the message result, so no memory has to be shared with the other
// process. It is 0 when the bar does not answer.
int ProgressPosition(HWND progressBar) {
    DWORD_PTR position = 0;
    SendMessageTimeoutA(progressBar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000, &position);
    return static_cast<int>(position);
}

bool Click(HWND button, std::string* error) {
    if (button == nullptr || !IsWindow(button)) {
        SetError(error, "cannot click: no such button");
        return false;
    }
    // BM_CLICK is delivered to hidden and disabled buttons as well, so the test a user's mouse
    // would impose is made here.
    if (!IsWindowVisible(button) || !IsWindowEnabled(button)) {
        SetError(error, "cannot click " + WindowName(button) + ": it is " +
                            (IsWindowVisible(button) ? "disabled" : "hidden"));
        return false;
    }
    // Posted and not sent: a click that opens a modal dialog would hold up a sent message until
    // that dialog closes. True means only that the click was queued.
    return PostMessageA(button, BM_CLICK, 0, 0) != 0;
}

bool ClickControl(HWND dialog, int id, std::string* error) {
    HWND button = Control(dialog, id);
    // Checked before Click so that the message can name the id and the dialog it was missing from.
    if (button == nullptr) {
        SetError(error, "cannot click control " + Decimal(id) + ": " + WindowName(dialog) + " has none");
        return false;
    }
    return Click(button, error);
}

// Posts the notification a clicked button would give its dialog, without the checks of Click, so
// it also works for a button that is hidden or disabled.
bool PostCommand(HWND dialog, int id) {
    return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dialog, id))) != 0;
}

bool PressKey(HWND window, UINT virtualKey) {
    const UINT scan = MapVirtualKeyA(virtualKey, 0);
    // The low word is the repeat count and the scan code starts at bit 16. Bits 30 and 31 mark a
    // key that was down and is now released. For Enter, scan code 0x1C, the low 32 bits are
    // 0x001C0001 for down and 0xC01C0001 for up.
    const LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16);
    const LPARAM up = down | (1L << 30) | (1L << 31);
    return PostMessageA(window, WM_KEYDOWN, virtualKey, down) &&
           PostMessageA(window, WM_KEYUP, virtualKey, up);
}

// --- The wizard -----------------------------------------------------------------------------------

const char* PageName(PageKind kind) {
    // Without a default label a compiler can warn when a new kind is left out.
    switch (kind) {
    case PageKind::Welcome:
        return "welcome";
    case PageKind::Licence:
        return "licence";
    case PageKind::Readme:
        return "readme";
    case PageKind::UserInfo:
        return "user-info";
    case PageKind::ProgramFolder:
        return "program-folder";
    case PageKind::InstallPath:
        return "install-path";
    case PageKind::Progress:
        return "progress";
    case PageKind::Finish:
        return "finish";
    case PageKind::None:
        break;
    }
    return "none";
}

WindowQuery WizardFrameQuery(DWORD processId) {
    WindowQuery query;
    query.processId = processId;
    // This is the class of standard dialogs, message boxes and wizard pages included, so the three
    // buttons are what tells the frame apart.
    query.className = "#32770";
    query.childIds = {kBackButton, kNextButton, kCancelButton};
    return query;
}

// The pages are child dialogs of the frame and the visible one counts as current. The result is
// null while none is shown, which IdentifyPage turns into PageKind::None.
HWND CurrentPage(HWND frame) {
    for (HWND child = GetWindow(frame, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsWindowVisible(child) && ClassName(child) == "#32770") return child;
    }
    return nullptr;
}

PageKind IdentifyPage(HWND frame, HWND page) {
    if (page == nullptr) return PageKind::None;
    // The checks that share ids come first: the licence's reject radio and the install path's tree
    // are both 1003, the user information's and the install path's second control both 1006.
    struct Signature {
        PageKind kind;
        std::vector<int> ids;
    };
    static const Signature kSignatures[] = {
        {PageKind::Licence, {kAcceptRadio, kRejectRadio}},
        {PageKind::Progress, {kStatusText, kProgressBar}},
        {PageKind::InstallPath, {1008, 1003, 1006}},
        {PageKind::ProgramFolder, {1013, 1014}},
        {PageKind::UserInfo, {1005, 1006}},
        {PageKind::Readme, {1000}},
    };
    for (const Signature& signature : kSignatures) {
        // The first signature whose controls all exist decides, whether or not they are visible.
        if (HasControls(page, signature.ids)) return signature.kind;
    }
    // The finish page's check boxes: 999 for the restart, a sub-task's id (10000 up) for a program.
    for (int id : ControlIds(page)) {
        if (id == 999 || id >= 10000) return PageKind::Finish;
    }
    // A finish page without check boxes is known by its Cancel button; a missing button counts as
    // disabled. Since this follows the signatures, a page listed there keeps its kind even while
    // Cancel is disabled.
    if (!IsEnabled(Control(frame, kCancelButton))) return PageKind::Finish;
    // The welcome page alone covers the banner; below it, a page without the controls above is the
    // readme, whose document control may be made at run time.
    return CoversBanner(frame, page) ? PageKind::Welcome : PageKind::Readme;
}

// --- Message boxes --------------------------------------------------------------------------------

bool IsMessageBox(HWND window) {
    // Other dialogs share this class, so the text control is required as well, and it must really
    // be a static.
    if (ClassName(window) != "#32770") return false;
    HWND text = Control(window, kMessageBoxTextId);
    return text != nullptr && ClassName(text) == "Static";
}

// Takes a snapshot. Hidden buttons are left out, so the ids listed are those a user could see.
MessageBoxInfo ReadMessageBox(HWND box) {
    MessageBoxInfo info;
    info.window = box;
    info.caption = Text(box);
    info.text = Text(Control(box, kMessageBoxTextId));
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) == "Button" && IsWindowVisible(child))
            info.buttons.push_back(GetDlgCtrlID(child));
    }
    return info;
}

MessageBoxInfo FindMessageBox(DWORD processId) {
    WindowQuery query;
    query.processId = processId;
    query.className = "#32770";
    query.childIds = {kMessageBoxTextId};
    // The query narrows the windows by process, class and control id; IsMessageBox then adds the
    // check of the text control's class.
    for (HWND window : FindTopWindows(query)) {
        if (IsMessageBox(window)) return ReadMessageBox(window);
    }
    return {};
}

// A processId of 0 accepts a message box of any process. As in WaitForTopWindow, the condition
// fills in the result that is returned.
MessageBoxInfo WaitForMessageBox(DWORD processId, Timeout timeout, const Process* process,
                                 std::string* error) {
    MessageBoxInfo found;
    WaitUntil([&] { return (found = FindMessageBox(processId)).window != nullptr; }, timeout,
              "a message box" + (processId != 0 ? " of process " + Decimal(processId) : std::string()),
              process, error);
    return found;
}

bool AnswerMessageBox(const MessageBoxInfo& box, int buttonId, Timeout timeout, std::string* error) {
    if (!ClickControl(box.window, buttonId, error)) return false;
    // The click is only posted, so success is the box going away, and a hidden box counts as
    // closed. No process is passed: if the answer ends the program, its box disappears with it and
    // that is a success too.
    return WaitUntil([&] { return !IsWindow(box.window) || !IsWindowVisible(box.window); }, timeout,
                     "the message box \"" + box.caption + "\" to close after button " + Decimal(buttonId),
                     nullptr, error);
}

// --- Screenshots ----------------------------------------------------------------------------------

Image Image::Solid(int width, int height, COLORREF colour) {
    // Pixels are three bytes each in the order blue, green, red, without row padding and from the
    // top row down. RGB(255, 0, 0) is stored as 0, 0, 255.
    Image image;
    image.width = width;
    image.height = height;
    image.pixels.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        image.pixels.push_back(GetBValue(colour));
        image.pixels.push_back(GetGValue(colour));
        image.pixels.push_back(GetRValue(colour));
    }
    return image;
}

COLORREF Image::PixelAt(int x, int y) const {
    // The position must lie inside the picture. In one 10 pixels wide, (3, 2) starts at byte (2 *
    // 10 + 3) * 3 = 69.
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return RGB(pixels[at + 2], pixels[at + 1], pixels[at]);
}

// Right and bottom are exclusive, as usual for a RECT. An empty area or a failed step gives an
// empty image, which SaveBmp reports as an error.
Image CaptureScreenArea(const RECT& area) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return {};
    ScreenDc screen;
    MemoryDc memory(CreateCompatibleDC(screen.Get()));
    // Made from the screen's context because a new memory context holds a monochrome bitmap, and
    // one compatible with that would lose the colours.
    GdiBitmap bitmap(CreateCompatibleBitmap(screen.Get(), width, height));
    if (screen.Get() == nullptr || !memory || !bitmap) return {};
    {
        // The inner block takes the bitmap out of the context again before GetDIBits reads it.
        SelectedObject selected(memory.get(), bitmap.get());
        if (!BitBlt(memory.get(), 0, 0, width, height, screen.Get(), area.left, area.top, SRCCOPY)) return {};
    }
    // A negative height asks for the rows top down.
    BITMAPINFO info{};
    info.bmiHeader = Header24(width, -height);
    // GetDIBits writes padded rows, while Image has none. For a width of 5 each row takes 16 bytes
    // here and the loop below keeps 15.
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(RowStride(width)) * height);
    if (GetDIBits(memory.get(), bitmap.get(), 0, height, padded.data(), &info, DIB_RGB_COLORS) != height)
        return {};
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        const auto row = padded.begin() + static_cast<std::ptrdiff_t>(y) * RowStride(width);
        image.pixels.insert(image.pixels.end(), row, row + width * 3);
    }
    return image;
}

// These metrics describe the primary monitor, so others are not in the picture.
Image CaptureScreen() {
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return CaptureScreenArea(screen);
}

// Copies what the screen shows in the window's rectangle, so anything lying over the window is
// captured too.
Image CaptureWindow(HWND window) {
    RECT area{};
    if (!GetWindowRect(window, &area)) return {};
    return CaptureScreenArea(area);
}

bool SaveBmp(const Image& image, const std::string& path, std::string* error) {
    if (image.Empty()) {
        SetError(error, "no picture to save to " + path);
        return false;
    }
    const BITMAPINFOHEADER header = Header24(image.width, image.height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    // 14 bytes of file header and 40 of picture header put the first pixel at byte 54.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    const std::string padding(RowStride(image.width) - image.width * 3, '\0');
    // The positive height in the header promises rows from the bottom up, so the last row is
    // written first.
    for (int y = image.height - 1; y >= 0; --y) {
        out.write(reinterpret_cast<const char*>(&image.pixels[static_cast<std::size_t>(y) * image.width * 3]),
                  image.width * 3);
        out.write(padding.data(), static_cast<std::streamsize>(padding.size()));
    }
    // Closing writes out what is still buffered, so testing the stream afterwards also catches a
    // failure there. A failed open shows up here as well, since writes to a failed stream do
    // nothing.
    out.close();
    if (!out) {
        SetError(error, "cannot write " + path);
        return false;
    }
    return true;
}

bool LoadBmp(const std::string& path, Image* image, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The iterators read the buffer directly and leave the stream's state alone, so a failure seen
    // here comes from opening the file.
    if (!in.eof() && !in) {
        SetError(error, "cannot read " + path);
        return false;
    }
    // 54 bytes are both headers, which keeps every fixed position read below inside the vector.
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
        SetError(error, path + " is not a bitmap file");
        return false;
    }
    const std::uint32_t offset = ReadLe32(bytes, 10);
    const std::uint32_t headerSize = ReadLe32(bytes, 14);
    const auto width = static_cast<std::int32_t>(ReadLe32(bytes, 18));
    const auto height = static_cast<std::int32_t>(ReadLe32(bytes, 22));
    // The limits keep the row size small enough for int and exclude the lowest 32-bit height,
    // whose absolute value does not fit. A width above zero also means that the stride divided by
    // below is not zero.
    if (headerSize < 40 || ReadLe16(bytes, 28) != 24 || ReadLe32(bytes, 30) != BI_RGB || width <= 0 ||
        height == 0 || width > 32768 || height > 32768 || height < -32768) {
        SetError(error, path + " is not an uncompressed 24-bit bitmap");
        return false;
    }
    const int rows = std::abs(height);
    const std::size_t stride = RowStride(width);
    // The offset is tested first because the subtraction is unsigned. Dividing avoids a sum that
    // could wrap in 32 bits. With a width of 5 and 3 rows the stride is 16: 48 bytes are enough,
    // while 47 / 16 gives 2 and fails.
    if (offset > bytes.size() || (bytes.size() - offset) / stride < static_cast<std::size_t>(rows)) {
        SetError(error, path + " is shorter than its pixels");
        return false;
    }
    Image loaded;
    loaded.width = width;
    loaded.height = rows;
    for (int y = 0; y < rows; ++y) {
        // Image keeps its top row first, so a file stored bottom up is read from its end: with 3
        // rows, row 0 comes from row 2.
        const int source = height > 0 ? rows - 1 - y : y;
        const auto row = bytes.begin() + static_cast<std::ptrdiff_t>(offset + source * stride);
        loaded.pixels.insert(loaded.pixels.end(), row, row + width * 3);
    }
    *image = std::move(loaded);
    return true;
}

bool CompareArea(const Image& actual, int x, int y, const Image& expected, int tolerance,
                 std::string* error) {
    // The expected picture has to fit whole at (x, y). This also keeps the PixelAt calls below
    // within both pictures.
    if (x < 0 || y < 0 || x + expected.width > actual.width || y + expected.height > actual.height) {
        SetError(error, "the area " + Decimal(expected.width) + "x" + Decimal(expected.height) + " at (" +
                            Decimal(x) + ", " + Decimal(y) + ") lies outside the picture of " +
                            Decimal(actual.width) + "x" + Decimal(actual.height));
        return false;
    }
    long long differing = 0;
    std::string first;
    for (int row = 0; row < expected.height; ++row) {
        for (int column = 0; column < expected.width; ++column) {
            const COLORREF want = expected.PixelAt(column, row);
            const COLORREF got = actual.PixelAt(x + column, y + row);
            // Each channel is judged by itself and the tolerance is inclusive: with 8, a red of
            // 208 passes for 200 and 209 does not.
            const bool close = std::abs(GetRValue(want) - GetRValue(got)) <= tolerance &&
                               std::abs(GetGValue(want) - GetGValue(got)) <= tolerance &&
                               std::abs(GetBValue(want) - GetBValue(got)) <= tolerance;
            if (close) continue;
            // The count goes on to the end, but only the first difference, in rows from the top,
            // is described.
            if (differing++ == 0) {
                first = "pixel (" + Decimal(x + column) + ", " + Decimal(y + row) + ") is " + Hex(got) +
                        ", expected " + Hex(want) + " (COLORREF 0x00bbggrr)";
            }
        }
    }
    // An empty expected picture has nothing to differ in and compares equal.
    if (differing == 0) return true;
    SetError(error, first + "; " + Decimal(differing) + " of " +
                        Decimal(static_cast<long long>(expected.width) * expected.height) + " pixels differ");
    return false;
}

}  // namespace tarv::robot
