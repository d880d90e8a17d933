// InstallProject: the install project of one setup. It is read once from the project document,
// answers every question of the rest of the program from then on, and is written back as the
// uninstall log. After loading only the page cursor changes, so references into the tree stay
// valid and the queries may run on any thread.
#pragma once

#include <vector>

#include "project/page_cursor.h"
#include "project/project_ids.h"
#include "project/project_model.h"
#include "text/bound_string.h"
#include "text/bound_string_list.h"

namespace tarv {

class InstallProject {
public:
    // --- Reading the project document (project_reader.cpp) ---

    // Keeps `path` as the project path, reads and parses the document and stores the project
    // name. A file that cannot be read gives a project without tasks; returns false then (the
    // setup goes on regardless, so callers may ignore it).
    bool LoadProject(const BoundString& path);
    // Replaces the tasks by those of a project document text and starts the page cursor afresh
    // at the first page. The project name is left to LoadProject.
    void ParseProject(const BoundString& text);

    // --- Building a project in memory (the packer) ---

    // Appends a task and notes it in the page cursor as loading does. References into the tree
    // are valid only once the project is complete.
    void AddTask(Task task);

    // --- Writing the project document (project_writer.cpp) ---

    // The next SaveProject writes to `path`.
    void SetProjectPath(const BoundString& path) { project_path_ = path; }
    // The document's lines without their CR LF, and the whole document with a CR LF after each
    // line, exactly as SaveProject writes it.
    BoundStringList ProjectLines() const;
    BoundString ProjectText() const;
    // Creates or truncates the file at the project path and writes the document. When the file
    // cannot be created nothing is written. Returns false then or when a write fails; the
    // uninstall log is optional, so the install worker goes on either way.
    bool SaveProject() const;

    const BoundString& ProjectPath() const { return project_path_; }
    // The ProjectName of the project settings, as found when the project was loaded.
    const BoundString& ProjectName() const { return project_name_; }

    // --- Tree access (an index outside the tree throws std::out_of_range) ---

    int TaskCount() const { return static_cast<int>(tasks_.size()); }
    const Task& TaskAt(int index) const { return tasks_.at(static_cast<std::size_t>(index)); }
    // The first task, in document order, whose ID equals `id` byte for byte; nullptr if none.
    const Task* FindTask(const BoundString& id) const;

    // --- Value queries ---

    // The value of the first `field` in the sub-tasks of type `type` of the first task with the
    // ID; empty when there is none (also what a present but empty field gives).
    BoundString GetFieldValue(const BoundString& task_id, SubTaskType type, FieldCode field) const;
    // Every value of `field` in the sub-tasks of type `type` of the first task with the ID, sub-task
    // by sub-task, field by field. `values` is emptied first, also when there is no such task.
    void GetFieldValues(const BoundString& task_id, SubTaskType type, FieldCode field,
                        BoundStringList& values) const;

    // --- Page cursor (moved by the wizard frame on the UI thread only) ---

    const PageCursor& Cursor() const { return cursor_; }
    // The task at the cursor's current index (the first page after loading).
    const Task& CurrentPageTask() const { return TaskAt(cursor_.CurrentIndex()); }
    // The next (previous) executed task, which becomes current; nullptr when there is none.
    const Task* NextPageTask();
    const Task* PreviousPageTask();

    // --- Lists that start-up fills from task 2412; the project itself never touches them ---

    BoundStringList& FolderList() { return folder_list_; }
    const BoundStringList& FolderList() const { return folder_list_; }
    BoundStringList& FileList() { return file_list_; }
    const BoundStringList& FileList() const { return file_list_; }

private:
    std::vector<Task> tasks_;
    PageCursor cursor_;
    BoundString project_path_;
    BoundString project_name_;
    BoundStringList folder_list_;
    BoundStringList file_list_;
};

}  // namespace tarv
