// A helper thread for tests that make a program show its "Error" message box: it answers each box
// while it lives, so the test does not hang on a modal loop.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tarv::test {

// Answers every message box captioned "Error" (or `caption`) that appears while it lives: records
// its texts and clicks its OK button.
class ErrorBoxAnswerer {
public:
    explicit ErrorBoxAnswerer(std::string caption = "Error")
        : caption_(std::move(caption)), thread_([this] { Run(); }) {}
    ~ErrorBoxAnswerer() { Stop(); }

    // Stops looking; afterwards the counts are final.
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int Boxes() const { return boxes_; }
    const std::vector<std::string>& Texts() const { return texts_; }

private:
    void Run() {
        while (!stop_) {
            HWND box = FindWindowA("#32770", caption_.c_str());
            if (box == nullptr) {
                Sleep(20);
                continue;
            }
            ++boxes_;
            for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                char text[1024];
                const int n = GetWindowTextA(child, text, sizeof text);
                if (n > 0) texts_.emplace_back(text, n);
            }
            SendMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
            while (IsWindow(box)) Sleep(20);
        }
    }

    const std::string caption_;
    std::atomic<bool> stop_{false};
    std::atomic<int> boxes_{0};
    std::vector<std::string> texts_;
    std::thread thread_;
};

}  // namespace tarv::test
