// The tree of the install project below the project itself: a task holds sub-tasks, a sub-task
// holds fields, all by value and in document order. Values stay texts; each reader converts them.
#pragma once

#include <vector>

#include "project/project_ids.h"
#include "text/bound_string.h"

namespace tarv {

// One named value: the text between an element's tags, undecoded, possibly empty.
class Field {
public:
    Field() = default;
    Field(FieldCode code, BoundString value) : code_(code), value_(std::move(value)) {}

    FieldCode Code() const { return code_; }
    const BoundString& Value() const { return value_; }

    friend bool operator==(const Field& a, const Field& b) {
        return a.code_ == b.code_ && a.value_ == b.value_;
    }
    friend bool operator!=(const Field& a, const Field& b) { return !(a == b); }

private:
    FieldCode code_ = FieldCode::kInvalidField;
    BoundString value_;
};

// A typed group of fields inside a task. A field code may repeat: lists are repeated fields.
class SubTask {
public:
    SubTask() = default;
    SubTask(BoundString id, SubTaskType type) : id_(std::move(id)), type_(type) {}

    const BoundString& Id() const { return id_; }
    SubTaskType Type() const { return type_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    // An index outside 0..FieldCount()-1 is a programming error: throws std::out_of_range.
    const Field& FieldAt(int index) const { return fields_.at(static_cast<std::size_t>(index)); }

    void SetId(BoundString id) { id_ = std::move(id); }
    void SetType(SubTaskType type) { type_ = type; }
    void AddField(Field field) { fields_.push_back(std::move(field)); }
    // Room for `count` fields, for a reader that knows how many follow.
    void ReserveFields(int count) { fields_.reserve(static_cast<std::size_t>(count > 0 ? count : 0)); }

    friend bool operator==(const SubTask& a, const SubTask& b) {
        return a.id_ == b.id_ && a.type_ == b.type_ && a.fields_ == b.fields_;
    }
    friend bool operator!=(const SubTask& a, const SubTask& b) { return !(a == b); }

private:
    BoundString id_;
    SubTaskType type_ = SubTaskType::kInvalidType;
    std::vector<Field> fields_;
};

// A wizard page (executed when its page is shown) or a block of settings.
class Task {
public:
    Task() = default;
    Task(BoundString id, TaskType type, bool executed)
        : id_(std::move(id)), type_(type), executed_(executed) {}

    const BoundString& Id() const { return id_; }
    TaskType Type() const { return type_; }
    bool IsExecuted() const { return executed_; }
    int SubTaskCount() const { return static_cast<int>(sub_tasks_.size()); }
    // An index outside 0..SubTaskCount()-1 is a programming error: throws std::out_of_range.
    const SubTask& SubTaskAt(int index) const { return sub_tasks_.at(static_cast<std::size_t>(index)); }

    void SetId(BoundString id) { id_ = std::move(id); }
    void SetType(TaskType type) { type_ = type; }
    void SetExecuted(bool executed) { executed_ = executed; }
    void AddSubTask(SubTask sub_task) { sub_tasks_.push_back(std::move(sub_task)); }

    friend bool operator==(const Task& a, const Task& b) {
        return a.id_ == b.id_ && a.type_ == b.type_ && a.executed_ == b.executed_ &&
               a.sub_tasks_ == b.sub_tasks_;
    }
    friend bool operator!=(const Task& a, const Task& b) { return !(a == b); }

private:
    BoundString id_;
    TaskType type_ = TaskType::kInvalidType;
    bool executed_ = false;
    std::vector<SubTask> sub_tasks_;
};

}  // namespace tarv
