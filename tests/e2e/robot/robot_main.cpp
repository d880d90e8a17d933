// tarvrobot walk SETUP.EXE --shots DIR [--timeout SECONDS]
//
// Walks the setup's wizard from the first page to the end the way a user who accepts every default
// would: accepts the licence, presses Next until the finish page, presses Finish, and answers the
// completion box when no finish page follows the installation. Saves a screenshot of every page it
// meets (01-welcome.bmp, 02-licence.bmp, ...). Exit code 0 when the setup ended with exit code 0,
// 1 on any failure (with the reason on stderr), 2 on a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "robot.h"

namespace robot = tarv::robot;

namespace {

struct WalkOptions {
    std::string setup;
    std::string shots = ".";
    robot::Timeout timeout{60000};
};

bool ParseWalkOptions(int argc, char** argv, WalkOptions* options) {
    if (argc < 3 || std::string(argv[1]) != "walk") return false;
    options->setup = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return false;
        if (option == "--shots") {
            options->shots = argv[++i];
        } else if (option == "--timeout") {
            const long seconds = std::strtol(argv[++i], nullptr, 10);
            if (seconds <= 0) return false;
            options->timeout = robot::Timeout(seconds * 1000);
        } else {
            return false;
        }
    }
    return true;
}

// One walk through the wizard; every step prints a line and every failure stops the walk.
class Walk {
public:
    explicit Walk(const WalkOptions& options) : options_(options) {}

    bool Run() {
        std::printf("starting %s\n", options_.setup.c_str());
        // In its own folder, as when a user starts it from its medium.
        const std::size_t slash = options_.setup.find_last_of("\\/");
        const std::string folder = slash == std::string::npos ? "" : options_.setup.substr(0, slash);
        if (!setup_.Start(options_.setup, "", folder, &error_)) return false;
        frame_ = WaitForFrame();
        if (frame_ == nullptr) return false;
        std::printf("wizard found\n");
        return WalkPages() && WaitForEnd();
    }

    const std::string& Error() const { return error_; }

private:
    // Waits for the wizard; the loading dialog and the splash come and go before it, but a message
    // box (or the volume prompt) in their place means the setup could not go on by itself.
    HWND WaitForFrame() {
        HWND frame = nullptr;
        const auto found = [&] {
            if (Unexpected()) return true;
            frame = robot::FindTopWindow(robot::WizardFrameQuery(setup_.Id()));
            return frame != nullptr;
        };
        if (!robot::WaitUntil(found, options_.timeout, "the wizard frame", &setup_, &error_)) return nullptr;
        return unexpected_ ? nullptr : frame;
    }

    bool WalkPages() {
        HWND previous = nullptr;
        robot::PageKind previousKind = robot::PageKind::None;
        for (;;) {
            HWND page = WaitForNewPage(previous, previousKind);
            if (page == nullptr) return !unexpected_ && completionBoxSeen_ ? AnswerCompletionBox() : false;
            const robot::PageKind kind = robot::IdentifyPage(frame_, page);
            std::printf("page: %s\n", robot::PageName(kind));
            if (!Screenshot(frame_, robot::PageName(kind))) return false;
            if (kind == robot::PageKind::Licence && !AcceptLicence(page)) return false;
            previousKind = kind;
            if (kind == robot::PageKind::Progress) {
                progressSeen_ = true;
                previous = page;
                continue;  // the installation moves on by itself
            }
            if (!PressNext()) return false;
            if (kind == robot::PageKind::Finish) return true;
            previous = page;
        }
    }

    // Waits until a page other than `previous` is shown, or the completion box appears.
    HWND WaitForNewPage(HWND previous, robot::PageKind previousKind) {
        HWND page = nullptr;
        const auto changed = [&] {
            if (Unexpected()) return true;
            page = IsWindowVisible(frame_) ? robot::CurrentPage(frame_) : nullptr;
            return page != nullptr && page != previous;
        };
        const std::string what = previous == nullptr ? std::string("the first page")
                                                     : std::string("the page after the ") +
                                                           robot::PageName(previousKind) + " page";
        if (!robot::WaitUntil(changed, options_.timeout, what, &setup_, &error_)) return nullptr;
        return unexpected_ ? nullptr : page;
    }

    bool AcceptLicence(HWND page) {
        std::printf("accepting the licence\n");
        if (!robot::ClickControl(page, robot::kAcceptRadio, &error_)) return false;
        HWND next = robot::Control(frame_, robot::kNextButton);
        return robot::WaitUntil([&] { return robot::IsEnabled(next); }, options_.timeout,
                                "Next to be enabled after accepting the licence", &setup_, &error_);
    }

    bool PressNext() {
        std::printf("pressing %s\n", robot::Text(robot::Control(frame_, robot::kNextButton)).c_str());
        return robot::ClickControl(frame_, robot::kNextButton, &error_);
    }

    // A message box or the volume prompt. After the installation an OK-only box while the frame is
    // hidden is the completion box, which the walk expects; anything else ends the walk.
    bool Unexpected() {
        robot::MessageBoxInfo box = robot::FindMessageBox(setup_.Id());
        if (box.window != nullptr) {
            if (progressSeen_ && !IsWindowVisible(frame_) && box.buttons == std::vector<int>{IDOK}) {
                completionBox_ = box;
                completionBoxSeen_ = true;
                return true;
            }
            Screenshot(box.window, "unexpected-box");
            error_ = "unexpected message box \"" + box.caption + "\": " + box.text;
            unexpected_ = true;
            return true;
        }
        robot::WindowQuery volumePrompt;
        volumePrompt.processId = setup_.Id();
        volumePrompt.className = "#32770";
        volumePrompt.childIds = {1013, 1020, 1022, 1023};
        if (HWND prompt = robot::FindTopWindow(volumePrompt)) {
            Screenshot(prompt, "volume-prompt");
            error_ = "the setup asks for a volume: " + robot::Text(robot::Control(prompt, 1021));
            unexpected_ = true;
            return true;
        }
        return false;
    }

    bool AnswerCompletionBox() {
        std::printf("completion box \"%s\": %s\n", completionBox_.caption.c_str(),
                    completionBox_.text.c_str());
        if (!Screenshot(completionBox_.window, "complete")) return false;
        std::printf("answering OK\n");
        return robot::AnswerMessageBox(completionBox_, IDOK, options_.timeout, &error_);
    }

    bool WaitForEnd() {
        DWORD exitCode = 0;
        if (!setup_.WaitForExit(options_.timeout, &exitCode, &error_)) return false;
        std::printf("setup exited with %lu\n", static_cast<unsigned long>(exitCode));
        if (exitCode != 0) error_ = "the setup exited with " + std::to_string(exitCode);
        return exitCode == 0;
    }

    bool Screenshot(HWND window, const char* name) {
        char file[64];
        std::snprintf(file, sizeof file, "%02d-%s.bmp", ++shots_, name);
        // Let the window finish painting after it was shown.
        Sleep(200);
        const std::string path = options_.shots + "\\" + file;
        std::printf("screenshot %s\n", path.c_str());
        return robot::SaveBmp(robot::CaptureWindow(window), path, &error_);
    }

    WalkOptions options_;
    robot::Process setup_;
    HWND frame_ = nullptr;
    robot::MessageBoxInfo completionBox_;
    bool completionBoxSeen_ = false;
    bool progressSeen_ = false;
    bool unexpected_ = false;
    int shots_ = 0;
    std::string error_;
};

}  // namespace

int main(int argc, char** argv) {
    // Unbuffered: each step shows at once, also when the output goes to a log.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    WalkOptions options;
    if (!ParseWalkOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: tarvrobot walk SETUP.EXE --shots DIR [--timeout SECONDS]\n");
        return 2;
    }
    CreateDirectoryA(options.shots.c_str(), nullptr);
    Walk walk(options);
    const bool ok = walk.Run();
    if (!ok) {
        std::fprintf(stderr, "tarvrobot: %s\n", walk.Error().c_str());
        return 1;
    }
    std::printf("walk complete\n");
    return 0;
}
