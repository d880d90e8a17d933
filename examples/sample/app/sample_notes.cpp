// Sample Notes: the sample product's program, a small plain-text editor. It reads what its setup
// leaves behind: default settings imported from a registry file, the user's name and company
// from the user information page, the installed font, and the example notes beside the program.
#include <windows.h>
// After <windows.h>, which they need.
#include <commdlg.h>
#include <shellapi.h>

#include <string>

#include "resource.h"

namespace {

constexpr char kAppName[] = "Sample Notes";
constexpr char kWindowClass[] = "SampleNotesWindow";
constexpr char kBuiltInVersion[] = "1.0";
// Written by the setup: the product key (user information, version) and the imported defaults.
constexpr char kProductKey[] = "SOFTWARE\\Sample Notes";
// Subkey of the product key; LoadSettings reads FontName, FontSize and WordWrap from it, and the
// program never writes them back.
constexpr char kDefaultsKey[] = "SOFTWARE\\Sample Notes\\Defaults";
constexpr char kPreferredFont[] = "DejaVu Sans Mono";
// Courier New comes with Windows, so it is there even when the preferred font is not.
constexpr char kFallbackFont[] = "Courier New";
// ReadWholeFile takes files up to and including 16,777,216 bytes and refuses larger ones before it
// allocates memory for them.
constexpr DWORD kMaxFileBytes = 16 * 1024 * 1024;
// The edit control's child identifier. It arrives in the low word of WM_COMMAND just as menu
// commands do, so it must stay different from every IDM_ value; those start at 1001.
constexpr int kEditId = 1;

// Owns one open registry key, read-only.
class RegistryReader {
public:
    RegistryReader(HKEY root, const char* path) {
        // A key that cannot be opened is not an error here: key_ stays null and each ReadString
        // call then returns its fallback.
        if (RegOpenKeyExA(root, path, 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~RegistryReader() {
        if (key_) RegCloseKey(key_);
    }
    RegistryReader(const RegistryReader&) = delete;
    RegistryReader& operator=(const RegistryReader&) = delete;

    // The string value, or `fallback` when the key or value is missing or not a string.
    std::string ReadString(const char* name, const std::string& fallback) const {
        if (!key_) return fallback;
        char buffer[512];
        DWORD type = 0;
        // One byte is held back for the NUL added below, so at most 511 bytes of data fit. A
        // longer value makes the query fail and gives the fallback, not a cut-off string.
        DWORD size = sizeof buffer - 1;
        if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
                ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ)) {
            // A number stored as REG_DWORD also ends here, so numeric settings have to be stored
            // as text. REG_EXPAND_SZ is accepted, but its %variables% are returned unexpanded.
            return fallback;
        }
        buffer[size] = '\0';  // the stored data need not end with a NUL
        return buffer;
    }

private:
    HKEY key_ = nullptr;
};

// Owns a handle from CreateFileA and closes it on every way out of a function. CreateFileA reports
// failure with INVALID_HANDLE_VALUE, not null, so that is the value IsValid tests for.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (IsValid()) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

// Owns one GDI font. Reset deletes the font held before and takes over the new one, so the caller
// must not delete what it passes in, and no control may still be using the old font.
class FontHandle {
public:
    FontHandle() = default;
    ~FontHandle() { Reset(nullptr); }
    FontHandle(const FontHandle&) = delete;
    FontHandle& operator=(const FontHandle&) = delete;
    void Reset(HFONT font) {
        if (font_) DeleteObject(font_);
        font_ = font;
    }
    HFONT Get() const { return font_; }

private:
    HFONT font_ = nullptr;
};

// The initial values are the built-in defaults; LoadSettings replaces just those for which the
// registry holds something usable.
struct Settings {
    std::string fontName = kPreferredFont;
    int fontPoints = 10;
    bool wordWrap = false;
};

// Accepts "1" or "yes" in any letter case; other text, "true" included, counts as no.
bool IsYes(const std::string& text) { return text == "1" || lstrcmpiA(text.c_str(), "yes") == 0; }

// The defaults that the setup imported; built-in values for whatever is missing.
Settings LoadSettings() {
    Settings settings;
    const RegistryReader defaults(HKEY_LOCAL_MACHINE, kDefaultsKey);
    settings.fontName = defaults.ReadString("FontName", settings.fontName);
    // A missing value gives atoi("") = 0, as does text that is not a number. Both fall outside 6
    // to 72, so the built-in 10 points stay; "12" is taken, "5" and "100" are not.
    const int points = atoi(defaults.ReadString("FontSize", "").c_str());
    if (points >= 6 && points <= 72) settings.fontPoints = points;
    settings.wordWrap = IsYes(defaults.ReadString("WordWrap", "no"));
    return settings;
}

// Called by EnumFontFamiliesExA for a matching font. One match is enough, so it sets the caller's
// flag through the LPARAM and returns 0 to end the enumeration.
int CALLBACK NoteFontFound(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool IsFontInstalled(const std::string& face) {
    LOGFONTA query = {};
    // DEFAULT_CHARSET makes the search cover the face in all character sets; a specific one could
    // miss an installed font.
    query.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(query.lfFaceName, face.c_str(), LF_FACESIZE);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExA(screen, &query, NoteFontFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

HFONT CreateNoteFont(const Settings& settings) {
    // The setup installs the preferred font; a copy that was run without it still works.
    const std::string face = IsFontInstalled(settings.fontName) ? settings.fontName : kFallbackFont;
    HDC screen = GetDC(nullptr);
    // Converts points (1/72 inch) to pixels. At 96 dpi, 10 points give 10 * 96 / 72 = 13.3,
    // rounded to 13. The minus sign asks CreateFontA for that character height; a positive value
    // would mean the cell height, which includes internal leading.
    const int height = -MulDiv(settings.fontPoints, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, face.c_str());
}

// The folder of the program itself, without a trailing backslash.
std::string ProgramFolder() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A return value of MAX_PATH means that the path was cut off. Such a path is dropped, and the
    // function returns an empty string, as it does when the call fails with 0.
    std::string folder(path, length < MAX_PATH ? length : 0);
    const std::string::size_type slash = folder.find_last_of('\\');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

// The edit control wants CR LF; files written elsewhere may have bare LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        // Adds a CR only where the LF has none before it: "a\nb\r\nc" becomes "a\r\nb\r\nc". The i
        // == 0 test comes first because text[i - 1] does not exist for a leading LF. A CR without
        // an LF is copied unchanged.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// Returns true only when the whole file was read. On failure *bytes may already have been resized,
// so callers must use it only after true.
bool ReadWholeFile(const std::string& path, std::string* bytes) {
    const FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    const DWORD size = GetFileSize(file.Get(), nullptr);
    if (size == INVALID_FILE_SIZE || size > kMaxFileBytes) return false;
    bytes->assign(size, '\0');
    DWORD read = 0;
    // An empty file succeeds without a read. For others a short read counts as failure, so a
    // partly read file is never shown as if it were complete.
    return size == 0 || (ReadFile(file.Get(), &(*bytes)[0], size, &read, nullptr) && read == size);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    const FileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    DWORD written = 0;
    // CREATE_ALWAYS has already emptied an existing file, so empty text needs no write. Otherwise
    // success requires that every byte was written, not just that the call returned true.
    return bytes.empty() ||
           (WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size());
}

// Splits at the last backslash: "C:\Notes\a.txt" gives "a.txt", and a path without a backslash
// comes back whole.
std::string FileNameOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Dialog procedure of the About box. It reads the registry each time the box opens, so nothing is
// cached; TRUE means a message was handled, FALSE leaves it to the dialog manager.
INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        // The user information page stores these under the product key.
        const RegistryReader product(HKEY_LOCAL_MACHINE, kProductKey);
        const std::string version = product.ReadString("Version", kBuiltInVersion);
        const std::string owner = product.ReadString("User", "");
        const std::string company = product.ReadString("Company", "");
        SetDlgItemTextA(dialog, IDC_ABOUT_VERSION, ("Version " + version).c_str());
        SetDlgItemTextA(dialog, IDC_ABOUT_OWNER,
                        owner.empty() ? "Not registered" : ("Registered to " + owner).c_str());
        SetDlgItemTextA(dialog, IDC_ABOUT_COMPANY, company.c_str());
        return TRUE;
    }
    case WM_COMMAND:
        // Esc and the close box arrive as IDCANCEL, so both identifiers must end the dialog.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// The main window: a frame whose client area is filled by one edit control. The control holds the
// text and the modified flag, while path_ holds the file name, empty for an untitled note. Code
// that replaces the text asks ConfirmDiscard first, then sets the text, clears the modified flag,
// and calls UpdateTitle last because the title is built from both the path and the flag. The
// system window keeps a raw pointer to this object, so the object must outlive the window.
class NotesWindow {
public:
    explicit NotesWindow(HINSTANCE instance) : instance_(instance), settings_(LoadSettings()) {}

    bool Create(int show, const std::string& fileToOpen) {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &NotesWindow::WindowProc;
        windowClass.hInstance = instance_;
        windowClass.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(IDI_SAMPLE_NOTES));
        windowClass.hIconSm = static_cast<HICON>(
            LoadImageA(instance_, MAKEINTRESOURCEA(IDI_SAMPLE_NOTES), IMAGE_ICON, 16, 16, 0));
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        windowClass.lpszMenuName = MAKEINTRESOURCEA(IDR_MAIN_MENU);
        windowClass.lpszClassName = kWindowClass;
        if (!RegisterClassExA(&windowClass)) return false;
        // Passing this as the last argument lets WindowProc find the object. WM_CREATE runs inside
        // this call, so the editor exists by the time it returns; if the editor cannot be made,
        // WM_CREATE returns -1 and the call returns null.
        window_ = CreateWindowExA(WS_EX_ACCEPTFILES, kWindowClass, kAppName, WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 640, 480, nullptr, nullptr, instance_, this);
        if (!window_) return false;
        // Loaded before the window is shown, so the text is there at first sight. A file that
        // cannot be opened gives an error box, and the program goes on with an untitled note.
        if (!fileToOpen.empty()) OpenFile(fileToOpen);
        ShowWindow(window_, show);
        UpdateWindow(window_);
        return true;
    }

    HWND Window() const { return window_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // The first message that carries the creation parameter. window_ is set here because
        // HandleMessage already needs it during WM_CREATE, before CreateWindowExA has returned the
        // handle to Create.
        if (message == WM_NCCREATE) {
            auto* self = static_cast<NotesWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
            self->window_ = window;
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        // Null for messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO; those go to
        // the default procedure.
        auto* self = reinterpret_cast<NotesWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        return self ? self->HandleMessage(message, wParam, lParam)
                    : DefWindowProcA(window, message, wParam, lParam);
    }

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_CREATE:
            // The font has to exist before CreateEditor, which hands it to the new control.
            font_.Reset(CreateNoteFont(settings_));
            if (!CreateEditor(settings_.wordWrap, "")) return -1;
            UpdateTitle();
            return 0;
        case WM_SIZE:
            MoveWindow(edit_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            return 0;
        case WM_SETFOCUS:
            // Activating the program gives the focus to the frame; without passing it on, typing
            // would not reach the editor.
            SetFocus(edit_);
            return 0;
        case WM_INITMENUPOPUP:
            UpdateMenu(reinterpret_cast<HMENU>(wParam));
            return 0;
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return 0;
        case WM_COMMAND:
            // Notifications from the edit control share WM_COMMAND with menu commands, so they are
            // filtered out before OnCommand. EN_CHANGE refreshes the title to show the star as
            // soon as the user edits.
            if (LOWORD(wParam) == kEditId) {
                if (HIWORD(wParam) == EN_CHANGE) UpdateTitle();
                return 0;
            }
            OnCommand(LOWORD(wParam));
            return 0;
        case WM_CLOSE:
            // Returning 0 without DestroyWindow keeps the window open, which is how Cancel or a
            // failed save stops the program from closing.
            if (ConfirmDiscard()) DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcA(window_, message, wParam, lParam);
    }

    // Word wrap is a creation style of the edit control, so switching it makes a new control
    // that takes over the text and the modified flag.
    bool CreateEditor(bool wordWrap, const std::string& text) {
        // Read before the old control goes away. On the first call edit_ is null and the flag is
        // false.
        const bool modified = edit_ && SendMessageA(edit_, EM_GETMODIFY, 0, 0);
        DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL;
        // A multiline edit control wraps its lines unless it has ES_AUTOHSCROLL, so word wrap is
        // switched on by leaving this style out.
        if (!wordWrap) style |= WS_HSCROLL | ES_AUTOHSCROLL;
        RECT client;
        GetClientRect(window_, &client);
        HWND edit =
            CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", style, 0, 0, client.right, client.bottom, window_,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), instance_, nullptr);
        // The old control is destroyed only once the new one exists, so after a failure the old
        // editor, its text and wordWrap_ are unchanged.
        if (!edit) return false;
        if (edit_) DestroyWindow(edit_);
        edit_ = edit;
        wordWrap_ = wordWrap;
        SendMessageA(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), TRUE);
        SendMessageA(edit_, EM_SETLIMITTEXT, 0, 0);  // as much as the system allows
        SetWindowTextA(edit_, text.c_str());
        // Must follow SetWindowTextA, which clears the modified flag; the other order would make
        // unsaved changes look saved after switching word wrap.
        SendMessageA(edit_, EM_SETMODIFY, modified, 0);
        SetFocus(edit_);
        return true;
    }

    std::string EditorText() const {
        const int length = GetWindowTextLengthA(edit_);
        std::string text(static_cast<std::string::size_type>(length) + 1, '\0');
        // The buffer has one extra character for the NUL that GetWindowTextA writes. Resizing to
        // the returned count removes it: for "hello" the length is 5, the buffer 6 and the result
        // 5 characters.
        text.resize(static_cast<std::string::size_type>(GetWindowTextA(edit_, &text[0], length + 1)));
        return text;
    }

    bool IsModified() const { return SendMessageA(edit_, EM_GETMODIFY, 0, 0) != 0; }

    // Builds titles such as "*a.txt - Sample Notes" or "Untitled - Sample Notes". Setting the text
    // of a multiline control or its modified flag sends no EN_CHANGE, so code that does so has to
    // call this itself.
    void UpdateTitle() {
        const std::string name = path_.empty() ? "Untitled" : FileNameOf(path_);
        const std::string title = (IsModified() ? "*" : "") + name + " - " + kAppName;
        SetWindowTextA(window_, title.c_str());
    }

    // Runs just before a popup menu opens, so the states are worked out on demand and need no
    // upkeep elsewhere. It is called for each popup; identifiers that a popup does not contain are
    // simply not found.
    void UpdateMenu(HMENU menu) {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageA(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        // Equal start and end positions mean a bare caret with nothing selected.
        const UINT selection = start != end ? MF_ENABLED : MF_GRAYED;
        EnableMenuItem(menu, IDM_EDIT_UNDO, SendMessageA(edit_, EM_CANUNDO, 0, 0) ? MF_ENABLED : MF_GRAYED);
        EnableMenuItem(menu, IDM_EDIT_CUT, selection);
        EnableMenuItem(menu, IDM_EDIT_COPY, selection);
        EnableMenuItem(menu, IDM_EDIT_DELETE, selection);
        EnableMenuItem(menu, IDM_EDIT_PASTE, IsClipboardFormatAvailable(CF_TEXT) ? MF_ENABLED : MF_GRAYED);
        CheckMenuItem(menu, IDM_FORMAT_WORD_WRAP, wordWrap_ ? MF_CHECKED : MF_UNCHECKED);
    }

    void OnCommand(int command) {
        switch (command) {
        case IDM_FILE_NEW:
            if (ConfirmDiscard()) {
                path_.clear();
                SetWindowTextA(edit_, "");
                SendMessageA(edit_, EM_SETMODIFY, FALSE, 0);
                UpdateTitle();
            }
            break;
        case IDM_FILE_OPEN: {
            std::string path;
            // ConfirmDiscard comes first, so unsaved text is dealt with before a new file is
            // picked. Cancelling the file dialog afterwards leaves the current text in place.
            if (ConfirmDiscard() && AskPath(false, &path)) OpenFile(path);
            break;
        }
        case IDM_FILE_SAVE:
            Save(false);
            break;
        case IDM_FILE_SAVE_AS:
            Save(true);
            break;
        case IDM_FILE_EXIT:
            // Goes through WM_CLOSE so that leaving by the menu asks about unsaved changes just as
            // the close box does.
            SendMessageA(window_, WM_CLOSE, 0, 0);
            break;
        case IDM_EDIT_UNDO:
            SendMessageA(edit_, EM_UNDO, 0, 0);
            break;
        case IDM_EDIT_CUT:
            SendMessageA(edit_, WM_CUT, 0, 0);
            break;
        case IDM_EDIT_COPY:
            SendMessageA(edit_, WM_COPY, 0, 0);
            break;
        case IDM_EDIT_PASTE:
            SendMessageA(edit_, WM_PASTE, 0, 0);
            break;
        case IDM_EDIT_DELETE:
            SendMessageA(edit_, WM_CLEAR, 0, 0);
            break;
        case IDM_EDIT_SELECT_ALL:
            SendMessageA(edit_, EM_SETSEL, 0, -1);
            break;
        case IDM_FORMAT_WORD_WRAP:
            // EditorText returns a copy, so the text survives the destruction of the old control.
            CreateEditor(!wordWrap_, EditorText());
            break;
        case IDM_HELP_ABOUT:
            DialogBoxParamA(instance_, MAKEINTRESOURCEA(IDD_ABOUT), window_, AboutProc, 0);
            break;
        }
    }

    void OnDropFiles(HDROP drop) {
        char path[MAX_PATH];
        // Index 0 takes the first of the dropped files; the others are ignored.
        const bool got = DragQueryFileA(drop, 0, path, MAX_PATH) != 0;
        // The path is already copied, so the drop handle is released before the message boxes that
        // may follow, and on every outcome.
        DragFinish(drop);
        if (got && ConfirmDiscard()) OpenFile(path);
    }

    void ShowError(const std::string& text) const {
        MessageBoxA(window_, text.c_str(), kAppName, MB_OK | MB_ICONERROR);
    }

    // Replaces the text without asking, so a caller must have settled unsaved changes first. When
    // the file cannot be read, the text, path_ and the modified flag stay as they were.
    bool OpenFile(const std::string& path) {
        std::string bytes;
        if (!ReadWholeFile(path, &bytes)) {
            ShowError("Cannot open \"" + path + "\".");
            return false;
        }
        SetWindowTextA(edit_, WithCrLf(bytes).c_str());
        SendMessageA(edit_, EM_SETMODIFY, FALSE, 0);
        path_ = path;
        UpdateTitle();
        return true;
    }

    // Asks for a name when askName is set or the note has none yet. It returns true only after the
    // file is written; on a cancelled dialog or a failed write path_ and the modified flag are
    // unchanged, so the note still counts as unsaved.
    bool Save(bool askName) {
        std::string path = path_;
        if ((askName || path.empty()) && !AskPath(true, &path)) return false;
        if (!WriteWholeFile(path, EditorText())) {
            ShowError("Cannot save \"" + path + "\".");
            return false;
        }
        path_ = path;
        SendMessageA(edit_, EM_SETMODIFY, FALSE, 0);
        UpdateTitle();
        return true;
    }

    // True when the current text may be replaced: it is saved, or the user chose to drop it.
    bool ConfirmDiscard() {
        if (!IsModified()) return true;
        const std::string name = path_.empty() ? "Untitled" : FileNameOf(path_);
        const int answer = MessageBoxA(window_, ("Save the changes to " + name + "?").c_str(), kAppName,
                                       MB_YESNOCANCEL | MB_ICONQUESTION);
        // Yes counts as permission only if the save succeeds: cancelling the Save As dialog or a
        // write error returns false and keeps the text. No returns true, Cancel false.
        if (answer == IDYES) return Save(false);
        return answer == IDNO;
    }

    // The common Open or Save As dialog; it starts in the example notes installed beside the program.
    bool AskPath(bool forSaving, std::string* path) {
        char buffer[MAX_PATH];
        // The dialog takes the buffer's content as the suggested name, so it must be a valid
        // string even when opening, where it is empty.
        lstrcpynA(buffer, forSaving ? path->c_str() : "", MAX_PATH);
        const std::string notes = ProgramFolder() + "\\Notes";
        OPENFILENAMEA dialog = {};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = window_;
        // Pairs of label and pattern, each ended by a NUL. The list ends with two NULs: the last
        // one written here and the one the compiler adds to the literal.
        dialog.lpstrFilter = "Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
        dialog.lpstrFile = buffer;
        dialog.nMaxFile = MAX_PATH;
        // An untitled note starts in the Notes folder. With a path present, the full name in the
        // buffer leads the dialog to that file's folder. The notes string must live until the
        // dialog returns, since only its pointer is stored.
        dialog.lpstrInitialDir = path->empty() ? notes.c_str() : nullptr;
        dialog.lpstrDefExt = "txt";
        dialog.Flags =
            OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (forSaving ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
        const BOOL chosen = forSaving ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog);
        // Cancelling leaves *path untouched.
        if (!chosen) return false;
        *path = buffer;
        return true;
    }

    HINSTANCE instance_;
    Settings settings_;
    HWND window_ = nullptr;
    HWND edit_ = nullptr;
    FontHandle font_;
    // The state of the current control, set by CreateEditor; settings_.wordWrap is only the
    // starting value and does not follow later switches.
    bool wordWrap_ = false;
    std::string path_;
};

// The command line names at most one file, possibly in double quotes.
std::string FileArgument(const char* commandLine) {
    std::string argument = commandLine ? commandLine : "";
    while (!argument.empty() && argument[0] == ' ') argument.erase(0, 1);
    while (!argument.empty() && argument.back() == ' ') argument.pop_back();
    // Quotes are removed only as a pair, and the size test keeps a lone quote from counting as
    // both. An unquoted path with spaces is kept whole, because the line is not split into several
    // arguments.
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"') {
        argument = argument.substr(1, argument.size() - 2);
    }
    return argument;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
    NotesWindow notes(instance);
    if (!notes.Create(show, FileArgument(commandLine))) {
        MessageBoxA(nullptr, "Sample Notes could not open its window.", kAppName, MB_OK | MB_ICONERROR);
        return 1;
    }
    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_ACCELERATORS));
    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 on an error, so testing for more than 0 ends the
    // loop in both cases.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        // Shortcuts are tried first; a keystroke that was turned into a command must not be
        // dispatched as well, or the editor would also receive it.
        if (!TranslateAcceleratorA(notes.Window(), accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return static_cast<int>(message.wParam);
}
