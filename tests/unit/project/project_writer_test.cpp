/*
 * Checks how a project is turned into text and into a file. Tasks come in through AddTask,
 * ParseProject or LoadProject and go out through ProjectText, ProjectLines or SaveProject, and the
 * text is compared as raw bytes, so spelling, order and CR LF count. SaveProject writes to the
 * path set last, be it by LoadProject or by SetProjectPath. The round trips read the written text
 * into a second project and hand both to ExpectSameTree, which also looks at the page cursor.
 */
#include <gtest/gtest.h>

#include <string>

#include "project/install_project.h"
#include "project_test_support.h"
#include "support/temp_dir.h"
#include "text/code_page.h"

namespace tarv {
namespace {

using test::ProjectDocument;

// The fatal check on the counts leaves this helper before the loop, so TaskAt is not asked for a
// task that b lacks. It leaves only the helper: the calling test goes on after it.
void ExpectSameTree(const InstallProject& a, const InstallProject& b) {
    ASSERT_EQ(a.TaskCount(), b.TaskCount());
    for (int i = 0; i < a.TaskCount(); ++i) EXPECT_EQ(a.TaskAt(i), b.TaskAt(i)) << "task " << i;
    EXPECT_EQ(a.Cursor().FirstPageIndex(), b.Cursor().FirstPageIndex());
    EXPECT_EQ(a.Cursor().LastPageIndex(), b.Cursor().LastPageIndex());
    EXPECT_EQ(a.Cursor().CurrentIndex(), b.Cursor().CurrentIndex());
    EXPECT_EQ(a.Cursor().HasPages(), b.Cursor().HasPages());
}

// A field without a value still gets both tags on one line, a task or subtask without children
// still gets its closing line, and the invalid enumerators are written under their own names
// instead of being dropped.
TEST(ProjectTextTest, LayoutOfEveryKindOfLine) {
    InstallProject project;
    Task settings("2401", TaskType::kDataSetting, false);
    SubTask all_var("10001", SubTaskType::kGetAllVar);
    all_var.AddField(Field(FieldCode::kDiskSize, "671088640"));
    all_var.AddField(Field(FieldCode::kProvideForInstall, ""));
    all_var.AddField(Field(FieldCode::kInvalidField, "kept"));
    settings.AddSubTask(all_var);
    settings.AddSubTask(SubTask("10002", SubTaskType::kInvalidType));
    project.AddTask(settings);
    project.AddTask(Task("2002", TaskType::kShowDialogBox, true));
    project.AddTask(Task("", TaskType::kInvalidType, false));

    EXPECT_EQ(project.ProjectText().Bytes(),
              "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
              "<InstallProject>\r\n"
              "<Version>TarvInstall5.0</Version>\r\n"
              "<Task ID=\"2401\" Type=\"DataSetting\" IsExec=\"0\">\r\n"
              "<SubTask ID=\"10001\" Type=\"GetAllVar\">\r\n"
              "<DiskSize>671088640</DiskSize>\r\n"
              "<ProvideForInstall></ProvideForInstall>\r\n"
              "<InvalidField>kept</InvalidField>\r\n"
              "</SubTask>\r\n"
              "<SubTask ID=\"10002\" Type=\"InvalidType\">\r\n"
              "</SubTask>\r\n"
              "</Task>\r\n"
              "<Task ID=\"2002\" Type=\"ShowDialogBox\" IsExec=\"1\">\r\n"
              "</Task>\r\n"
              "<Task ID=\"\" Type=\"InvalidType\" IsExec=\"0\">\r\n"
              "</Task>\r\n"
              "</InstallProject>\r\n");
    // Three header lines, thirteen lines of tasks and the closing line make 17; the CR LF at the
    // very end adds no empty eighteenth line.
    EXPECT_EQ(project.ProjectLines().Count(), 17);
}

TEST(ProjectTextTest, EmptyProject) {
    EXPECT_EQ(InstallProject().ProjectText().Bytes(), ProjectDocument({}));
}

// Names are written as the tables spell them; the version line is always the same.
TEST(ProjectTextTest, NamesAndVersionAreNormalised) {
    InstallProject project;
    // Tags are matched without regard to case, even an opening tag against its closing tag. Names
    // not in the tables are lost in writing: Foo and File both become InvalidField, the first
    // keeping its content "bar", and the types Page and Box become InvalidType while their IDs
    // stay.
    project.ParseProject(
        "<?xml?>\r\n<InstallProject>\r\n<Version>Other 1.0</Version>\r\n"
        "<task id=\"2002\" type=\"SHOWDIALOGBOX\" isexec=\"1\">\r\n"
        "<subtask id=\"10001\" "
        "type=\"showtopframe\">\r\n<subject>|S|</SUBJECT>\r\n<Foo>bar</Foo>\r\n<File/>\r\n</subtask>\r\n"
        "</task>\r\n<Task ID=\"9\" Type=\"Page\" IsExec=\"0\">\r\n<SubTask ID=\"1\" "
        "Type=\"Box\">\r\n</SubTask>\r\n</Task>\r\n"
        "</InstallProject>\r\n");
    EXPECT_EQ(project.ProjectText().Bytes(),
              ProjectDocument({"<Task ID=\"2002\" Type=\"ShowDialogBox\" IsExec=\"1\">",
                               "<SubTask ID=\"10001\" Type=\"ShowTopFrame\">", "<Subject>|S|</Subject>",
                               "<InvalidField>bar</InvalidField>", "<InvalidField></InvalidField>",
                               "</SubTask>", "</Task>", "<Task ID=\"9\" Type=\"InvalidType\" IsExec=\"0\">",
                               "<SubTask ID=\"1\" Type=\"InvalidType\">", "</SubTask>", "</Task>"}));
}

// Saving right after loading reproduces the designer's document byte for byte, whatever the
// system's code page, and the lower-case variant comes out in the designer's spelling.
class SaveAfterLoadTest : public ::testing::TestWithParam<unsigned> {
protected:
    // gtest builds a new fixture for each test and parameter, so each run has its own TempDir
    // object.
    test::TempDir dir_;
};

TEST_P(SaveAfterLoadTest, DesignerDocumentIsReproducedByteForByte) {
    // Has to come before the load, so that loading, saving and rereading all happen under the code
    // page being tested.
    CodePageScope scope(GetParam());
    const std::string source = dir_.File("sample.xml");
    const std::string log = dir_.File("TarvInstall Viewer 2.0.xml");
    test::WriteBytes(source, test::SampleProjectBytes());
    InstallProject project;
    ASSERT_TRUE(project.LoadProject(source));
    // LoadProject leaves the project pointing at the source; without this call SaveProject would
    // overwrite that file.
    project.SetProjectPath(log);
    ASSERT_TRUE(project.SaveProject());
    EXPECT_EQ(project.ProjectPath().Bytes(), log);
    EXPECT_TRUE(test::ReadBytes(log) == test::SampleProjectBytes()) << test::ReadBytes(log);
    EXPECT_EQ(project.ProjectText().Bytes(), test::SampleProjectBytes());
    EXPECT_EQ(test::ReadBytes(source), test::SampleProjectBytes()) << "the source is left alone";

    InstallProject reread;
    ASSERT_TRUE(reread.LoadProject(log));
    ExpectSameTree(reread, project);
    // ExpectSameTree does not cover the name, so it is compared here.
    EXPECT_EQ(reread.ProjectName(), project.ProjectName());
}

// The expected bytes are those of the mixed-case sample, not of the input. The two may therefore
// differ only in names that the tables respell; a value in another case would be carried through
// and fail the comparison.
TEST_P(SaveAfterLoadTest, LowerCaseDocumentIsSavedInTheTablesSpelling) {
    CodePageScope scope(GetParam());
    const std::string path = dir_.File("lower.xml");
    test::WriteBytes(path, test::LowerCaseSampleProjectBytes());
    InstallProject project;
    ASSERT_TRUE(project.LoadProject(path));
    // Without SetProjectPath the document goes back where it came from, replacing it.
    ASSERT_TRUE(project.SaveProject());
    EXPECT_TRUE(test::ReadBytes(path) == test::SampleProjectBytes());
}

// One double-byte and one single-byte code page; with two tests in the fixture this gives four
// runs.
INSTANTIATE_TEST_SUITE_P(CodePages, SaveAfterLoadTest, ::testing::Values(936u, 1252u));

TEST(SaveProjectTest, ReplacesALongerFile) {
    test::TempDir dir;
    const std::string path = dir.File("log.xml");
    // Far longer than an empty project, so a save that did not cut the old content off would leave
    // a tail of "x".
    test::WriteBytes(path, std::string(10000, 'x'));
    InstallProject project;
    project.SetProjectPath(path);
    ASSERT_TRUE(project.SaveProject());
    EXPECT_EQ(test::ReadBytes(path), ProjectDocument({}));
}

// A failed save returns false and leaves nothing behind, neither the file nor its missing folder.
TEST(SaveProjectTest, FileThatCannotBeCreatedIsPassedOver) {
    test::TempDir dir;
    const std::string path = dir.File("no such folder/log.xml");  // "/" serves on Windows too
    InstallProject project;
    project.AddTask(Task("2401", TaskType::kDataSetting, false));
    project.SetProjectPath(path);
    EXPECT_FALSE(project.SaveProject());
    EXPECT_FALSE(test::FileExists(path));
    EXPECT_FALSE(test::FileExists(dir.File("no such folder")));
}

// Whatever the reader made of a document, writing it and reading it back gives the same tree.
TEST(SaveProjectTest, ReadingTheSavedTextGivesTheSameTree) {
    InstallProject odd;
    odd.ParseProject(ProjectDocument({
        "<Task ID=\"a b\" Type=\"DataSetting\" IsExec=\"1\"> ",  // not executed: the blank
        "<SubTask ID=\"\" Type=\"GetValue\">",
        "",
        " <File>x</File>",
        "<File>a>b<c</File>",
        "</SubTask>",
        "<SubTask ID=\"2\">",
        "<File>skipped</File>",
        "</SubTask>",
        "</Task>",
        "<Task ID=\"2002\" Type=\"ShowDialogBox\" IsExec=\"1\">",
        "</Task>",
        "<Task ID=\"2003\">",
        "</Task>",
    }));
    // Makes sure the reader kept the tasks, since two empty trees would also compare as equal
    // below.
    ASSERT_EQ(odd.TaskCount(), 3);
    InstallProject reread;
    reread.ParseProject(odd.ProjectText());
    ExpectSameTree(reread, odd);
    // Writing a second time must change nothing, so repeated loading and saving cannot drift.
    EXPECT_EQ(reread.ProjectText(), odd.ProjectText());
}

}  // namespace
}  // namespace tarv
