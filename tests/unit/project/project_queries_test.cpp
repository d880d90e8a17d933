/*
 * Checks what an InstallProject answers once its tasks are loaded: field lookups by task ID,
 * sub-task type and field code, access by index, and the walk back and forth over executed tasks.
 * The projects come by two routes, parsed from document text or built with AddTask from a pattern
 * string, and one test checks that both leave the cursor in the same state. Lookups work on a
 * const project, while NextPageTask and PreviousPageTask move a cursor kept inside it, so the
 * order of calls matters in the walks.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "project/install_project.h"
#include "project_test_support.h"
#include "text/bound_string_list.h"

namespace tarv {
namespace {

using test::ProjectDocument;

// Copies the entries into plain strings so that a whole list, its order and its empty entries can
// be compared in one expectation.
std::vector<std::string> Texts(const BoundStringList& list) {
    std::vector<std::string> texts;
    for (const BoundString& s : list) texts.push_back(s.Bytes());
    return texts;
}

class SampleProjectTest : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object, so pages walked in one test do not shift the
    // cursor another test starts from.
    void SetUp() override { project_.ParseProject(test::SampleProjectBytes()); }
    InstallProject project_;
};

TEST_F(SampleProjectTest, SingleValues) {
    EXPECT_EQ(project_.GetFieldValue("2401", SubTaskType::kGetAllVar, FieldCode::kDiskSize).Bytes(),
              "671088640");
    EXPECT_EQ(project_.GetFieldValue("2401", SubTaskType::kGetAllVar, FieldCode::kProductVersion).Bytes(),
              "2.0");
    EXPECT_EQ(project_.GetFieldValue("2401", SubTaskType::kGetAllVar, FieldCode::kFileQty).Bytes(), "7");
    EXPECT_EQ(project_.GetFieldValue("2003", SubTaskType::kShowSoftDoc, FieldCode::kFile).Bytes(),
              "[TempFileDir]\\~TarvInstall-SoftDoc.HTM");
    // The first of a repeated field.
    EXPECT_EQ(project_.GetFieldValue("2007", SubTaskType::kGetValue, FieldCode::kDescription).Bytes(),
              "|SelectPathDesc1|");
    // Missing: no such sub-task type, no such field, no such task, a present but empty field.
    EXPECT_TRUE(project_.GetFieldValue("2401", SubTaskType::kGetValue, FieldCode::kDiskSize).IsEmpty());
    EXPECT_TRUE(project_.GetFieldValue("2401", SubTaskType::kGetAllVar, FieldCode::kPosX).IsEmpty());
    EXPECT_TRUE(project_.GetFieldValue("2413", SubTaskType::kGetAllVar, FieldCode::kDiskSize).IsEmpty());
    // This field exists without text, yet the answer looks the same as for a missing one.
    // GetFieldValues can tell them apart, as it lists empty values too.
    EXPECT_TRUE(
        project_.GetFieldValue("2401", SubTaskType::kGetAllVar, FieldCode::kProvideForInstall).IsEmpty());
}

TEST_F(SampleProjectTest, ListsInDocumentOrder) {
    // One list serves all three calls, which works because each call empties it before filling it.
    BoundStringList list;
    project_.GetFieldValues("2412", SubTaskType::kFileList, FieldCode::kFile, list);
    // Stops here on another count, since At(0) and At(6) below rely on seven entries.
    ASSERT_EQ(list.Count(), 7);
    EXPECT_EQ(list.At(0).Bytes(),
              "[TempFileDir]\\~TarvInstall-Language.ini,425984,4000,K,2001-11-11 19:11:12");
    EXPECT_EQ(list.At(6).Bytes(), "[Fonts Directory]\\TarvSans.ttf,1036941,65536,N,2001-08-01 12:00:00");
    project_.GetFieldValues("2412", SubTaskType::kFolderList, FieldCode::kFolder, list);
    EXPECT_EQ(Texts(list),
              (std::vector<std::string>{"[InstallDir]", "[InstallDir]\\\xB0\xEF\xD6\xFA",  // 帮助
                                        "[InstallDir]\\Plugins"}));
    project_.GetFieldValues("2402", SubTaskType::kGetAllVar, FieldCode::kPathDesc, list);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"[InstallDir]", "[HelpDir]"}));
}

TEST_F(SampleProjectTest, FindTaskComparesWholeIdsByteForByte) {
    ASSERT_NE(project_.FindTask("2412"), nullptr);
    // Comparing addresses shows that the result points at the project's own task, not at a copy.
    EXPECT_EQ(project_.FindTask("2412"), &project_.TaskAt(20));
    // A blank before or after, a shortened ID and an empty one all miss: nothing is trimmed and a
    // matching prefix is not enough.
    for (const char* id : {" 2401", "2401 ", "240", "", "\xBD\xE2\xBF\xAA\xCE\xC4\xBC\xFE"})
        EXPECT_EQ(project_.FindTask(id), nullptr) << id;
}

TEST_F(SampleProjectTest, IndexesOutsideTheTreeThrow) {
    EXPECT_THROW(project_.TaskAt(-1), std::out_of_range);
    EXPECT_THROW(project_.TaskAt(project_.TaskCount()), std::out_of_range);
    const Task& settings = project_.TaskAt(0);
    EXPECT_THROW(settings.SubTaskAt(1), std::out_of_range);
    // The settings sub-task holds 13 fields, so 12 is the last valid index and 13 the first one
    // out of range.
    EXPECT_THROW(settings.SubTaskAt(0).FieldAt(13), std::out_of_range);
    EXPECT_NO_THROW(settings.SubTaskAt(0).FieldAt(12));
    // A project without tasks has nothing at the cursor's position, so the call throws instead of
    // returning a reference to no task.
    EXPECT_THROW(InstallProject().CurrentPageTask(), std::out_of_range);
}

// The designer's pages: 2002 to 2010 at positions 1 to 9, of which 2004 and 2009 are not shown.
TEST_F(SampleProjectTest, PageWalk) {
    // The current page goes in first, since NextPageTask moves before it answers and would leave
    // out 2002.
    std::vector<std::string> forward{project_.CurrentPageTask().Id().Bytes()};
    while (const Task* task = project_.NextPageTask()) forward.push_back(task->Id().Bytes());
    EXPECT_EQ(forward, (std::vector<std::string>{"2002", "2003", "2005", "2006", "2007", "2008", "2010"}));
    // The failed NextPageTask that ended the loop left the cursor on 2010, so the way back starts
    // there without a reset.
    std::vector<std::string> back{project_.CurrentPageTask().Id().Bytes()};
    while (const Task* task = project_.PreviousPageTask()) back.push_back(task->Id().Bytes());
    EXPECT_EQ(back, (std::vector<std::string>{"2010", "2008", "2007", "2006", "2005", "2003", "2002"}));
}

// A project parsed from the given task lines.
InstallProject ProjectOf(std::initializer_list<std::string> lines) {
    InstallProject project;
    project.ParseProject(ProjectDocument(lines));
    return project;
}

// Both lookups pass over 10001, which has the type but no File, and 10002, which has a File but
// another type. In 10003 the single lookup stops at "a", while the list lookup goes on through
// 10004. The second task with ID 2405 is not reached, as the task search ends at the first match.
TEST(GetFieldValueTest, SearchesEverySubTaskOfTheType) {
    const InstallProject project = ProjectOf({
        "<Task ID=\"2405\" Type=\"DataSetting\" IsExec=\"0\">",
        "<SubTask ID=\"10001\" Type=\"GetValue\">",
        "<Description>d</Description>",
        "</SubTask>",
        "<SubTask ID=\"10002\" Type=\"FileList\">",
        "<File>other type</File>",
        "</SubTask>",
        "<SubTask ID=\"10003\" Type=\"GetValue\">",
        "<File>a</File>",
        "<File></File>",
        "<File>b</File>",
        "</SubTask>",
        "<SubTask ID=\"10004\" Type=\"GetValue\">",
        "<File>c</File>",
        "</SubTask>",
        "</Task>",
        "<Task ID=\"2405\" Type=\"DataSetting\" IsExec=\"0\">",
        "<SubTask ID=\"10001\" Type=\"GetValue\">",
        "<File>second task</File>",
        "</SubTask>",
        "</Task>",
    });
    EXPECT_EQ(project.GetFieldValue("2405", SubTaskType::kGetValue, FieldCode::kFile).Bytes(), "a");
    BoundStringList list;
    project.GetFieldValues("2405", SubTaskType::kGetValue, FieldCode::kFile, list);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "", "b", "c"}));
    EXPECT_EQ(project.FindTask("2405"), &project.TaskAt(0));
}

// Covers two ways to find nothing: a task without sub-tasks, then an ID that no task has. In both
// the old entry must go, or a caller reusing the list would take it for a result.
TEST(GetFieldValuesTest, ListIsEmptiedFirst) {
    const InstallProject project =
        ProjectOf({"<Task ID=\"2407\" Type=\"DataSetting\" IsExec=\"0\">", "</Task>"});
    BoundStringList list;
    list.Add("stale");
    project.GetFieldValues("2407", SubTaskType::kGetValue, FieldCode::kFile, list);
    EXPECT_EQ(list.Count(), 0);
    list.Add("stale");
    project.GetFieldValues("9999", SubTaskType::kGetValue, FieldCode::kFile, list);
    EXPECT_EQ(list.Count(), 0);
}

// Page walks over projects of tasks "0", "1", ...; `pattern` marks executed tasks with "x".
InstallProject PagedProject(const std::string& pattern) {
    InstallProject project;
    // The ID equals the position, which lets the walk test turn a returned task back into an
    // index. No call follows the loop, so the cursor must be ready after AddTask alone.
    for (std::size_t i = 0; i < pattern.size(); ++i)
        project.AddTask(Task(std::to_string(i), TaskType::kShowDialogBox, pattern[i] == 'x'));
    return project;
}

struct Move {
    char direction;  // 'N' next, 'P' previous
    int expected;    // position of the task returned, -1 for none
};

// start is where the cursor stands before the first move: the first executed position, or 0 when
// the pattern has none.
struct WalkCase {
    const char* pattern;
    int start;
    std::vector<Move> moves;
};

class PageWalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(PageWalkTest, VisitsExecutedTasksOnly) {
    const WalkCase& c = GetParam();
    InstallProject project = PagedProject(c.pattern);
    EXPECT_EQ(project.Cursor().CurrentIndex(), c.start);
    EXPECT_EQ(project.CurrentPageTask().Id().Bytes(), std::to_string(c.start));
    int current = c.start;
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
        const Move& move = c.moves[i];
        const Task* task = move.direction == 'N' ? project.NextPageTask() : project.PreviousPageTask();
        const int got = task ? std::stoi(task->Id().Bytes()) : -1;
        EXPECT_EQ(got, move.expected) << c.pattern << " move " << i << " " << move.direction;
        // A move that finds no page returns null and leaves the cursor where it was, so the
        // expected position changes on success only. In the first pattern two moves fail at 9, and
        // the next step back gives 5.
        if (move.expected >= 0) current = move.expected;
        EXPECT_EQ(project.Cursor().CurrentIndex(), current) << c.pattern << " move " << i;
        if (task) {
            EXPECT_TRUE(task->IsExecuted());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, PageWalkTest,
    ::testing::Values(
        // Executed at 2, 5 and 9 of twelve; 7 (not executed, inside the range) is never current.
        WalkCase{
            "..x..x.o.x..",
            2,
            {{'N', 5}, {'N', 9}, {'N', -1}, {'N', -1}, {'P', 5}, {'P', 2}, {'P', -1}, {'P', -1}, {'N', 5}}},
        WalkCase{"..x..x...x..", 2, {{'P', -1}, {'N', 5}, {'P', 2}, {'N', 5}, {'N', 9}, {'P', 5}, {'N', 9}}},
        WalkCase{"x...........", 0, {{'N', -1}, {'P', -1}, {'N', -1}}},
        WalkCase{"x..x", 0, {{'N', 3}, {'N', -1}, {'P', 0}, {'P', -1}}},
        WalkCase{"...x", 3, {{'N', -1}, {'P', -1}}},
        WalkCase{"xxx", 0, {{'N', 1}, {'N', 2}, {'N', -1}, {'P', 1}, {'P', 0}, {'P', -1}}},
        // No pages: the cursor stays at 0 and never moves.
        WalkCase{"....", 0, {{'N', -1}, {'P', -1}}}));

// With pages the cursor starts on the first one, here 2 in a range from 2 to 9.
TEST(PageCursorTest, StateAfterLoading) {
    const InstallProject paged = PagedProject("..x..x...x..");
    EXPECT_TRUE(paged.Cursor().HasPages());
    EXPECT_EQ(paged.Cursor().FirstPageIndex(), 2);
    EXPECT_EQ(paged.Cursor().LastPageIndex(), 9);
    EXPECT_EQ(paged.Cursor().CurrentIndex(), 2);
    EXPECT_TRUE(paged.Cursor().AtFirstPage());
    EXPECT_FALSE(paged.Cursor().AtLastPage());

    const InstallProject none = PagedProject("...");
    EXPECT_FALSE(none.Cursor().HasPages());
    EXPECT_EQ(none.Cursor().FirstPageIndex(), 0);
    EXPECT_EQ(none.Cursor().LastPageIndex(), 0);
    EXPECT_EQ(none.Cursor().CurrentIndex(), 0);
    // Current, first and last index are all 0 here, yet neither flag is set: equal indexes are not
    // enough without a page.
    EXPECT_FALSE(none.Cursor().AtFirstPage());
    EXPECT_FALSE(none.Cursor().AtLastPage());
}

// The cursor goes 0, 2, 4, 2, 0, and both flags are clear on the middle page.
TEST(PageCursorTest, FlagsFollowTheWalk) {
    InstallProject project = PagedProject("x.x.x");
    ASSERT_NE(project.NextPageTask(), nullptr);
    EXPECT_FALSE(project.Cursor().AtFirstPage());
    EXPECT_FALSE(project.Cursor().AtLastPage());
    ASSERT_NE(project.NextPageTask(), nullptr);
    EXPECT_TRUE(project.Cursor().AtLastPage());
    ASSERT_NE(project.PreviousPageTask(), nullptr);
    EXPECT_FALSE(project.Cursor().AtLastPage());
    ASSERT_NE(project.PreviousPageTask(), nullptr);
    EXPECT_TRUE(project.Cursor().AtFirstPage());
}

// The document spells out the pattern ".x.x", so the first page is 1, the last is 3 and the cursor
// starts at 1. Task 0 is a DataSetting here and a ShowDialogBox in the built project, which makes
// no difference as neither is executed.
TEST(PageCursorTest, ParsedProjectCursorMatchesBuiltOne) {
    const InstallProject parsed = ProjectOf({
        "<Task ID=\"0\" Type=\"DataSetting\" IsExec=\"0\">",
        "</Task>",
        "<Task ID=\"1\" Type=\"ShowDialogBox\" IsExec=\"1\">",
        "</Task>",
        "<Task ID=\"2\" Type=\"ShowDialogBox\" IsExec=\"0\">",
        "</Task>",
        "<Task ID=\"3\" Type=\"ShowDialogBox\" IsExec=\"1\">",
        "</Task>",
    });
    const InstallProject built = PagedProject(".x.x");
    EXPECT_EQ(parsed.Cursor().FirstPageIndex(), built.Cursor().FirstPageIndex());
    EXPECT_EQ(parsed.Cursor().LastPageIndex(), built.Cursor().LastPageIndex());
    EXPECT_EQ(parsed.Cursor().CurrentIndex(), 1);
    EXPECT_TRUE(parsed.Cursor().AtFirstPage());
}

}  // namespace
}  // namespace tarv
