#include "project/project_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "project/install_project.h"
#include "project/project_ids.h"
#include "text/bound_string_list.h"

namespace tarv {
namespace {

// The reader works on views into the document: lines, marks and attributes are found where they
// lie, and only the values the tree keeps (IDs, field values) are copied out.
using Bytes = std::string_view;
using Lines = std::vector<Bytes>;

// The lines of a text split at each CR LF; a last piece without CR LF is kept when it is not
// empty (as SplitLines does).
Lines LinesOf(Bytes text) {
    Lines lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t begin = 0;
    for (;;) {
        const std::size_t crlf = text.find("\r\n", begin);
        if (crlf == Bytes::npos) break;
        lines.push_back(text.substr(begin, crlf - begin));
        begin = crlf + 2;
    }
    if (begin < text.size()) lines.push_back(text.substr(begin));
    return lines;
}

// The first three lines (declaration, <InstallProject>, <Version>) and the last one
// (</InstallProject>) are skipped unseen: only their number matters.
constexpr int kHeaderLines = 3;

// True when `bytes` equals the upper-case ASCII `upper_tag` with a-z taken as A-Z. The tag has no
// byte above 0x7F, so a double-byte character never matches: the answer of comparing the
// double-byte-aware upper-cased text.
bool EqualsTagIgnoringCase(Bytes bytes, const char* upper_tag, std::size_t n) {
    if (bytes.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper_tag[i]) return false;
    }
    return true;
}

// True when the text before the line's first blank, upper-cased, is the tag. The tag is ASCII
// without blanks, so that text can only be the line's first bytes followed by a blank.
bool StartsElement(Bytes line, const char* upper_tag) {
    const std::size_t n = std::strlen(upper_tag);
    return line.size() > n && line[n] == ' ' && EqualsTagIgnoringCase(line.substr(0, n), upper_tag, n);
}

// True when the whole line, upper-cased, is the tag (upper-casing keeps the length).
bool IsWholeTag(Bytes line, const char* upper_tag) {
    return EqualsTagIgnoringCase(line, upper_tag, std::strlen(upper_tag));
}

bool IsTaskStart(Bytes line) { return StartsElement(line, "<TASK"); }
bool IsTaskEnd(Bytes line) { return IsWholeTag(line, "</TASK>"); }
bool IsSubTaskStart(Bytes line) { return StartsElement(line, "<SUBTASK"); }
bool IsSubTaskEnd(Bytes line) { return IsWholeTag(line, "</SUBTASK>"); }

// The bytes from the 0-based `from` on, empty past the end.
Bytes From(Bytes text, std::size_t from) { return from < text.size() ? text.substr(from) : Bytes(); }

BoundString Copy(Bytes bytes) { return BoundString(bytes.data(), bytes.size()); }

// Cuts `rest` after the next `mark` (found on a character boundary): returns false when there
// is none. `before` (if given) gets the text in front of the mark.
bool CutAfter(Bytes& rest, Bytes mark, Bytes* before = nullptr) {
    const int at = FindOnBoundary(rest, mark);
    if (at == 0) return false;
    if (before) *before = rest.substr(0, static_cast<std::size_t>(at - 1));
    rest = From(rest, static_cast<std::size_t>(at - 1) + mark.size());
    return true;
}

// The last attribute of a start line from what follows its "=": one byte (the opening quote) is
// skipped and the line's last two bytes (the closing quote and ">") are left off. A blank after
// the ">" therefore stays in the value.
Bytes LastAttribute(Bytes rest) {
    const Bytes value = From(rest, 1);
    return value.substr(0, value.size() >= 2 ? value.size() - 2 : 0);
}

// Walks the element lines `from` to `to` of an enclosing element (the tasks of the project, the
// sub-tasks of a task) and hands the lines of each complete element, from its start line to its
// end line, to `take` as the indices of the two. An end line outside an element is ignored; an
// element that is not closed is dropped.
template <typename IsStart, typename IsEnd, typename Take>
void WalkElements(const Lines& lines, int from, int to, IsStart is_start, IsEnd is_end, Take take) {
    int start = -1;
    for (int i = from; i <= to; ++i) {
        const Bytes line = lines[static_cast<std::size_t>(i)];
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
Field ParseFieldLine(Bytes line) {
    const int gt = FindOnBoundary(line, ">");
    const Bytes name = gt >= 2 ? line.substr(1, static_cast<std::size_t>(gt - 2)) : line;
    const int lt = FindOnBoundary(line, "<", 1);
    Bytes value;
    if (gt > 0 && lt > gt) value = line.substr(static_cast<std::size_t>(gt), static_cast<std::size_t>(lt - gt - 1));
    return Field(FieldCodeOfBytes(name), Copy(value));
}

// A sub-task from its lines `first` to `last` (ParseSubTask's text split into lines).
SubTask SubTaskOfLines(const Lines& lines, int first, int last) {
    SubTask sub_task;
    if (first > last) return sub_task;

    // <SubTask ID="10001" Type="GetAllVar">
    Bytes rest = lines[static_cast<std::size_t>(first)];
    Bytes id;
    if (!CutAfter(rest, "\"") || !CutAfter(rest, "\"", &id)) return sub_task;
    sub_task.SetId(Copy(id));
    if (!CutAfter(rest, "=")) return sub_task;
    sub_task.SetType(SubTaskTypeOfBytes(LastAttribute(rest)));

    sub_task.ReserveFields(last - first - 1);
    for (int i = first + 1; i < last; ++i) sub_task.AddField(ParseFieldLine(lines[static_cast<std::size_t>(i)]));
    return sub_task;
}

// A task from its lines `first` to `last` (ParseTask's text split into lines).
Task TaskOfLines(const Lines& lines, int first, int last) {
    Task task;
    if (first > last) return task;

    // <Task ID="2401" Type="DataSetting" IsExec="0">
    Bytes rest = lines[static_cast<std::size_t>(first)];
    Bytes id;
    if (!CutAfter(rest, "\"") || !CutAfter(rest, "\"", &id)) return task;
    task.SetId(Copy(id));
    if (!CutAfter(rest, "=")) return task;
    rest = From(rest, 1);  // the opening quote of the type
    Bytes type_name;
    if (!CutAfter(rest, "\"", &type_name)) return task;
    task.SetType(TaskTypeOfBytes(type_name));
    if (!CutAfter(rest, "=")) return task;
    task.SetExecuted(LastAttribute(rest) == "1");

    WalkElements(lines, first + 1, last - 1, IsSubTaskStart, IsSubTaskEnd,
                 [&](int start, int end) { task.AddSubTask(SubTaskOfLines(lines, start, end)); });
    return task;
}

}  // namespace

bool IsTaskStartLine(const BoundString& line) { return IsTaskStart(line.Bytes()); }
bool IsTaskEndLine(const BoundString& line) { return IsTaskEnd(line.Bytes()); }
bool IsSubTaskStartLine(const BoundString& line) { return IsSubTaskStart(line.Bytes()); }
bool IsSubTaskEndLine(const BoundString& line) { return IsSubTaskEnd(line.Bytes()); }

SubTask ParseSubTask(const BoundString& text) {
    const Lines lines = LinesOf(text.Bytes());
    return SubTaskOfLines(lines, 0, static_cast<int>(lines.size()) - 1);
}

Task ParseTask(const BoundString& text) {
    const Lines lines = LinesOf(text.Bytes());
    return TaskOfLines(lines, 0, static_cast<int>(lines.size()) - 1);
}

void InstallProject::ParseProject(const BoundString& text) {
    // A fresh parse starts from a fresh cursor, so no index can outlive the tasks it pointed at.
    tasks_.clear();
    cursor_ = PageCursor();
    const Lines lines = LinesOf(text.Bytes());
    const int count = static_cast<int>(lines.size());
    if (count > kHeaderLines + 1) {
        WalkElements(lines, kHeaderLines, count - 2, IsTaskStart, IsTaskEnd,
                     [&](int start, int end) { AddTask(TaskOfLines(lines, start, end)); });
    }
    cursor_.Rewind();
}

bool InstallProject::LoadProject(const BoundString& path) {
    project_path_ = path;
    bool readable = false;
    ParseProject(ReadTextFile(path.CStr(), &readable));
    project_name_ =
        GetFieldValue(TaskIdOfIndex(TaskIndex::kProjectSettings), SubTaskType::kGetAllVar, FieldCode::kProjectName);
    return readable;
}

}  // namespace tarv
