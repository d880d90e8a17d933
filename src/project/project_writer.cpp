// The project document writer: the line layout that the reader accepts, with the names spelt as
// in the identifier tables. Nothing is escaped; IDs and values are written byte for byte.
#include "project/install_project.h"

namespace tarv {
namespace {

// The document is written into one text, each line ended by CR LF, without a text per line.
class DocumentText {
public:
    DocumentText& operator<<(const char* bytes) {
        text_ += bytes;
        return *this;
    }
    DocumentText& operator<<(const BoundString& bytes) {
        text_ += bytes.Bytes();
        return *this;
    }
    // Ends a line.
    void End() { text_ += "\r\n"; }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

void AddSubTaskLines(const SubTask& sub_task, DocumentText& out) {
    out << "<SubTask ID=\"" << sub_task.Id() << "\" Type=\"" << SubTaskTypeName(sub_task.Type()) << "\">";
    out.End();
    for (int f = 0; f < sub_task.FieldCount(); ++f) {
        const Field& field = sub_task.FieldAt(f);
        const BoundString name = FieldName(field.Code());
        out << "<" << name << ">" << field.Value() << "</" << name << ">";
        out.End();
    }
    out << "</SubTask>";
    out.End();
}

void AddTaskLines(const Task& task, DocumentText& out) {
    out << "<Task ID=\"" << task.Id() << "\" Type=\"" << TaskTypeName(task.Type()) << "\" IsExec=\""
        << (task.IsExecuted() ? "1" : "0") << "\">";
    out.End();
    for (int s = 0; s < task.SubTaskCount(); ++s) AddSubTaskLines(task.SubTaskAt(s), out);
    out << "</Task>";
    out.End();
}

}  // namespace

BoundString InstallProject::ProjectText() const {
    DocumentText out;
    out << "<?xml version=\"1.0\" encoding=\"GB2312\"?>";
    out.End();
    out << "<InstallProject>";
    out.End();
    // This product's version line, whatever the loaded document said.
    out << "<Version>TarvInstall5.0</Version>";
    out.End();
    for (const Task& task : tasks_) AddTaskLines(task, out);
    out << "</InstallProject>";
    out.End();
    return BoundString(out.Take());
}

BoundStringList InstallProject::ProjectLines() const { return SplitLines(ProjectText()); }

bool InstallProject::SaveProject() const { return ProjectLines().WriteFile(project_path_.CStr()); }

}  // namespace tarv
