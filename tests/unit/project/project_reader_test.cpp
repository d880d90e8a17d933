/*
 * Checks how project text turns into tasks, sub-tasks and fields, working outwards from single
 * field lines and start lines to whole documents and files on disk. The reader goes by lines
 * ending in CR LF and by character positions, not by XML rules, so many cases pin what it makes of
 * odd input. ParseTask and ParseSubTask take the text of one element, ParseProject takes a
 * document, and LoadProject reads a file and also sets the path and the project name. Malformed
 * elements raise no error in these cases: they show as default values, an invalid code or a task
 * left out.
 */
#include "project/project_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/install_project.h"
#include "project_test_support.h"
#include "support/temp_dir.h"
#include "text/code_page.h"

namespace tarv {
namespace {

using test::ProjectDocument;

// Start line of the task from which LoadProject takes the project name. Tests that use it add the
// sub-tasks and the end line themselves.
const std::string kProjectSettingsStart = "<Task ID=\"2401\" Type=\"DataSetting\" IsExec=\"0\">";

// A sub-task text holding one field line, as the task walk hands it over.
SubTask SubTaskWithLine(const std::string& line) {
    // The start and end lines are not fields, so the given line is the one field read. An empty
    // line gives one too, since its CR LF still forms a line.
    return ParseSubTask("<SubTask ID=\"10001\" Type=\"GetValue\">\r\n" + line + "\r\n</SubTask>\r\n");
}

// A name the reader does not know gives kInvalidField as the code, while the value is still read
// on its own.
struct FieldLineCase {
    std::string line;
    FieldCode code;
    std::string value;
};

class FieldLineTest : public ::testing::TestWithParam<FieldLineCase> {};

TEST_P(FieldLineTest, NameAndValue) {
    const FieldLineCase& c = GetParam();
    const SubTask sub_task = SubTaskWithLine(c.line);
    // This holds for lines without any tag as well: a line inside a sub-task is not dropped but
    // becomes a field with an invalid code. The assert also guards the FieldAt(0) calls below.
    ASSERT_EQ(sub_task.FieldCount(), 1);
    EXPECT_EQ(sub_task.FieldAt(0).Code(), c.code) << c.line;
    EXPECT_EQ(sub_task.FieldAt(0).Value().Bytes(), c.value) << c.line;
}

// The name runs from the second character to the first ">", and the value from there to the first
// "<" after the line's first character. A File line with the content a<b therefore gives the value
// a. In an indented line the search for "<" already stops at the opening tag, before the ">", so
// nothing is left for the value and it is empty.
INSTANTIATE_TEST_SUITE_P(
    Lines, FieldLineTest,
    ::testing::Values(
        FieldLineCase{"<DiskSize>671088640</DiskSize>", FieldCode::kDiskSize, "671088640"},
        FieldLineCase{"<File></File>", FieldCode::kFile, ""},
        FieldLineCase{"<file>a.txt</FILE>", FieldCode::kFile, "a.txt"},
        // The closing tag is never compared with the opening one, nor needed.
        FieldLineCase{"<File>x</Folder>", FieldCode::kFile, "x"},
        FieldLineCase{"<File>x", FieldCode::kFile, ""},
        // The value ends at the first "<"; a ">" inside it is kept since only the first ends the name.
        FieldLineCase{"<File>a<b</File>", FieldCode::kFile, "a"},
        FieldLineCase{"<RegVarValue>a>b</RegVarValue>", FieldCode::kRegVarValue, "a>b"},
        // Entities are not decoded.
        FieldLineCase{"<CompanyDesc>Tarv &amp; Sons</CompanyDesc>", FieldCode::kCompanyDesc,
                      "Tarv &amp; Sons"},
        FieldLineCase{"<Description>|WelcomeWndDesc1||ProjectName|</Description>", FieldCode::kDescription,
                      "|WelcomeWndDesc1||ProjectName|"},
        FieldLineCase{
            "<File>[TempFileDir]\\~TarvInstall-Language.ini,425984,4000,K,2001-11-11 19:11:12</File>",
            FieldCode::kFile, "[TempFileDir]\\~TarvInstall-Language.ini,425984,4000,K,2001-11-11 19:11:12"},
        // 图像浏览器 in GB2312
        FieldLineCase{"<ProjectName>\xCD\xBC\xCF\xF1\xE4\xAF\xC0\xC0\xC6\xF7</ProjectName>",
                      FieldCode::kProjectName, "\xCD\xBC\xCF\xF1\xE4\xAF\xC0\xC0\xC6\xF7"},
        // A self-closing element: the name ends with "/", and no "<" follows the first character.
        FieldLineCase{"<File/>", FieldCode::kInvalidField, ""},
        // Indented: the name is " <File" minus its first byte, i.e. "<File".
        FieldLineCase{" <File>x</File>", FieldCode::kInvalidField, ""},
        FieldLineCase{"  <File>x</File>", FieldCode::kInvalidField, ""},
        FieldLineCase{"", FieldCode::kInvalidField, ""},
        FieldLineCase{"plain text", FieldCode::kInvalidField, ""},
        // The first character is skipped unseen, whatever it is.
        FieldLineCase{"xFile>v<", FieldCode::kFile, "v"},
        // ">" first: the whole line is the name; the value still lies between ">" and "<".
        FieldLineCase{">v<", FieldCode::kInvalidField, "v"},
        FieldLineCase{"<Unknown>v</Unknown>", FieldCode::kInvalidField, "v"},
        FieldLineCase{"<File >v</File >", FieldCode::kInvalidField, "v"}));

TEST(ParseSubTaskTest, RepeatedFieldsAreKeptInOrder) {
    // The two Description fields stay separate entries around the File between them. List lookups
    // depend on this to return repeated fields in document order.
    const SubTask sub_task = ParseSubTask(
        "<SubTask ID=\"10003\" Type=\"GetValue\">\r\n<Description>one</Description>\r\n<File>f</File>\r\n"
        "<Description>two</Description>\r\n</SubTask>\r\n");
    EXPECT_EQ(sub_task.Id().Bytes(), "10003");
    EXPECT_EQ(sub_task.Type(), SubTaskType::kGetValue);
    ASSERT_EQ(sub_task.FieldCount(), 3);
    EXPECT_EQ(sub_task.FieldAt(0), Field(FieldCode::kDescription, "one"));
    EXPECT_EQ(sub_task.FieldAt(1), Field(FieldCode::kFile, "f"));
    EXPECT_EQ(sub_task.FieldAt(2), Field(FieldCode::kDescription, "two"));
}

// fields_read is false for start lines that break off before the type, where the reader leaves the
// body alone.
struct SubTaskStartCase {
    std::string line;
    std::string id;
    SubTaskType type;
    bool fields_read;
};

class SubTaskStartTest : public ::testing::TestWithParam<SubTaskStartCase> {};

TEST_P(SubTaskStartTest, AttributesByPosition) {
    const SubTaskStartCase& c = GetParam();
    // The body is the same for each case and holds one valid field, so a count of 0 can only come
    // from the start line.
    const SubTask sub_task = ParseSubTask(c.line + "\r\n<File>f</File>\r\n</SubTask>\r\n");
    EXPECT_EQ(sub_task.Id().Bytes(), c.id) << c.line;
    EXPECT_EQ(sub_task.Type(), c.type) << c.line;
    EXPECT_EQ(sub_task.FieldCount(), c.fields_read ? 1 : 0) << c.line;
}

// The ID is the text between the first two double quotes, whatever the attribute is called, so it
// may contain a blank. The type is cut from the end of the line: when the line ends in "/>,
// dropping two bytes leaves the closing quote attached to GetValue, which is then an unknown name.
// Single quotes work, because the one byte skipped before the name and the two dropped after it
// are not looked at.
INSTANTIATE_TEST_SUITE_P(
    Lines, SubTaskStartTest,
    ::testing::Values(
        SubTaskStartCase{"<SubTask ID=\"10001\" Type=\"GetAllVar\">", "10001", SubTaskType::kGetAllVar, true},
        SubTaskStartCase{"<subtask id=\"10001\" type=\"getallvar\">", "10001", SubTaskType::kGetAllVar, true},
        SubTaskStartCase{"<SubTask ID=\"\" Type=\"FileList\">", "", SubTaskType::kFileList, true},
        SubTaskStartCase{"<SubTask A=\"x y\" B=\"FolderList\">", "x y", SubTaskType::kFolderList, true},
        SubTaskStartCase{"<SubTask ID=\"1\" Type=\"Nothing\">", "1", SubTaskType::kInvalidType, true},
        // The type is what follows "=" after one byte, less the line's last two bytes.
        SubTaskStartCase{"<SubTask ID=\"1\" Type=\"GetValue\"> ", "1", SubTaskType::kInvalidType, true},
        SubTaskStartCase{"<SubTask ID=\"1\" Type=\"GetValue\"/>", "1", SubTaskType::kInvalidType, true},
        SubTaskStartCase{"<SubTask ID=\"1\" Type='GetValue'>", "1", SubTaskType::kGetValue, true},
        // Missing marks: what comes after them keeps its default and no fields are read.
        SubTaskStartCase{"<SubTask ID=\"10001\">", "10001", SubTaskType::kInvalidType, false},
        SubTaskStartCase{"<SubTask ID=\"10001 Type=GetValue>", "", SubTaskType::kInvalidType, false},
        SubTaskStartCase{"<SubTask ID=10001 Type=GetValue>", "", SubTaskType::kInvalidType, false}));

// executed and sub_tasks_read are separate because an IsExec text other than "1" still lets the
// sub-tasks be read, while a start line without a third attribute does not.
struct TaskStartCase {
    std::string line;
    std::string id;
    TaskType type;
    bool executed;
    bool sub_tasks_read;
};

class TaskStartTest : public ::testing::TestWithParam<TaskStartCase> {};

TEST_P(TaskStartTest, AttributesByPosition) {
    const TaskStartCase& c = GetParam();
    // One empty sub-task is enough to show whether the reader went on past the start line.
    const Task task =
        ParseTask(c.line + "\r\n<SubTask ID=\"10001\" Type=\"GetValue\">\r\n</SubTask>\r\n</Task>\r\n");
    EXPECT_EQ(task.Id().Bytes(), c.id) << c.line;
    EXPECT_EQ(task.Type(), c.type) << c.line;
    EXPECT_EQ(task.IsExecuted(), c.executed) << c.line;
    EXPECT_EQ(task.SubTaskCount(), c.sub_tasks_read ? 1 : 0) << c.line;
}

// ID and type each sit between a pair of double quotes. The IsExec text is what follows the next
// "=" after one byte, less the last two bytes of the line. For IsExec="1"> the skipped byte is the
// opening quote, and dropping the closing quote and the ">" leaves exactly 1. For IsExec=1> the
// skipped byte is the 1 itself, so no 1 remains and the task is not executed, though its sub-tasks
// are read.
INSTANTIATE_TEST_SUITE_P(
    Lines, TaskStartTest,
    ::testing::Values(TaskStartCase{"<Task ID=\"2002\" Type=\"ShowDialogBox\" IsExec=\"1\">", "2002",
                                    TaskType::kShowDialogBox, true, true},
                      TaskStartCase{"<Task ID=\"2401\" Type=\"DataSetting\" IsExec=\"0\">", "2401",
                                    TaskType::kDataSetting, false, true},
                      TaskStartCase{"<task id=\"2412\" type=\"extractfiles\" isexec=\"1\">", "2412",
                                    TaskType::kExtractFiles, true, true},
                      // Found by position: the attribute names are not looked at.
                      TaskStartCase{"<Task A=\"7\" B=\"DataSetting\" C=\"1\">", "7", TaskType::kDataSetting,
                                    true, true},
                      TaskStartCase{"<Task ID=\"2002\" Type=\"Page\" IsExec=\"1\">", "2002",
                                    TaskType::kInvalidType, true, true},
                      // The IsExec text must be exactly "1": a blank after ">" leaves a quote in it.
                      TaskStartCase{"<Task ID=\"2002\" Type=\"ShowDialogBox\" IsExec=\"1\"> ", "2002",
                                    TaskType::kShowDialogBox, false, true},
                      TaskStartCase{"<Task ID=\"2002\" Type=\"ShowDialogBox\" IsExec=\"01\">", "2002",
                                    TaskType::kShowDialogBox, false, true},
                      TaskStartCase{"<Task ID=\"2002\" Type=\"ShowDialogBox\" IsExec=\"true\">", "2002",
                                    TaskType::kShowDialogBox, false, true},
                      TaskStartCase{"<Task ID=\"2002\" Type=\"ShowDialogBox\" IsExec=1>", "2002",
                                    TaskType::kShowDialogBox, false, true},
                      // Missing marks: the task keeps what was read before and reads no sub-tasks.
                      TaskStartCase{"<Task ID=\"2002\" Type=\"ShowDialogBox\">", "2002",
                                    TaskType::kShowDialogBox, false, false},
                      TaskStartCase{"<Task ID=\"2002\" Type=\"ShowDialogBox>", "2002", TaskType::kInvalidType,
                                    false, false},
                      TaskStartCase{"<Task ID=\"2002\">", "2002", TaskType::kInvalidType, false, false},
                      TaskStartCase{"<Task ID=\"2002>", "", TaskType::kInvalidType, false, false},
                      TaskStartCase{"<Task ID=2002>", "", TaskType::kInvalidType, false, false}));

// Which lines open and close elements: the text before the first blank, or the whole line.
TEST(LineClassTest, StartAndEndLines) {
    // Start tags are compared without regard to case and only up to the first blank, so anything
    // may follow it.
    EXPECT_TRUE(IsTaskStartLine("<Task ID=\"1\">"));
    EXPECT_TRUE(IsTaskStartLine("<tAsK x"));
    EXPECT_TRUE(IsTaskStartLine("<Task "));
    // With no blank the whole line is compared, and its ">" makes it differ from the expected tag.
    EXPECT_FALSE(IsTaskStartLine("<Task>"));
    // The line begins with a blank, so the text before the first blank is empty.
    EXPECT_FALSE(IsTaskStartLine(" <Task ID=\"1\">"));
    // The tag must match as a whole: neither a longer name nor a sub-task's tag opens a task.
    EXPECT_FALSE(IsTaskStartLine("<Tasks ID=\"1\">"));
    EXPECT_FALSE(IsTaskStartLine("<SubTask ID=\"1\">"));
    EXPECT_TRUE(IsTaskEndLine("</Task>"));
    EXPECT_TRUE(IsTaskEndLine("</task>"));
    // End lines are compared as whole lines, so a blank on either side is enough to miss.
    EXPECT_FALSE(IsTaskEndLine("</Task> "));
    EXPECT_FALSE(IsTaskEndLine(" </Task>"));
    EXPECT_TRUE(IsSubTaskStartLine("<SUBTASK ID=\"1\">"));
    EXPECT_FALSE(IsSubTaskStartLine("<SubTask>"));
    // A tab does not count as a blank here: it stays part of the compared text and spoils the
    // match.
    EXPECT_FALSE(IsSubTaskStartLine("\t<SubTask ID=\"1\">"));
    EXPECT_TRUE(IsSubTaskEndLine("</subtask>"));
    EXPECT_FALSE(IsSubTaskEndLine("</SubTask"));
}

// Lists the IDs in project order, so a dropped, doubled or reordered task shows in one comparison.
std::vector<std::string> TaskIds(const InstallProject& project) {
    std::vector<std::string> ids;
    for (int i = 0; i < project.TaskCount(); ++i) ids.push_back(project.TaskAt(i).Id().Bytes());
    return ids;
}

std::string TaskLines(const std::string& id, const std::string& exec = "0") {
    // Gives two lines with CR LF between them but none after, so the text can stand as one entry
    // of a ProjectDocument or be joined by hand. Passing "1" as exec makes the task a page.
    return "<Task ID=\"" + id + "\" Type=\"DataSetting\" IsExec=\"" + exec + "\">\r\n</Task>";
}

// what labels the case in failure messages, and text is the whole document, with whatever header
// and closing line the case needs.
struct DocumentCase {
    const char* what;
    std::string text;
    std::vector<std::string> ids;
};

class ParseProjectTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(ParseProjectTest, TasksFound) {
    const DocumentCase& c = GetParam();
    InstallProject project;
    project.ParseProject(c.text);
    EXPECT_EQ(TaskIds(project), c.ids) << c.what;
}

// Three lines, as many as the reader skips before it looks for tasks.
const std::string kHeader =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<InstallProject>\r\n<Version>x</Version>\r\n";

// Three lines are skipped at the start and one at the end. Without a header the skipped three are
// both lines of task 1 and the start line of task 2, whose end line is then a stray, so task 3 is
// the first one read. A document with LF alone is one single line to the reader. A start line
// inside an open task discards what was collected so far, so the first task is lost and the second
// is kept.
INSTANTIATE_TEST_SUITE_P(
    Documents, ParseProjectTest,
    ::testing::Values(
        DocumentCase{"empty", "", {}}, DocumentCase{"only the frame", ProjectDocument({}), {}},
        DocumentCase{"two tasks", ProjectDocument({TaskLines("1"), TaskLines("2")}), {"1", "2"}},
        DocumentCase{"no final CR LF", ProjectDocument({TaskLines("1")}) + "x", {"1"}},
        // The header lines are skipped unseen: without them the first tasks are taken for a header.
        DocumentCase{
            "no header",
            TaskLines("1") + "\r\n" + TaskLines("2") + "\r\n" + TaskLines("3") + "\r\n</InstallProject>\r\n",
            {"3"}},
        DocumentCase{"header lines of any content",
                     "a\r\n\r\n" + TaskLines("1") + "\r\n" + TaskLines("2") + "\r\nz\r\n",
                     {"2"}},
        // So is the last line: without the closing line the last task loses its end line.
        DocumentCase{"no closing line", kHeader + TaskLines("1") + "\r\n" + TaskLines("2") + "\r\n", {"1"}},
        DocumentCase{
            "LF line ends are no line ends", "a\nb\nc\n" + TaskLines("1") + "\n</InstallProject>\n", {}},
        DocumentCase{"lines between tasks",
                     ProjectDocument({"", "junk", TaskLines("1"), "<SubTask ID=\"1\" Type=\"GetValue\">",
                                      "</SubTask>", "", TaskLines("2"), "  "}),
                     {"1", "2"}},
        DocumentCase{"stray end lines are ignored",
                     ProjectDocument({"</Task>", TaskLines("1"), "</Task>", "</SubTask>"}),
                     {"1"}},
        DocumentCase{"an indented start line opens nothing",
                     ProjectDocument({" <Task ID=\"1\" Type=\"DataSetting\" IsExec=\"1\">", "</Task>",
                                      TaskLines("2")}),
                     {"2"}},
        DocumentCase{"a start line inside a task starts over",
                     ProjectDocument({"<Task ID=\"1\" Type=\"DataSetting\" IsExec=\"1\">", TaskLines("2")}),
                     {"2"}},
        DocumentCase{"a task without end line is dropped",
                     ProjectDocument({TaskLines("1"), "<Task ID=\"2\" Type=\"DataSetting\" IsExec=\"1\">"}),
                     {"1"}},
        DocumentCase{"lower-case tags",
                     ProjectDocument({"<task id=\"1\" type=\"datasetting\" isexec=\"0\">", "</task>"}),
                     {"1"}},
        DocumentCase{"the same ID twice", ProjectDocument({TaskLines("1"), TaskLines("1")}), {"1", "1"}}));

TEST(ParseProjectTest, SubTasksAndFieldsInsideATask) {
    InstallProject project;
    // Outside a sub-task, lines that open nothing are ignored, as the junk line and the doubled
    // end line show. The same kind of line inside a sub-task would become a field.
    project.ParseProject(ProjectDocument({
        kProjectSettingsStart,
        "junk before a sub-task",
        "<SubTask ID=\"10001\" Type=\"GetAllVar\">",
        "<ProjectName>Viewer</ProjectName>",
        "",
        "  <File>x</File>",
        "</SubTask>",
        "</SubTask>",
        "<SubTask ID=\"10002\" Type=\"GetValue\">",
        "</SubTask>",
        "<SubTask ID=\"10003\" Type=\"GetValue\">",  // not closed before the task ends: dropped
        "<File>lost</File>",
        "</Task>",
    }));
    ASSERT_EQ(project.TaskCount(), 1);
    const Task& task = project.TaskAt(0);
    ASSERT_EQ(task.SubTaskCount(), 2);
    const SubTask& settings = task.SubTaskAt(0);
    EXPECT_EQ(settings.Type(), SubTaskType::kGetAllVar);
    // The project name, the empty line and the indented File line make three.
    ASSERT_EQ(settings.FieldCount(), 3);
    EXPECT_EQ(settings.FieldAt(0), Field(FieldCode::kProjectName, "Viewer"));
    // Inside a sub-task every line is a field, even an empty or indented one.
    EXPECT_EQ(settings.FieldAt(1), Field(FieldCode::kInvalidField, ""));
    EXPECT_EQ(settings.FieldAt(2), Field(FieldCode::kInvalidField, ""));
    EXPECT_EQ(task.SubTaskAt(1).Id().Bytes(), "10002");
    // A sub-task with no lines between its tags is still kept, just without fields.
    EXPECT_EQ(task.SubTaskAt(1).FieldCount(), 0);
}

// The walk hands each task's lines to the task reader where they lie; ParseTask splits a task's
// text into lines first. Both must read the same task, also from lines that end in CR or begin
// with LF (which a CR LF split leaves in a line) and from sub-tasks that start over.
TEST(ParseProjectTest, EachTaskReadsAsParseTaskReadsItsText) {
    // In the first task the sequence CR CR LF splits at its last two characters, so the
    // ProjectName line ends in CR and, with no "<" after the name, gets an empty value. The next
    // line begins with LF, which is skipped as the first character and leaves an unknown name. The
    // empty line is the third field. In the second task the start line of sub-task 3 comes while 2
    // is open, so 2 is discarded and the second end line is a stray.
    const std::vector<std::string> tasks = {
        kProjectSettingsStart +
            "\r\n<SubTask ID=\"1\" Type=\"GetAllVar\">\r\n<ProjectName>a\r\r\n"
            "\n<File>b</File>\r\n\r\n</SubTask>\r\n</Task>",
        "<Task ID=\"2002\" Type=\"ShowDialogBox\" IsExec=\"1\">\r\n<SubTask ID=\"2\" Type=\"ShowText\">\r\n"
        "<SubTask ID=\"3\" Type=\"EditBox\">\r\n<PosX>1</PosX>\r\n</SubTask>\r\n</SubTask>\r\n\r\r\n</Task>",
        "<Task ID=\"2003\" Type=\"ShowDialogBox\" IsExec=\"0\">\r\n</Task>",
    };
    // After the three header lines come a line holding a lone CR and one starting with LF. Neither
    // opens a task, and they must not disturb the split of the lines that follow.
    std::string document =
        "<?xml version=\"1.0\"?>\r\n<InstallProject>\r\n<Version>x</Version>\r\n\r\r\n\nstray\r\n";
    for (const std::string& task : tasks) document += task + "\r\n";
    document += "</InstallProject>\r\n";
    // Runs once under a single-byte and once under a double-byte code page, and the results must
    // be the same. The scope object is declared inside the loop so that each pass has its own.
    for (unsigned code_page : {1252u, 936u}) {
        CodePageScope scope(code_page);
        InstallProject project;
        project.ParseProject(document);
        ASSERT_EQ(project.TaskCount(), static_cast<int>(tasks.size()));
        for (int i = 0; i < project.TaskCount(); ++i) {
            const std::string& text = tasks[static_cast<std::size_t>(i)];
            // The CR LF is added because the document has one after each task, while the strings
            // stop at the bare end tag.
            EXPECT_EQ(project.TaskAt(i), ParseTask(text + "\r\n")) << code_page << " " << i;
        }
        // The comparison above shows that both readers agree but not what they should give, so the
        // telling values are spelled out as well.
        EXPECT_EQ(project.TaskAt(0).SubTaskAt(0).FieldAt(0), Field(FieldCode::kProjectName, ""));
        EXPECT_EQ(project.TaskAt(0).SubTaskAt(0).FieldCount(), 3);
        EXPECT_EQ(project.TaskAt(1).SubTaskCount(), 1);
        EXPECT_EQ(project.TaskAt(1).SubTaskAt(0).Id().Bytes(), "3");
    }
}

// The third task is the one page, so the cursor stands on 2 before the second parse. The new
// document has a single task, and an index kept from before would point past it.
TEST(ParseProjectTest, ParsingAgainReplacesTasksAndCursor) {
    InstallProject project;
    project.ParseProject(ProjectDocument({TaskLines("1"), TaskLines("2"), TaskLines("3", "1")}));
    ASSERT_EQ(project.Cursor().CurrentIndex(), 2);
    project.ParseProject(ProjectDocument({TaskLines("4")}));
    EXPECT_EQ(TaskIds(project), std::vector<std::string>{"4"});
    EXPECT_FALSE(project.Cursor().HasPages());
    EXPECT_EQ(project.Cursor().CurrentIndex(), 0);
    // With no pages the cursor rests on index 0, and CurrentPageTask returns that task although it
    // is not executed.
    EXPECT_EQ(project.CurrentPageTask().Id().Bytes(), "4");
}

// dir_ supplies the paths for the files a test writes, and project_ starts out unloaded in each
// test.
class LoadProjectTest : public ::testing::Test {
protected:
    test::TempDir dir_;
    InstallProject project_;
};

TEST_F(LoadProjectTest, MissingFileGivesAnEmptyProject) {
    const std::string path = dir_.File("missing.xml");
    EXPECT_FALSE(project_.LoadProject(path));
    EXPECT_EQ(project_.TaskCount(), 0);
    // The path is recorded even when the file cannot be read, so a ProjectPath that is set does
    // not show that loading worked.
    EXPECT_EQ(project_.ProjectPath().Bytes(), path);
    EXPECT_TRUE(project_.ProjectName().IsEmpty());
    EXPECT_FALSE(project_.Cursor().HasPages());
}

TEST_F(LoadProjectTest, EmptyFile) {
    const std::string path = dir_.File("empty.xml");
    test::WriteBytes(path, "");
    // True means that the file was read, not that it held any tasks.
    EXPECT_TRUE(project_.LoadProject(path));
    EXPECT_EQ(project_.TaskCount(), 0);
}

TEST_F(LoadProjectTest, SampleProject) {
    const std::string path = dir_.File("sample.xml");
    test::WriteBytes(path, test::SampleProjectBytes());
    ASSERT_TRUE(project_.LoadProject(path));
    EXPECT_EQ(project_.ProjectPath().Bytes(), path);
    EXPECT_EQ(project_.ProjectName().Bytes(), "\xCD\xBC\xCF\xF1\xE4\xAF\xC0\xC0\xC6\xF7");  // 图像浏览器
    // Stops on another count, as the fixed positions below go up to 20.
    ASSERT_EQ(project_.TaskCount(), 21);
    EXPECT_EQ(project_.TaskAt(0).Id().Bytes(), "2401");
    EXPECT_EQ(project_.TaskAt(0).Type(), TaskType::kDataSetting);
    EXPECT_EQ(project_.TaskAt(1).Type(), TaskType::kShowDialogBox);
    EXPECT_EQ(project_.TaskAt(20).Id().Bytes(), "2412");
    EXPECT_EQ(project_.TaskAt(20).Type(), TaskType::kExtractFiles);
    // Walks the whole tree: each task ID, sub-task type and field name in the sample must be one
    // the program knows. A name missing from those it recognises shows up here, with the task's ID
    // in the message.
    for (int i = 0; i < project_.TaskCount(); ++i) {
        const Task& task = project_.TaskAt(i);
        EXPECT_NE(TaskIndexOf(task.Id()), TaskIndex::kNone) << task.Id().Bytes();
        for (int s = 0; s < task.SubTaskCount(); ++s) {
            EXPECT_NE(task.SubTaskAt(s).Type(), SubTaskType::kInvalidType) << task.Id().Bytes();
            for (int f = 0; f < task.SubTaskAt(s).FieldCount(); ++f)
                EXPECT_NE(task.SubTaskAt(s).FieldAt(f).Code(), FieldCode::kInvalidField) << task.Id().Bytes();
        }
    }
}

// Whole tasks are compared, so the values must agree as well as the types and codes read from the
// lower-case names. Two project objects are needed because loading again would replace the first
// result.
TEST_F(LoadProjectTest, LowerCaseDocumentReadsLikeTheDesignersOne) {
    const std::string designer = dir_.File("designer.xml");
    const std::string lower = dir_.File("lower.xml");
    test::WriteBytes(designer, test::SampleProjectBytes());
    test::WriteBytes(lower, test::LowerCaseSampleProjectBytes());
    InstallProject from_lower;
    ASSERT_TRUE(project_.LoadProject(designer));
    ASSERT_TRUE(from_lower.LoadProject(lower));
    ASSERT_EQ(from_lower.TaskCount(), project_.TaskCount());
    for (int i = 0; i < project_.TaskCount(); ++i) EXPECT_EQ(from_lower.TaskAt(i), project_.TaskAt(i)) << i;
    EXPECT_EQ(from_lower.ProjectName(), project_.ProjectName());
}

// The file is read in pieces of 2048 bytes, each taken as a NUL-ended text: a NUL byte drops
// the rest of its piece and nothing else.
TEST_F(LoadProjectTest, NulByteDropsTheRestOfItsPiece) {
    std::string text = kHeader;
    text += TaskLines("1") + "\r\n";
    // The explicit length of 1 is needed: built from the literal alone, the string would be empty
    // and hold no NUL. The CR LF that ends task 1 lies before the NUL and survives, so task 2
    // still starts on a line of its own.
    text += std::string("\0", 1) + "\r\n" + TaskLines("lost") + "\r\n";
    // Two bytes are taken off to make room for the CR LF, so the piece ends at exactly 2048. The
    // subtraction is unsigned, so the text before it may be at most 2046 bytes long.
    text += std::string(2048 - text.size() - 2, 'x') + "\r\n";  // fills the first piece
    // Task 2 has to begin the second piece. If it began even one byte earlier, the start of its
    // tag would be dropped with the rest of the first piece.
    ASSERT_EQ(text.size(), 2048u);
    text += TaskLines("2") + "\r\n</InstallProject>\r\n";
    const std::string path = dir_.File("zero-byte.xml");  // not "nul.xml": a device name on Windows
    test::WriteBytes(path, text);
    ASSERT_TRUE(project_.LoadProject(path));
    EXPECT_EQ(TaskIds(project_), (std::vector<std::string>{"1", "2"}));
}

TEST_F(LoadProjectTest, ProjectNameComesFromTheFirstSettingsTask) {
    const std::string path = dir_.File("name.xml");
    // The name is taken from the GetAllVar sub-task, so the ProjectName in the earlier GetValue
    // one is passed over. Within the right sub-task the first of the two names wins.
    test::WriteBytes(path, ProjectDocument({
                               kProjectSettingsStart,
                               "<SubTask ID=\"10001\" Type=\"GetValue\">",
                               "<ProjectName>not this</ProjectName>",
                               "</SubTask>",
                               "<SubTask ID=\"10002\" Type=\"GetAllVar\">",
                               "<ProjectName>Viewer</ProjectName>",
                               "<ProjectName>nor this</ProjectName>",
                               "</SubTask>",
                               "</Task>",
                           }));
    ASSERT_TRUE(project_.LoadProject(path));
    EXPECT_EQ(project_.ProjectName().Bytes(), "Viewer");
}

}  // namespace
}  // namespace tarv
