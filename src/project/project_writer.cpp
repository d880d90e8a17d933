// The project document writer: the line layout that the reader accepts, with the names spelt as
// in the identifier tables. Nothing is escaped; IDs and values are written byte for byte.
#include "project/install_project.h"

namespace tarv {
namespace {

BoundString Quoted(const BoundString& text) { return BoundString("\"") + text + BoundString("\""); }

void AddSubTaskLines(const SubTask& sub_task, BoundStringList& lines) {
    lines.Add(BoundString("<SubTask ID=") + Quoted(sub_task.Id()) + BoundString(" Type=") +
              Quoted(SubTaskTypeName(sub_task.Type())) + BoundString(">"));
    for (int f = 0; f < sub_task.FieldCount(); ++f) {
        const Field& field = sub_task.FieldAt(f);
        const BoundString name = FieldName(field.Code());
        lines.Add(BoundString("<") + name + BoundString(">") + field.Value() + BoundString("</") + name +
                  BoundString(">"));
    }
    lines.Add("</SubTask>");
}

void AddTaskLines(const Task& task, BoundStringList& lines) {
    lines.Add(BoundString("<Task ID=") + Quoted(task.Id()) + BoundString(" Type=") +
              Quoted(TaskTypeName(task.Type())) + BoundString(" IsExec=") +
              Quoted(task.IsExecuted() ? "1" : "0") + BoundString(">"));
    for (int s = 0; s < task.SubTaskCount(); ++s) AddSubTaskLines(task.SubTaskAt(s), lines);
    lines.Add("</Task>");
}

}  // namespace

BoundStringList InstallProject::ProjectLines() const {
    BoundStringList lines;
    lines.Add("<?xml version=\"1.0\" encoding=\"GB2312\"?>");
    lines.Add("<InstallProject>");
    // This product's version line, whatever the loaded document said.
    lines.Add("<Version>TarvInstall5.0</Version>");
    for (const Task& task : tasks_) AddTaskLines(task, lines);
    lines.Add("</InstallProject>");
    return lines;
}

BoundString InstallProject::ProjectText() const {
    std::string text;
    for (const BoundString& line : ProjectLines()) {
        text += line.Bytes();
        text += "\r\n";
    }
    return BoundString(std::move(text));
}

bool InstallProject::SaveProject() const { return ProjectLines().WriteFile(project_path_.CStr()); }

}  // namespace tarv
