// Fuzz target for the project document reader: any bytes go through ParseProject, the queries and
// the page cursor, then through the writer and the reader again. Under a single-byte code page the
// written document must read back into the same tree and write out the same text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "project/install_project.h"
#include "project/project_reader.h"
#include "text/bound_string_list.h"
#include "text/code_page.h"

namespace {

using tarv::BoundString;
using tarv::BoundStringList;
using tarv::InstallProject;
using tarv::Task;

constexpr size_t kHeadBytes = 1024;

void Check(bool condition) {
    if (!condition) std::abort();
}

bool SameTree(const InstallProject& a, const InstallProject& b) {
    if (a.TaskCount() != b.TaskCount()) return false;
    for (int i = 0; i < a.TaskCount(); ++i)
        if (a.TaskAt(i) != b.TaskAt(i)) return false;
    const tarv::PageCursor& x = a.Cursor();
    const tarv::PageCursor& y = b.Cursor();
    return x.HasPages() == y.HasPages() && x.FirstPageIndex() == y.FirstPageIndex() &&
           x.LastPageIndex() == y.LastPageIndex() && x.CurrentIndex() == y.CurrentIndex();
}

// The queries find what the tree holds: each task by its ID (the first of its ID), and the first
// field of its first and last sub-tasks by their coordinates. A few samples per task keep the
// check linear in the size of the document.
void CheckQueries(const InstallProject& project) {
    BoundStringList values;
    for (int t = 0; t < project.TaskCount(); ++t) {
        const Task& task = project.TaskAt(t);
        (void)tarv::TaskIndexOf(task.Id());
        if (t >= 64) continue;
        const Task* first = project.FindTask(task.Id());
        Check(first != nullptr && first <= &task && first->Id() == task.Id());
        if (first != &task || task.SubTaskCount() == 0) continue;
        for (int s : {0, task.SubTaskCount() - 1}) {
            const tarv::SubTask& sub_task = task.SubTaskAt(s);
            if (sub_task.FieldCount() == 0) continue;
            const tarv::Field& field = sub_task.FieldAt(0);
            project.GetFieldValues(task.Id(), sub_task.Type(), field.Code(), values);
            Check(values.Count() > 0);
            Check(project.GetFieldValue(task.Id(), sub_task.Type(), field.Code()) == values.At(0));
        }
    }
}

// A walk forward and back visits every executed task once each way, in order.
void CheckPageWalk(InstallProject& project) {
    int executed = 0;
    for (int t = 0; t < project.TaskCount(); ++t) executed += project.TaskAt(t).IsExecuted() ? 1 : 0;
    if (project.TaskCount() == 0) return;
    Check(project.CurrentPageTask().IsExecuted() == (executed > 0));
    int visited = executed > 0 ? 1 : 0;
    int last = project.Cursor().CurrentIndex();
    while (const Task* task = project.NextPageTask()) {
        Check(task->IsExecuted() && project.Cursor().CurrentIndex() > last);
        last = project.Cursor().CurrentIndex();
        ++visited;
    }
    Check(visited == executed);
    visited = executed > 0 ? 1 : 0;
    while (const Task* task = project.PreviousPageTask()) {
        Check(task->IsExecuted() && project.Cursor().CurrentIndex() < last);
        last = project.Cursor().CurrentIndex();
        ++visited;
    }
    Check(visited == executed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const BoundString text(reinterpret_cast<const char*>(data), size);
    // ParseTask and ParseSubTask take their first line as the start line and the rest as the
    // element's lines, which the project's own walk reaches too; the input's head is enough to
    // try that, and a whole document of field lines would cost more than everything else.
    const BoundString head(reinterpret_cast<const char*>(data), std::min<size_t>(size, kHeadBytes));
    // A double-byte code page reads bytes below 0x80 as a single-byte one does: for a text of
    // such bytes only, the second round would repeat the first.
    const bool double_byte_differs = std::any_of(data, data + size, [](uint8_t b) { return b >= 0x80; });
    for (unsigned code_page : {1252u, 936u}) {
        if (code_page == 936 && !double_byte_differs) break;
        tarv::CodePageScope scope(code_page);
        (void)tarv::ParseTask(head);
        (void)tarv::ParseSubTask(head);

        InstallProject project;
        project.ParseProject(text);
        CheckQueries(project);
        const BoundString written = project.ProjectText();

        InstallProject reread;
        reread.ParseProject(written);
        CheckQueries(reread);
        // With double-byte characters a lead byte at the end of a value can swallow the "<" that
        // follows it when read again, so the round trip holds for single-byte texts only.
        if (code_page == 1252) {
            Check(SameTree(reread, project));
            Check(reread.ProjectText() == written);
        }
        CheckPageWalk(project);
        CheckPageWalk(reread);
    }
    return 0;
}
