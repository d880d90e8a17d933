/*
 * Answers value queries by task ID and steps through the executed tasks as pages. Both value
 * queries find the task, then share one nested scan whose callback decides when to stop; page
 * moves turn the cursor's index into a task pointer.
 */
#include "project/install_project.h"

namespace tarv {
namespace {

// Calls `take` with every value of `field` in the sub-tasks of type `type`, in document order,
// until it returns false.
template <typename Take>
void ForEachValue(const Task& task, SubTaskType type, FieldCode field, Take take) {
    for (int s = 0; s < task.SubTaskCount(); ++s) {
        const SubTask& sub_task = task.SubTaskAt(s);
        if (sub_task.Type() != type) continue;
        for (int f = 0; f < sub_task.FieldCount(); ++f) {
            const Field& value = sub_task.FieldAt(f);
            // Leaves both loops, so a false from `take` also skips the later sub-tasks.
            if (value.Code() == field && !take(value.Value())) return;
        }
    }
}

}  // namespace

void InstallProject::AddTask(Task task) {
    // Read before the move below, after which the contents of `task` can't be relied on.
    const bool executed = task.IsExecuted();
    tasks_.push_back(std::move(task));
    cursor_.NoteTask(TaskCount() - 1, executed);
    cursor_.Rewind();
}

const Task* InstallProject::FindTask(const BoundString& id) const {
    for (const Task& task : tasks_)
        if (task.Id() == id) return &task;
    return nullptr;
}

BoundString InstallProject::GetFieldValue(const BoundString& task_id, SubTaskType type,
                                          FieldCode field) const {
    BoundString found;
    if (const Task* task = FindTask(task_id)) {
        ForEachValue(*task, type, field, [&found](const BoundString& value) {
            found = value;
            // Stops at the first match even if its value is empty: with "" then "b" the result is
            // "".
            return false;
        });
    }
    return found;
}

void InstallProject::GetFieldValues(const BoundString& task_id, SubTaskType type, FieldCode field,
                                    BoundStringList& values) const {
    values.Clear();
    if (const Task* task = FindTask(task_id)) {
        ForEachValue(*task, type, field, [&values](const BoundString& value) {
            values.Add(value);
            return true;
        });
    }
}

const Task* InstallProject::NextPageTask() {
    const int position = cursor_.Next(tasks_);
    // Index 0 is a valid task, so only a negative position means none.
    return position < 0 ? nullptr : &TaskAt(position);
}

const Task* InstallProject::PreviousPageTask() {
    const int position = cursor_.Previous(tasks_);
    return position < 0 ? nullptr : &TaskAt(position);
}

}  // namespace tarv
