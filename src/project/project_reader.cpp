#include "project/project_reader.h"

#include <cstring>

#include "project/install_project.h"
#include "text/bound_string_list.h"

namespace tarv {
namespace {

const BoundString kQuote("\"");
const BoundString kEquals("=");

// The first three lines (declaration, <InstallProject>, <Version>) and the last one
// (</InstallProject>) are skipped unseen: only their number matters.
constexpr int kHeaderLines = 3;

// True when the text before the line's first blank, upper-cased, is the tag. The tag is ASCII
// without blanks, so that text can only be the line's first bytes followed by a blank; checking
// that directly spares an upper-cased copy of every line.
bool StartsElement(const BoundString& line, const char* upper_tag) {
    const int n = static_cast<int>(std::strlen(upper_tag));
    return line.Length() > n && line.At(n) == ' ' && line.Left(n).Upper() == BoundString(upper_tag);
}

// True when the whole line, upper-cased, is the tag (upper-casing keeps the length).
bool IsWholeTag(const BoundString& line, const char* upper_tag) {
    return line.Length() == static_cast<int>(std::strlen(upper_tag)) &&
           line.Upper() == BoundString(upper_tag);
}

// Cuts `rest` after the next `mark`: returns false when there is none. `before` (if given) gets
// the text in front of the mark.
bool CutAfter(BoundString& rest, const BoundString& mark, BoundString* before = nullptr) {
    const int at = rest.Find(mark);
    if (at == 0) return false;
    if (before) *before = rest.Left(at - 1);
    rest = rest.Mid(at + mark.Length());
    return true;
}

// The last attribute of a start line from what follows its "=": one byte (the opening quote) is
// skipped and the line's last two bytes (the closing quote and ">") are left off. A blank after
// the ">" therefore stays in the value.
BoundString LastAttribute(const BoundString& rest) {
    const BoundString value = rest.Mid(2);
    return value.Left(value.Length() - 2);
}

// Walks the element lines `from` to `to` of an enclosing element (the tasks of the project, the
// sub-tasks of a task) and hands the lines of each complete element, from its start line to its
// end line, to `take` as the indices of the two. An end line outside an element is ignored; an
// element that is not closed is dropped. The lines are handed over where they are: joining them
// into the element's text only to split that again cost a copy of every line at every level.
template <typename IsStart, typename IsEnd, typename Take>
void WalkElements(const BoundStringList& lines, int from, int to, IsStart is_start, IsEnd is_end, Take take) {
    int start = -1;
    for (int i = from; i <= to; ++i) {
        const BoundString& line = lines.At(i);
        if (is_start(line)) start = i;
        if (is_end(line) && start >= 0) {
            take(start, i);
            start = -1;
        }
    }
}

// One field line: the name from the second byte up to the first ">" (the whole line when ">"
// comes first or not at all), the value strictly between that ">" and the first "<" after the
// line's first character. The closing tag is never compared with the opening one.
Field ParseFieldLine(const BoundString& line) {
    const int gt = line.Find(">");
    const BoundString name = gt >= 2 ? line.Mid(2, gt - 2) : line;
    const int lt = line.Find("<", 1);
    BoundString value;
    if (gt > 0 && lt > gt) value = line.Mid(gt + 1, lt - gt - 1);
    return Field(FieldCodeOf(name), value);
}

}  // namespace

bool IsTaskStartLine(const BoundString& line) { return StartsElement(line, "<TASK"); }
bool IsTaskEndLine(const BoundString& line) { return IsWholeTag(line, "</TASK>"); }
bool IsSubTaskStartLine(const BoundString& line) { return StartsElement(line, "<SUBTASK"); }
bool IsSubTaskEndLine(const BoundString& line) { return IsWholeTag(line, "</SUBTASK>"); }

namespace {

// A sub-task from its lines `first` to `last` (ParseSubTask's text split into lines).
SubTask SubTaskOfLines(const BoundStringList& lines, int first, int last) {
    SubTask sub_task;
    if (first > last) return sub_task;

    // <SubTask ID="10001" Type="GetAllVar">
    BoundString rest = lines.At(first);
    BoundString id;
    if (!CutAfter(rest, kQuote) || !CutAfter(rest, kQuote, &id)) return sub_task;
    sub_task.SetId(id);
    if (!CutAfter(rest, kEquals)) return sub_task;
    sub_task.SetType(SubTaskTypeOf(LastAttribute(rest)));

    for (int i = first + 1; i < last; ++i) sub_task.AddField(ParseFieldLine(lines.At(i)));
    return sub_task;
}

// A task from its lines `first` to `last` (ParseTask's text split into lines).
Task TaskOfLines(const BoundStringList& lines, int first, int last) {
    Task task;
    if (first > last) return task;

    // <Task ID="2401" Type="DataSetting" IsExec="0">
    BoundString rest = lines.At(first);
    BoundString id;
    if (!CutAfter(rest, kQuote) || !CutAfter(rest, kQuote, &id)) return task;
    task.SetId(id);
    if (!CutAfter(rest, kEquals)) return task;
    rest = rest.Mid(2);  // the opening quote of the type
    BoundString type_name;
    if (!CutAfter(rest, kQuote, &type_name)) return task;
    task.SetType(TaskTypeOf(type_name));
    if (!CutAfter(rest, kEquals)) return task;
    task.SetExecuted(LastAttribute(rest) == BoundString("1"));

    WalkElements(lines, first + 1, last - 1, IsSubTaskStartLine, IsSubTaskEndLine,
                 [&](int start, int end) { task.AddSubTask(SubTaskOfLines(lines, start, end)); });
    return task;
}

}  // namespace

SubTask ParseSubTask(const BoundString& text) {
    const BoundStringList lines = SplitLines(text);
    return SubTaskOfLines(lines, 0, lines.Count() - 1);
}

Task ParseTask(const BoundString& text) {
    const BoundStringList lines = SplitLines(text);
    return TaskOfLines(lines, 0, lines.Count() - 1);
}

void InstallProject::ParseProject(const BoundString& text) {
    // A fresh parse starts from a fresh cursor, so no index can outlive the tasks it pointed at.
    tasks_.clear();
    cursor_ = PageCursor();
    const BoundStringList lines = SplitLines(text);
    if (lines.Count() > kHeaderLines + 1) {
        WalkElements(lines, kHeaderLines, lines.Count() - 2, IsTaskStartLine, IsTaskEndLine,
                     [&](int start, int end) { AddTask(TaskOfLines(lines, start, end)); });
    }
    cursor_.Rewind();
}

bool InstallProject::LoadProject(const BoundString& path) {
    project_path_ = path;
    bool readable = false;
    ParseProject(ReadTextFile(path.CStr(), &readable));
    project_name_ = GetFieldValue("2401", SubTaskType::kGetAllVar, FieldCode::kProjectName);
    return readable;
}

}  // namespace tarv
