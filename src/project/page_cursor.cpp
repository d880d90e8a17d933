/*
 * Steps through executed tasks between the two bounds that NoteTask gathers during loading. Rewind
 * must follow, because NoteTask leaves the current position alone. Next and Previous each clear
 * the opposite end flag first.
 */
#include "project/page_cursor.h"

namespace tarv {
namespace {

bool ExecutedAt(const std::vector<Task>& tasks, int position) {
    return tasks.at(static_cast<std::size_t>(position)).IsExecuted();
}

}  // namespace

void PageCursor::NoteTask(int position, bool executed) {
    if (!executed) return;
    at_first_ = true;
    if (!has_pages_) first_ = position;
    last_ = position;
    has_pages_ = true;
}

int PageCursor::Next(const std::vector<Task>& tasks) {
    at_first_ = false;
    if (!has_pages_) return -1;
    if (current_ == last_) at_last_ = true;
    if (at_last_) return -1;
    // The bound itself needs no test: with pages 2, 5 and 7, a call at 5 finds nothing here and
    // falls through to 7.
    for (int i = current_ + 1; i < last_; ++i) {
        if (ExecutedAt(tasks, i)) {
            current_ = i;
            return i;
        }
    }
    at_last_ = true;
    current_ = last_;
    return current_;
}

int PageCursor::Previous(const std::vector<Task>& tasks) {
    at_last_ = false;
    if (!has_pages_) return -1;
    if (current_ == first_) {
        at_first_ = true;
        return -1;
    }
    if (at_first_) return -1;
    for (int i = current_ - 1; i > first_; --i) {
        if (ExecutedAt(tasks, i)) {
            current_ = i;
            return i;
        }
    }
    // The flag is set on arrival, so a further call returns -1 without moving.
    at_first_ = true;
    current_ = first_;
    return current_;
}

}  // namespace tarv
