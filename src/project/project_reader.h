// The project document reader. It is not an XML parser: it works line by line and accepts the
// layout that the project designer and SaveProject write (one element per line, no indentation,
// attributes in a fixed order), reading whatever it can from anything else and never failing.
// InstallProject::LoadProject and ParseProject (project_reader.cpp) drive these.
#pragma once

#include "project/project_model.h"
#include "text/bound_string.h"

namespace tarv {

// A task from its text: the start line, its sub-tasks, the end line. Attributes are found by
// position, not by name. When a mark is missing from the start line, the attributes after it keep
// their defaults (empty ID, InvalidType, not executed) and no sub-tasks are read.
Task ParseTask(const BoundString& text);

// A sub-task from its text: the start line, one field per line, the end line. When the start line
// lacks its marks, the sub-task keeps the defaults for what was not read and gets no fields.
SubTask ParseSubTask(const BoundString& text);

// The line classes of the walk (case ignored; a start line is recognised by the text before its
// first blank, so a line without a blank or an indented line is never one).
bool IsTaskStartLine(const BoundString& line);
bool IsTaskEndLine(const BoundString& line);
bool IsSubTaskStartLine(const BoundString& line);
bool IsSubTaskEndLine(const BoundString& line);

}  // namespace tarv
