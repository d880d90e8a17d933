// PageCursor: where the wizard stands among the executed tasks (the pages) of the project. It
// never leaves the range from the first to the last executed task and skips the tasks inside
// that range that are not executed, in both directions.
#pragma once

#include <vector>

#include "project/project_model.h"

namespace tarv {

class PageCursor {
public:
    // Positions in the task sequence. Without pages all three are 0.
    int FirstPageIndex() const { return first_; }
    int LastPageIndex() const { return last_; }
    int CurrentIndex() const { return current_; }
    bool AtFirstPage() const { return at_first_; }
    bool AtLastPage() const { return at_last_; }
    bool HasPages() const { return has_pages_; }

    // Loading: called for each task as it joins the project, in order.
    void NoteTask(int position, bool executed);
    // Loading done: the first page becomes current.
    void Rewind() { current_ = first_; }

    // Moves to the next (previous) executed task of `tasks` and returns its position, or -1 when
    // there is none (then the cursor stays where it is).
    int Next(const std::vector<Task>& tasks);
    int Previous(const std::vector<Task>& tasks);

private:
    int first_ = 0;
    int last_ = 0;
    int current_ = 0;
    bool at_first_ = false;
    bool at_last_ = false;
    bool has_pages_ = false;
};

}  // namespace tarv
