// The volume prompt on the real dialog manager: CInsertMediaDlg shown modally on the test thread
// while a helper thread finds it, reads it, types into it and presses its buttons; CTextEdit on a
// real edit control; the payload reader asking through DialogVolumePrompt for a volume that lies
// elsewhere. Needs a display (xvfb-run).
#include <shlobj.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/setup_session.h"
#include "payload/file_entry.h"
#include "startup/insert_media_dialog.h"
#include "support/temp_dir.h"
#include "tarvpack_test_support.h"
#include "text/language_table.h"
#include "text/message_id.h"
#include "ui/text_edit.h"

namespace tarv {
namespace {

using tarv::test::ReadBytes;
using tarv::test::TempDir;
using tarv::test::WriteBytes;
using Dlg = CInsertMediaDlg;

// ---------------------------------------------------------------------------------------------
// Finding and driving windows of the test thread from a helper thread.

struct ThreadWindowSearch {
    HWND except;
    HWND found;
};

BOOL CALLBACK FindVisibleDialog(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<ThreadWindowSearch*>(data);
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    if (window != search->except && std::string(className) == "#32770" && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Waits (with a generous cap, only against a hang) for a visible dialog of `thread` other than
// `except`; nullptr when none came.
HWND WaitForDialog(DWORD thread, HWND except = nullptr) {
    for (int i = 0; i < 3000; ++i) {
        ThreadWindowSearch search{except, nullptr};
        EnumThreadWindows(thread, &FindVisibleDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) return search.found;
        Sleep(10);
    }
    return nullptr;
}

bool WaitUntilGone(HWND window) {
    for (int i = 0; i < 3000 && IsWindow(window) && IsWindowVisible(window); ++i) Sleep(10);
    return !IsWindow(window) || !IsWindowVisible(window);
}

std::string WindowText(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string Upper(std::string text) {
    if (!text.empty()) CharUpperA(&text[0]);
    return text;
}

std::string ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

void Type(HWND dialog, const std::string& text) {
    SendMessageA(GetDlgItem(dialog, Dlg::kLocationEdit), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(text.c_str()));
}

// BM_CLICK goes through the button's own press and release, as a mouse click does.
void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

HWND FocusOf(DWORD thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// Runs `script` on a helper thread with the first dialog the test thread shows, while `show` runs
// here. If the script leaves the dialog open, the helper cancels it so that the test cannot hang;
// `leftOpen` then tells.
struct DriveResult {
    bool found = false;
    bool leftOpen = false;
};

DriveResult Drive(const std::function<void()>& show, const std::function<void(HWND)>& script) {
    const DWORD thread = GetCurrentThreadId();
    DriveResult result;
    std::thread helper([&] {
        HWND dialog = WaitForDialog(thread);
        result.found = dialog != nullptr;
        if (dialog == nullptr) return;
        script(dialog);
        if (!WaitUntilGone(dialog)) {
            result.leftOpen = true;
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        }
    });
    show();
    helper.join();
    return result;
}

// ---------------------------------------------------------------------------------------------
// A message table with every text the dialog shows.

const std::vector<std::pair<MessageId, std::string>> kTexts = {
    {MessageId::kInsertMediaDesc, "Insert Disk"},
    {MessageId::kInsertMediaDesc0, "Please insert the disk of"},
    {MessageId::kProjectName, "Tarv Demo 2.5"},
    {MessageId::kInsertMediaDesc1, "that holds volume"},
    {MessageId::kInsertMediaDesc2, ", or give its folder."},
    {MessageId::kInsertMediaDesc3, "Location:"},
    {MessageId::kInsertMediaBrowseDesc, "Browse..."},
    {MessageId::kSureDesc, "Yes"},
    {MessageId::kCancelButtonDesc, "Stop"},
};

class InsertMediaDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string file = "[Language=409]\r\n";
        for (const auto& [id, text] : kTexts) file += std::string(MessageKeyName(id)) + "=" + text + "\r\n";
        WriteBytes(dir_.File("lang.lng"), file);
        language_.LoadLanguageFile(dir_.File("lang.lng").c_str());
    }

    TempDir dir_;
    LanguageTable language_{0x409};
    BoundString browseStart_;
    const DWORD thread_ = GetCurrentThreadId();
};

// What the helper saw and did in one showing.
struct Seen {
    std::string caption, label, request, ok, cancel, browse, location;
    LONG fontWeight = 0;
    bool ownFont = false;
};

Seen Read(HWND dialog) {
    Seen seen;
    seen.caption = WindowText(dialog);
    seen.label = ItemText(dialog, Dlg::kLocationLabel);
    seen.request = ItemText(dialog, Dlg::kRequestText);
    seen.ok = ItemText(dialog, Dlg::kOkButton);
    seen.cancel = ItemText(dialog, Dlg::kCancelButton);
    seen.browse = ItemText(dialog, Dlg::kBrowseButton);
    seen.location = ItemText(dialog, Dlg::kLocationEdit);
    auto dialogFont = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    auto font =
        reinterpret_cast<HFONT>(SendMessageA(GetDlgItem(dialog, Dlg::kLocationEdit), WM_GETFONT, 0, 0));
    LOGFONTA logFont{};
    if (font != nullptr && GetObjectA(font, sizeof logFont, &logFont) != 0)
        seen.fontWeight = logFont.lfWeight;
    seen.ownFont = font != nullptr && font != dialogFont;
    return seen;
}

enum class Action { kOkButton, kEnter, kCancelButton, kEscape, kCloseBox };

void Perform(HWND dialog, Action action) {
    HWND edit = GetDlgItem(dialog, Dlg::kLocationEdit);
    switch (action) {
    case Action::kOkButton:
        Click(dialog, Dlg::kOkButton);
        break;
    case Action::kCancelButton:
        Click(dialog, Dlg::kCancelButton);
        break;
    // Keys go through the dialog's own loop (IsDialogMessage), as typed ones do.
    case Action::kEnter:
        PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        break;
    case Action::kEscape:
        PostMessageA(edit, WM_KEYDOWN, VK_ESCAPE, 0);
        break;
    case Action::kCloseBox:
        PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

TEST_F(InsertMediaDialogTest, LocationTypedTextAndButtonsGiveTheVolumePath) {
    struct Case {
        const char* name;
        const char* expected;  // where the reader looked
        int volume;
        const char* typed;  // nullptr: the shown location is kept
        Action action;
        const char* location;  // shown in the edit
        const char* result;
        INT_PTR modal;
    };
    const Case cases[] = {
        {"drive letter", "C:\\Dist\\Setup3.Cab", 3, "E:", Action::kOkButton, "C:\\Dist", "E:\\Setup3.Cab",
         IDOK},
        {"drive root", "C:\\Dist\\Setup3.Cab", 3, "E:\\", Action::kOkButton, "C:\\Dist", "E:\\Setup3.Cab",
         IDOK},
        // A trailing backslash is kept and another added; Windows reads "\\" in a path as one.
        {"trailing backslash", "C:\\Dist\\Setup3.Cab", 3, "E:\\disk3\\", Action::kOkButton, "C:\\Dist",
         "E:\\disk3\\\\Setup3.Cab", IDOK},
        {"location kept, Enter", "C:\\Dist\\Setup3.Cab", 3, nullptr, Action::kEnter, "C:\\Dist",
         "C:\\Dist\\Setup3.Cab", IDOK},
        {"expected at a drive root", "E:\\Setup2.Cab", 2, nullptr, Action::kOkButton, "E:\\",
         "E:\\Setup2.Cab", IDOK},
        {"deep folder, volume 12", "D:\\a\\b c\\Setup12.Cab", 12, nullptr, Action::kOkButton, "D:\\a\\b c",
         "D:\\a\\b c\\Setup12.Cab", IDOK},
        {"Cancel button", "C:\\Dist\\Setup3.Cab", 3, "E:", Action::kCancelButton, "C:\\Dist", "", IDCANCEL},
        {"Escape", "C:\\Dist\\Setup3.Cab", 3, "E:", Action::kEscape, "C:\\Dist", "", IDCANCEL},
        {"close box", "C:\\Dist\\Setup3.Cab", 3, "E:", Action::kCloseBox, "C:\\Dist", "", IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dlg dialog(language_, browseStart_);
        dialog.SetVolumeRequest(c.expected, c.volume);
        Seen seen;
        INT_PTR modal = 0;
        const DriveResult drive = Drive([&] { modal = dialog.DoModal(); },
                                        [&](HWND window) {
                                            seen = Read(window);
                                            if (c.typed != nullptr) Type(window, c.typed);
                                            Perform(window, c.action);
                                        });
        ASSERT_TRUE(drive.found);
        EXPECT_FALSE(drive.leftOpen);
        EXPECT_EQ(seen.location, c.location);
        EXPECT_EQ(modal, c.modal);
        EXPECT_EQ(dialog.GetVolumePath().Bytes(), c.result);
    }
}

TEST_F(InsertMediaDialogTest, TextsComeFromTheMessageTableInTheirOwnFont) {
    Dlg dialog(language_, browseStart_);
    dialog.SetVolumeRequest("C:\\Dist\\Setup10.Cab", 10);
    Seen seen;
    Drive([&] { dialog.DoModal(); },
          [&](HWND window) {
              seen = Read(window);
              Click(window, Dlg::kCancelButton);
          });
    EXPECT_EQ(seen.caption, "Insert Disk");
    EXPECT_EQ(seen.label, "Location:");
    EXPECT_EQ(seen.browse, "Browse...");
    EXPECT_EQ(seen.ok, "Yes");
    EXPECT_EQ(seen.cancel, "Stop");
    // The number in decimal, without leading zeros, straight before the last text.
    EXPECT_EQ(seen.request,
              "Please insert the disk of Tarv Demo 2.5 that holds volume10, or give its folder.");
    EXPECT_TRUE(seen.ownFont);
    EXPECT_EQ(seen.fontWeight, FW_NORMAL);
}

TEST_F(InsertMediaDialogTest, OkWithAnEmptyLocationStaysOpenWithTheFocusInTheEdit) {
    Dlg dialog(language_, browseStart_);
    dialog.SetVolumeRequest("C:\\Dist\\Setup3.Cab", 3);
    bool openAfterOk = false;
    bool focusInEdit = false;
    INT_PTR modal = 0;
    Drive([&] { modal = dialog.DoModal(); },
          [&](HWND window) {
              Type(window, "");
              Click(window, Dlg::kOkButton);  // sets the focus on the button, then handles it
              openAfterOk = IsWindow(window) && IsWindowVisible(window);
              focusInEdit = FocusOf(thread_) == GetDlgItem(window, Dlg::kLocationEdit);
              Click(window, Dlg::kCancelButton);
          });
    EXPECT_TRUE(openAfterOk);
    EXPECT_TRUE(focusInEdit);
    EXPECT_EQ(modal, IDCANCEL);
    EXPECT_TRUE(dialog.GetVolumePath().IsEmpty());
}

TEST_F(InsertMediaDialogTest, EachShowingStartsAgainFromTheExpectedPath) {
    Dlg dialog(language_, browseStart_);
    dialog.SetVolumeRequest("C:\\Dist\\Setup3.Cab", 3);
    Drive([&] { dialog.DoModal(); },
          [&](HWND window) {
              Type(window, "E:");
              Click(window, Dlg::kOkButton);
          });
    EXPECT_EQ(dialog.GetVolumePath().Bytes(), "E:\\Setup3.Cab");
    std::string shown;
    Drive([&] { dialog.DoModal(); },
          [&](HWND window) {
              shown = ItemText(window, Dlg::kLocationEdit);
              Click(window, Dlg::kCancelButton);
          });
    EXPECT_EQ(shown, "C:\\Dist");
    EXPECT_TRUE(dialog.GetVolumePath().IsEmpty());
}

// ---------------------------------------------------------------------------------------------
// Browse: the shell's folder browser, opened on the edit's text.

TEST_F(InsertMediaDialogTest, BrowseOpensTheFolderBrowserOnTheEditsFolder) {
    const std::string start = dir_.Path();
    const std::string other = dir_.File("other");
    CreateDirectoryA(other.c_str(), nullptr);
    struct Case {
        const char* name;
        std::string typed;       // the edit's text when Browse is pressed
        const char* select;      // a folder selected in the browser, or nullptr
        bool confirm;            // OK (true) or Cancel in the browser
        std::string afterwards;  // the edit's text after the browser closed
    };
    const Case cases[] = {
        {"cancelled", start, nullptr, false, start},
        // OK at once returns the folder the browser opened on: the start folder, whose trailing
        // backslash the shell drops.
        {"start folder selected", start + "\\", nullptr, true, start},
        {"another folder chosen", start, other.c_str(), true, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browseStart_ = "";
        Dlg dialog(language_, browseStart_);
        dialog.SetVolumeRequest("C:\\Dist\\Setup3.Cab", 3);
        bool browserFound = false;
        bool disabledMeanwhile = false;
        bool enabledAgain = false;
        std::string afterwards;
        Drive([&] { dialog.DoModal(); },
              [&](HWND window) {
                  Type(window, c.typed);
                  // Posted: the browser runs its own loop inside the click.
                  PostMessageA(GetDlgItem(window, Dlg::kBrowseButton), BM_CLICK, 0, 0);
                  HWND browser = WaitForDialog(thread_, window);
                  browserFound = browser != nullptr;
                  if (browser == nullptr) return;
                  disabledMeanwhile = !IsWindowEnabled(window);
                  if (c.select != nullptr)
                      SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(c.select));
                  PostMessageA(browser, WM_COMMAND, c.confirm ? IDOK : IDCANCEL, 0);
                  WaitUntilGone(browser);
                  // The dialog's own loop runs again once the click is handled.
                  SendMessageA(window, WM_NULL, 0, 0);
                  enabledAgain = IsWindowEnabled(window) != FALSE;
                  afterwards = ItemText(window, Dlg::kLocationEdit);
                  Click(window, Dlg::kCancelButton);
              });
        ASSERT_TRUE(browserFound) << "the shell's folder browser did not appear";
        EXPECT_TRUE(disabledMeanwhile);
        EXPECT_TRUE(enabledAgain);
        EXPECT_EQ(browseStart_.Bytes(), c.typed);
        // The shell may spell the folder in another letter case.
        EXPECT_EQ(Upper(afterwards), Upper(c.afterwards));
    }
}

// ---------------------------------------------------------------------------------------------
// CTextEdit on a plain edit control whose parent forwards EN_CHANGE, as a dialog does.

LRESULT CALLBACK ForwardingParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        auto* edit = reinterpret_cast<ui::CTextEdit*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (edit != nullptr) edit->OnChange();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(TextEditTest, StringAndWindowTextStayEqualBothWays) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &ForwardingParent;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TarvTextEditHost";
    RegisterClassA(&windowClass);
    HWND parent = CreateWindowExA(0, "TarvTextEditHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 100, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    HWND window = CreateWindowExA(0, "EDIT", "start", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 200, 20,
                                  parent, reinterpret_cast<HMENU>(1013), GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);

    ui::CTextEdit edit;
    SetWindowLongPtrA(parent, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&edit));
    ASSERT_TRUE(edit.Attach(window));
    EXPECT_EQ(edit.Text().Bytes(), "start");  // the window's text is taken over

    edit.Text() = "C:\\Dist";
    EXPECT_EQ(WindowText(window), "C:\\Dist");
    edit.Text() += "\\disk3";
    EXPECT_EQ(WindowText(window), "C:\\Dist\\disk3");

    SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("E:"));
    EXPECT_EQ(edit.Text().Bytes(), "E:");
    SendMessageA(window, EM_SETSEL, 2, 2);
    for (char ch : std::string("\\x")) SendMessageA(window, WM_CHAR, static_cast<WPARAM>(ch), 0);
    EXPECT_EQ(edit.Text().Bytes(), "E:\\x");
    SendMessageA(window, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(edit.Text().Bytes(), "E:\\");

    BoundString copy = edit.Text();  // a copy carries the text, not the window
    copy = "elsewhere";
    EXPECT_EQ(WindowText(window), "E:\\");

    // Destroyed window: the string keeps its last text and writes nowhere.
    DestroyWindow(window);
    EXPECT_EQ(edit.Handle(), nullptr);
    EXPECT_EQ(edit.Text().Bytes(), "E:\\");
    edit.Text() = "after";
    EXPECT_EQ(edit.Text().Bytes(), "after");

    // Detach: the window keeps what it shows.
    HWND second = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 200, 20, parent, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(edit.Attach(second));
    EXPECT_TRUE(edit.Text().IsEmpty());
    edit.Text() = "bound";
    edit.Detach();
    edit.Text() = "loose";
    EXPECT_EQ(WindowText(second), "bound");
    EXPECT_FALSE(edit.Attach(nullptr));
    SetWindowLongPtrA(parent, GWLP_USERDATA, 0);
    DestroyWindow(parent);
}

// ---------------------------------------------------------------------------------------------
// The payload reader asking through DialogVolumePrompt for a second volume that is not beside the
// setup file.

class WindowOwner {
public:
    explicit WindowOwner(HWND window) : window_(window) {}
    ~WindowOwner() {
        if (window_ != nullptr) DestroyWindow(window_);
    }
    WindowOwner(const WindowOwner&) = delete;
    WindowOwner& operator=(const WindowOwner&) = delete;
    HWND Get() const { return window_; }

private:
    HWND window_;
};

TEST(VolumePromptTest, TheReaderFindsAVolumeInTheFolderTheUserGives) {
    struct Case {
        const char* name;
        std::vector<std::string> answers;  // "<moved>": the folder the volume was moved to; "": Cancel
        bool extracted;
    };
    const Case cases[] = {
        {"answered", {"<moved>"}, true},
        {"a wrong folder first", {"C:\\nowhere", "<moved>"}, true},
        {"cancelled", {""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tarvpack::test::Workspace w;
        w.Write("big/one.bin", tarvpack::test::RandomBytes(40000, 21));
        w.Write("big/two.bin", tarvpack::test::RandomBytes(40000, 22));
        w.Write("desc.ini", tarvpack::test::DescriptionHead("VolumeSize = 60000\n") +
                                "\n[Files]\n"
                                "File = big/one.bin -> [InstallDir]\\one.bin\n"
                                "File = big/two.bin -> [InstallDir]\\two.bin\n");
        const auto built = w.Build();
        ASSERT_EQ(built.code, 0) << built.err;
        ASSERT_EQ(w.List("out"), (std::vector<std::string>{"Setup.exe", "Setup2.Cab"}));
        TempDir moved;
        TempDir target;
        ASSERT_TRUE(
            MoveFileA(w.Path("out/Setup2.Cab").string().c_str(), (moved.Path() + "\\Setup2.Cab").c_str()));

        // Backslashes throughout: the reader looks for volumes beside the setup file's last one.
        const std::string setupPath = w.Path("out/Setup.exe").make_preferred().string();
        const std::string outFolder = setupPath.substr(0, setupPath.rfind('\\'));
        SetupSession session(0x409);
        session.installFolder = target.Path().c_str();
        ASSERT_TRUE(LoadSetupData(session, setupPath.c_str()));
        WindowOwner main(CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                                         100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
        ASSERT_NE(main.Get(), nullptr);
        DialogVolumePrompt prompt(session.language, session.browseStartFolder,
                                  [&main] { return main.Get(); });
        session.reader.SetVolumePrompt(&prompt);

        // The helper answers each prompt in turn, noting what it showed and whether the main
        // window was hidden meanwhile.
        const DWORD thread = GetCurrentThreadId();
        std::vector<std::string> locations;
        std::vector<bool> mainHidden;
        std::atomic<bool> done{false};
        std::thread helper([&] {
            HWND last = nullptr;
            for (const std::string& answer : c.answers) {
                HWND dialog = nullptr;
                while (!done && (dialog = WaitForDialog(thread)) == last) Sleep(10);
                if (dialog == nullptr || done) return;
                last = dialog;
                locations.push_back(ItemText(dialog, Dlg::kLocationEdit));
                mainHidden.push_back(!IsWindowVisible(main.Get()));
                if (answer.empty()) {
                    Click(dialog, Dlg::kCancelButton);
                } else {
                    Type(dialog, answer == "<moved>" ? moved.Path() : answer);
                    Click(dialog, Dlg::kOkButton);
                }
                WaitUntilGone(dialog);
            }
        });
        bool all = true;
        for (int i = 1; i < session.fileList.Count(); ++i) {
            FileEntry entry;
            ParseFileListLine(entry, session.fileList.At(i),
                              [&session](const BoundString& path) { return session.Expand(path); });
            all = session.reader.ExtractListed(entry.destination, entry) && all;
            if (!all) break;
        }
        done = true;
        helper.join();

        EXPECT_EQ(locations, std::vector<std::string>(c.answers.size(), outFolder));
        EXPECT_EQ(mainHidden, std::vector<bool>(c.answers.size(), true));
        EXPECT_TRUE(IsWindowVisible(main.Get()));
        EXPECT_EQ(all, c.extracted);
        if (c.extracted) {
            EXPECT_EQ(session.reader.VolumeCounter(), 2);
            EXPECT_EQ(ReadBytes(target.File("one.bin")), w.Read("big/one.bin"));
            EXPECT_EQ(ReadBytes(target.File("two.bin")), w.Read("big/two.bin"));
        } else {
            EXPECT_EQ(session.installStop.load(), 1);
        }
        session.reader.SetVolumePrompt(nullptr);
        CleanUpTempFiles(session);
    }
}

// Messages of the calling thread, as the UI thread handles them while the worker extracts.
void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Pumps this thread's messages until `condition` holds (with a cap, only against a hang).
bool PumpUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000 && !condition(); ++i) {
        PumpMessages();
        Sleep(10);
    }
    return condition();
}

// The install worker asks: the dialog runs on the worker's thread, and the main window, which
// belongs to the UI thread, is hidden and shown again without the worker waiting on that thread.
TEST(VolumePromptTest, AWorkerThreadAsksWhileTheUiThreadOwnsTheMainWindow) {
    LanguageTable language(0x409);
    BoundString browseStart;
    WindowOwner main(CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                     nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
    ASSERT_NE(main.Get(), nullptr);
    DialogVolumePrompt prompt(language, browseStart, [&main] { return main.Get(); });

    std::atomic<DWORD> workerThread{0};
    std::atomic<bool> finished{false};
    BoundString answer;
    std::thread worker([&] {
        workerThread = GetCurrentThreadId();
        prompt.ShowMainWindow(false);
        answer = prompt.AskForVolume("C:\\Dist\\Setup2.Cab", 2);
        prompt.ShowMainWindow(true);
        finished = true;
    });
    HWND dialog = nullptr;
    PumpUntil([&] {
        if (workerThread == 0) return false;
        ThreadWindowSearch search{nullptr, nullptr};
        EnumThreadWindows(workerThread, &FindVisibleDialog, reinterpret_cast<LPARAM>(&search));
        dialog = search.found;
        return dialog != nullptr;
    });
    bool hiddenWhileAsked = false;
    if (dialog != nullptr) {
        hiddenWhileAsked = PumpUntil([&] { return !IsWindowVisible(main.Get()); });
        Type(dialog, "F:");
        Click(dialog, Dlg::kOkButton);
    }
    const bool workerDone = PumpUntil([&] { return finished.load(); });
    if (!workerDone && dialog != nullptr) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    worker.join();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(workerDone);
    EXPECT_TRUE(hiddenWhileAsked);
    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(main.Get()) != FALSE; }));
    EXPECT_EQ(answer.Bytes(), "F:\\Setup2.Cab");
}

// Without a main window (before the wizard exists) the prompt only asks.
TEST(VolumePromptTest, NoMainWindowYet) {
    LanguageTable language(0x409);
    BoundString browseStart;
    for (const DialogVolumePrompt::MainWindowGetter& getter :
         {DialogVolumePrompt::MainWindowGetter{},
          DialogVolumePrompt::MainWindowGetter([] { return HWND{}; })}) {
        DialogVolumePrompt prompt(language, browseStart, getter);
        prompt.ShowMainWindow(false);
        BoundString answer;
        const DriveResult drive = Drive([&] { answer = prompt.AskForVolume("E:\\Setup4.Cab", 4); },
                                        [](HWND window) { Click(window, Dlg::kOkButton); });
        prompt.ShowMainWindow(true);
        EXPECT_TRUE(drive.found);
        EXPECT_EQ(answer.Bytes(), "E:\\Setup4.Cab");
    }
}

}  // namespace
}  // namespace tarv
