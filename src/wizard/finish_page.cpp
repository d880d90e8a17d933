#include "wizard/finish_page.h"

#include <algorithm>

#include "project/project_ids.h"
#include "resource_ids.h"
#include "sys/system_probes.h"
#include "text/decimal.h"

namespace tarv {

CFinish::CFinish(SetupSession& session)
    : WizardPage(IDD_FINISH, session, MessageId::kShowFinishSubject, MessageId::kShowFinishDesc) {}

void CFinish::TakeBannerTexts() {
    subject_ = Message(MessageId::kShowFinishSubject);
    description_ = Message(MessageId::kProjectName) + Message(MessageId::kShowFinishDesc);
}

bool CFinish::CreatePage(HWND frame) {
    // A caption of 10 bytes gets at least 10 * 6 + 18 = 78 pixels at 96 DPI and 10 * 8 + 22 = 102
    // above it. The sizes are only read when boxes are made.
    const bool large = GetScreenDpi() > 96;
    extraWidth_ = large ? 22 : 18;
    widthPerByte_ = large ? 8 : 6;
    rowHeight_ = large ? 18 : 14;
    return WizardPage::CreatePage(frame);
}

void CFinish::PrepareFinishPage(const Task* task, bool restartAnyway) {
    labels_.Clear();
    optionIds_.Clear();
    task_ = task;
    restart_ = restartAnyway || (task != nullptr && TaskIndexOf(task->Id()) == TaskIndex::kFinishPage1);
    if (restart_) {
        labels_.Add(Message(MessageId::kShowFinishDesc1));
        optionIds_.Add("999");
    } else if (task != nullptr) {
        for (int s = 0; s < task->SubTaskCount(); ++s) {
            const SubTask& sub = task->SubTaskAt(s);
            if (sub.Type() != SubTaskType::kRunApp) continue;
            optionIds_.Add(sub.Id());
            for (int f = 0; f < sub.FieldCount(); ++f) {
                if (sub.FieldAt(f).Code() == FieldCode::kDescription) labels_.Add(sub.FieldAt(f).Value());
            }
        }
    }
    CreateCheckBoxes();
}

void CFinish::CreateCheckBoxes() {
    // Boxes of an earlier call go first, or they would stay on the page beside new ones with the
    // same ids.
    for (HWND box : boxes_) DestroyWindow(box);
    boxes_.clear();
    RECT client{};
    GetClientRect(Handle(), &client);
    const int count = labels_.Count();
    // A box is as wide as its caption at the width per byte, or as the caption really is in the
    // page's font where that is wider, so no caption is cut off.
    std::vector<int> widths;
    int widest = widthPerByte_ + extraWidth_;
    {
        ui::WindowDc dc(Handle());
        // A new device context measures with its own default font, so the page's font has to be
        // selected before any caption is measured.
        ui::SelectedObject font(dc.Get(), reinterpret_cast<HGDIOBJ>(SendMessageA(Handle(), WM_GETFONT, 0, 0)));
        for (int i = 0; i < count; ++i) {
            const BoundString& label = labels_.At(i);
            SIZE extent{};
            GetTextExtentPoint32A(dc.Get(), label.CStr(), label.Length(), &extent);
            widths.push_back(std::max(label.Length() * widthPerByte_, static_cast<int>(extent.cx)) + extraWidth_);
            widest = std::max(widest, widths.back());
        }
    }
    // All boxes share one left edge, taken from the widest, so the column is centred and not each
    // box: a client width of 300 and a widest box of 78 give x = 111.
    const int x = (client.right - client.left - widest) / 2;
    // Three rows of 14 + 4 pixels are 54 high, so in a client area 200 high the first starts at
    // 73.
    int y = (client.bottom - client.top - count * (rowHeight_ + 4)) / 2;
    const auto font = static_cast<WPARAM>(SendMessageA(Handle(), WM_GETFONT, 0, 0));
    // Captions and ids are paired by position; a caption without an id gets none.
    for (int i = 0; i < count; ++i) {
        const int id = i < optionIds_.Count() ? ReadDecimal(optionIds_.At(i)) : 0;
        const BoundString& label = labels_.At(i);
        HWND box = CreateWindowExA(0, "BUTTON", label.CStr(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
                                   x, y, widths[static_cast<std::size_t>(i)], rowHeight_, Handle(),
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ui::ResourceModule(), nullptr);
        if (box != nullptr) {
            SendMessageA(box, WM_SETFONT, font, TRUE);
            SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
            boxes_.push_back(box);
        }
        y += rowHeight_ + 4;
    }
}

}  // namespace tarv
