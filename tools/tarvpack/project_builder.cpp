#include "project_builder.h"

#include <algorithm>
#include <utility>

#include "project/folder_variable_names.h"
#include "project/project_ids.h"
#include "text/decimal.h"

namespace tarvpack {
namespace {

using tarv::BoundString;
using tarv::Field;
using tarv::FieldCode;
using tarv::InstallProject;
using tarv::SubTask;
using tarv::SubTaskType;
using tarv::Task;
using tarv::TaskIdOfIndex;
using tarv::TaskIndex;
using tarv::TaskType;
using Fields = std::vector<std::pair<FieldCode, std::string>>;

const char* Flag(bool on) { return on ? "1" : "0"; }

// RegOperType of a registry script's record: written by the script at install time, so the
// setup's registry step, which knows only 0 (write) and 1 (delete), passes over it; the
// uninstaller reads it.
constexpr int kRecordedOperation = 2;

// A task whose sub-tasks are numbered 10001, 10002, ... in the order they are added.
class TaskMaker {
public:
    TaskMaker(TaskIndex index, TaskType type, bool executed) : task_(TaskIdOfIndex(index), type, executed) {}

    // Fields keep the order given, and a code may repeat: a file list is one sub-task with many
    // kFile fields. An empty list still adds a sub-task and uses up a number, so the numbers of
    // those after it do not depend on whether it has content.
    TaskMaker& Sub(SubTaskType type, const Fields& fields) {
        SubTask sub(BoundString(std::to_string(next_++)), type);
        for (const auto& f : fields) sub.AddField(Field(f.first, BoundString(f.second)));
        task_.AddSubTask(std::move(sub));
        return *this;
    }
    // The page tasks below call this first, so the banner has number 10001 and the page's own
    // controls start at 10002.
    TaskMaker& Banner(const char* subject, const char* description) {
        return Sub(SubTaskType::kShowTopFrame,
                   {{FieldCode::kSubject, subject}, {FieldCode::kDescription, description}});
    }
    // Moves the task out, so it must be the last call on a maker. In the chained form the maker is
    // a temporary that lives only to the end of the expression, which is why the result is
    // returned by value.
    Task Take() { return std::move(task_); }

private:
    Task task_;
    int next_ = 10001;
};

// One builder for authored operations, the user information boxes and script records, so all three
// have the same eight fields in the same order. The numbers and flags become decimal text here.
Fields RegistryFields(const std::string& root, const std::string& key, const std::string& name,
                      const std::string& value, int type, int action, bool keyOnly, bool deleteOnUninstall) {
    return {{FieldCode::kRegRootKey, root},
            {FieldCode::kRegSubKey, key},
            {FieldCode::kRegVarName, name},
            {FieldCode::kRegVarValue, value},
            {FieldCode::kRegDataType, std::to_string(type)},
            {FieldCode::kRegOperType, std::to_string(action)},
            {FieldCode::kIsOnlyToKey, Flag(keyOnly)},
            {FieldCode::kIsToDelete, Flag(deleteOnUninstall)}};
}

// The fixed operation 2 is also the mark by which WithRegistryRecords finds these sub-tasks again
// in a loaded project. Records have data type 0 and are flagged for deletion at uninstall.
Fields RecordFields(const RegistryRecord& r) {
    return RegistryFields(r.root, r.subKey, r.name, r.value, 0, kRecordedOperation, r.keyOnly, true);
}

// One field per value, all with the same code, in list order. An empty list gives a sub-task
// without fields.
Fields ValueList(FieldCode code, const std::vector<ListValue>& values) {
    Fields fields;
    for (const ListValue& v : values) fields.emplace_back(code, v.text);
    return fields;
}

Task ExtractFilesTask(const PackPlan& plan, const std::vector<StreamRecord>& records,
                      const SolidRecords* solid) {
    Fields folders, files;
    for (const std::string& f : plan.folders) folders.emplace_back(FieldCode::kFolder, f);
    if (solid == nullptr) {
        for (std::size_t i = 0; i < plan.items.size(); ++i)
            files.emplace_back(FieldCode::kFile, FileListLine(plan.items[i], records[i]));
        return TaskMaker(TaskIndex::kExtractFiles, TaskType::kExtractFiles, false)
            .Sub(SubTaskType::kFolderList, folders)
            .Sub(SubTaskType::kFileList, files)
            .Take();
    }
    // No FileList: a setup program that does not know solid setups finds no file list and stops
    // before it writes anything.
    Fields streams;
    for (std::size_t i = 0; i < plan.items.size(); ++i)
        files.emplace_back(FieldCode::kFile, SolidFileListLine(plan.items[i], solid->positions[i]));
    for (const tarv::SolidStream& stream : solid->streams)
        streams.emplace_back(FieldCode::kStream, tarv::StreamLine(stream));
    return TaskMaker(TaskIndex::kExtractFiles, TaskType::kExtractFiles, false)
        .Sub(SubTaskType::kFolderList, folders)
        .Sub(SubTaskType::kSolidFileList, files)
        .Sub(SubTaskType::kStreamList, streams)
        .Take();
}

// A temp file's destination when the description gives its source; empty otherwise.
std::string TempIfGiven(const SourceRef& ref, const std::string& destination) {
    return ref.Given() ? destination : std::string();
}

// Task 2401: the product's settings.
void AddSettingsTask(const Description& d, const SetFigures& figures, InstallProject& project) {
    const auto temp = TempIfGiven;
    Fields settings = {{FieldCode::kProjectName, d.name},
                       {FieldCode::kInstallPath, d.installPath},
                       {FieldCode::kCompanyDesc, d.company},
                       {FieldCode::kProductVersion, d.version},
                       {FieldCode::kDiskSize, std::to_string(figures.diskSize)},
                       {FieldCode::kAdPicture, temp(d.splash, SplashDestination())},
                       {FieldCode::kTopFramePicture, temp(d.banner, BannerDestination())},
                       {FieldCode::kOutPutPath, ""},
                       {FieldCode::kProvideForInstall, temp(d.preInstall, PreInstallDestination())},
                       {FieldCode::kAppFileIcon, d.icon},
                       {FieldCode::kLanguage, d.languages},
                       {FieldCode::kSoftwareSize, std::to_string(figures.softwareSize)},
                       {FieldCode::kFileQty, std::to_string(figures.fileQty)}};
    // Only when given: a project without them stays as it always was.
    if (!d.aboutUrl.empty()) settings.emplace_back(FieldCode::kUrlInfoAbout, d.aboutUrl);
    if (!d.helpUrl.empty()) settings.emplace_back(FieldCode::kHelpLink, d.helpUrl);
    project.AddTask(
        TaskMaker(TaskIndex::kProjectSettings, TaskType::kDataSetting, false)
            .Sub(SubTaskType::kGetAllVar, settings)
            .Take());
}

// Tasks 2002 to 2010: the wizard's pages, each shown or not as the description says.
void AddPageTasks(const Description& d, InstallProject& project) {
    const auto temp = TempIfGiven;
    project.AddTask(
        TaskMaker(TaskIndex::kWelcomePage, TaskType::kShowDialogBox, d.pageWelcome)
            .Banner("|WelcomeWndDesc1|", "|WelcomeWndDesc1||ProjectName||WelcomeWndDesc2|")
            .Sub(SubTaskType::kShowBitmap, {{FieldCode::kPosX, "0"},
                                            {FieldCode::kPosY, "0"},
                                            {FieldCode::kFile, temp(d.welcome, WelcomeDestination())}})
            .Sub(SubTaskType::kGetValue, {{FieldCode::kDescription, "|WelcomeWndDesc3|"},
                                          {FieldCode::kDescription, "|WelcomeWndDesc4|"}})
            .Take());
    project.AddTask(TaskMaker(TaskIndex::kLicencePage, TaskType::kShowDialogBox, d.pageLicence)
                        .Banner("|ReadSoftDocSubject|", "|ReadSoftDocDesc|")
                        .Sub(SubTaskType::kShowSoftDoc,
                             {{FieldCode::kFileType, d.licenceIsMht ? "M" : "H"},
                              {FieldCode::kFile, temp(d.licence, LicenceDestination(d.licenceIsMht))}})
                        .Take());
    project.AddTask(TaskMaker(TaskIndex::kReadmePage, TaskType::kShowDialogBox, d.pageReadme)
                        .Banner("|ShowReadmeSubject|", "|ShowReadmeDesc|")
                        .Sub(SubTaskType::kShowReadme,
                             {{FieldCode::kFileType, d.readmeIsMht ? "M" : "H"},
                              {FieldCode::kFile, temp(d.readme, ReadmeDestination(d.readmeIsMht))}})
                        .Take());
    Fields user = {{FieldCode::kDescription, "|RegisterInfoUserDesc|"}, {FieldCode::kChecked, "1"}};
    Fields company = {{FieldCode::kDescription, "|RegisterInfoCompanyDesc|"}, {FieldCode::kChecked, "1"}};
    for (const auto& f : RegistryFields(d.userRoot, d.userKey, d.userValue, d.defaultUser, 0, 0, false, true))
        user.push_back(f);
    for (const auto& f :
         RegistryFields(d.userRoot, d.userKey, d.companyValue, d.defaultCompany, 0, 0, false, true))
        company.push_back(f);
    project.AddTask(TaskMaker(TaskIndex::kUserInfoPage, TaskType::kShowDialogBox, d.pageUserInfo)
                        .Banner("|RegisterInfoSubject|", "|RegisterInfoDesc|")
                        .Sub(SubTaskType::kEditBox, user)
                        .Sub(SubTaskType::kEditBox, company)
                        .Take());
    project.AddTask(
        TaskMaker(TaskIndex::kProgramFolderPage, TaskType::kShowDialogBox, d.pageProgramFolder)
            .Banner("|ProgramFolderSubject|", "|ProgramFolderDesc|")
            .Sub(SubTaskType::kGetValue, {{FieldCode::kDescription, "|ProgramFolderDesc2|"},
                                          {FieldCode::kDescription, "|ProgramFolderDesc3|"}})
            .Take());
    project.AddTask(TaskMaker(TaskIndex::kInstallPathPage, TaskType::kShowDialogBox, d.pageInstallPath)
                        .Banner("|ChangePathSubject|", "|ChangePathDesc|")
                        .Take());
    project.AddTask(TaskMaker(TaskIndex::kProgressPage, TaskType::kShowDialogBox, true)
                        .Banner("|InstallProcessSubject|", "|InstallProcessDesc|")
                        .Take());
    project.AddTask(
        TaskMaker(TaskIndex::kFinishPage1, TaskType::kShowDialogBox, d.finish == FinishPage::kRestart)
            .Banner("|ShowFinishSubject|", "|ShowFinishDesc|")
            .Sub(SubTaskType::kOptions, {{FieldCode::kIsShow, "1"}})
            .Take());
    TaskMaker finish(TaskIndex::kFinishPage2, TaskType::kShowDialogBox, d.finish == FinishPage::kRun);
    finish.Banner("|ShowFinishSubject|", "|ShowFinishDesc|");
    for (const RunSpec& r : d.runs)
        finish.Sub(SubTaskType::kRunApp, {{FieldCode::kDescription, r.description},
                                          {FieldCode::kFile, r.file},
                                          {FieldCode::kFolder, r.folder},
                                          {FieldCode::kAppParameter, r.arguments}});
    project.AddTask(finish.Take());
}

// Tasks 2402 to 2411: the install folder, shortcuts, components, registry, fonts, stored
// extensions, junk files and the uninstall options.
void AddDataTasks(const Description& d, const PackPlan& plan, InstallProject& project) {
    project.AddTask(
        TaskMaker(TaskIndex::kFolderBindings, TaskType::kDataSetting, false)
            .Sub(SubTaskType::kGetAllVar,
                 {{FieldCode::kPathDesc, tarv::FolderVariableText(tarv::FolderVariable::kInstallDir)},
                  {FieldCode::kPathValue, d.installPath}})
            .Take());
    project.AddTask(TaskMaker(TaskIndex::kAddOnComponents, TaskType::kDataSetting, false)
                        .Sub(SubTaskType::kGetValue, {{FieldCode::kComList, ""}})
                        .Take());
    TaskMaker shortcuts(TaskIndex::kShortcuts, TaskType::kDataSetting, false);
    shortcuts.Sub(SubTaskType::kGetValue, {{FieldCode::kDescription, d.programGroup}});
    for (const ShortcutSpec& s : d.shortcuts)
        shortcuts.Sub(SubTaskType::kCreateShortcutMenu, {{FieldCode::kDescription, s.name},
                                                         {FieldCode::kFile, s.file},
                                                         {FieldCode::kFolder, s.folder},
                                                         {FieldCode::kParameter, s.arguments},
                                                         {FieldCode::kIconFile, s.icon},
                                                         {FieldCode::kIsToFileLinkGroup, Flag(s.group)},
                                                         {FieldCode::kIsToDesktop, Flag(s.desktop)},
                                                         {FieldCode::kIsToStartup, Flag(s.startup)}});
    project.AddTask(shortcuts.Take());
    project.AddTask(TaskMaker(TaskIndex::kComponentRegistration, TaskType::kDataSetting, false)
                        .Sub(SubTaskType::kGetValue, ValueList(FieldCode::kFile, d.components))
                        .Take());
    TaskMaker registry(TaskIndex::kRegistryOperations, TaskType::kDataSetting, false);
    for (const RegistrySpec& r : d.registry)
        registry.Sub(SubTaskType::kRegistry, RegistryFields(r.root, r.key, r.name, r.value, r.type, r.action,
                                                            r.keyOnly, r.deleteOnUninstall));
    // At the end: the setup keeps the root of one operation for the next that names none, and a
    // record must not change it for an authored operation.
    for (const RegistryRecord& r : plan.registryRecords)
        registry.Sub(SubTaskType::kRegistry, RecordFields(r));
    project.AddTask(registry.Take());
    project.AddTask(TaskMaker(TaskIndex::kFonts, TaskType::kDataSetting, false)
                        .Sub(SubTaskType::kGetValue, ValueList(FieldCode::kFile, d.fonts))
                        .Take());
    Fields exclusions;
    for (const std::string& ext : d.storeExtensions) exclusions.emplace_back(FieldCode::kFile, "*." + ext);
    project.AddTask(
        TaskMaker(TaskIndex::kCompressionExclusions, TaskType::kDataSetting, false)
            .Sub(SubTaskType::kGetValue, exclusions)
            .Take());
    project.AddTask(TaskMaker(TaskIndex::kJunkFiles, TaskType::kDataSetting, false)
                        .Sub(SubTaskType::kGetValue, ValueList(FieldCode::kFile, d.junkFiles))
                        .Take());
    project.AddTask(
        TaskMaker(TaskIndex::kUninstallOptions, TaskType::kDataSetting, false)
            .Sub(SubTaskType::kGetValue, {{FieldCode::kCreateUnInstall1, Flag(d.uninstallListEntry)},
                                          {FieldCode::kCreateUnInstall2, Flag(d.uninstallShortcut)},
                                          {FieldCode::kUnInstallEx, d.uninstallExtra}})
            .Take());
    project.AddTask(TaskMaker(TaskIndex::kIconList, TaskType::kDataSetting, false)
                        .Sub(SubTaskType::kGetValue, {{FieldCode::kIconFile, ""}})
                        .Take());
}

void DescriptionTasks(const Description& d, const PackPlan& plan, const SetFigures& figures,
                      InstallProject& project) {
    AddSettingsTask(d, figures, project);
    AddPageTasks(d, project);
    AddDataTasks(d, plan, project);
}

// The settings task with the three figures set: the first such field of the first GetAllVar
// sub-task is replaced, a missing one added at its end.
Task WithFigures(const Task& settings, const SetFigures& figures) {
    // The task is built anew, and its sub-tasks and fields are copied in order, so whatever else
    // the author put into the settings survives unchanged.
    Task task(settings.Id(), settings.Type(), settings.IsExecuted());
    bool done = false;
    for (int i = 0; i < settings.SubTaskCount(); ++i) {
        const SubTask& old = settings.SubTaskAt(i);
        SubTask sub(old.Id(), old.Type());
        // After the first GetAllVar sub-task has been handled, a later one is copied like any
        // other type.
        if (done || old.Type() != SubTaskType::kGetAllVar) {
            for (int f = 0; f < old.FieldCount(); ++f) sub.AddField(old.FieldAt(f));
            task.AddSubTask(std::move(sub));
            continue;
        }
        std::pair<FieldCode, std::string> values[] = {
            {FieldCode::kDiskSize, std::to_string(figures.diskSize)},
            {FieldCode::kSoftwareSize, std::to_string(figures.softwareSize)},
            {FieldCode::kFileQty, std::to_string(figures.fileQty)}};
        // Tracks which figures have been placed. With two DiskSize fields in the sub-task, the
        // first takes the new value and sets its flag, and the second keeps its old text.
        bool set[3] = {false, false, false};
        for (int f = 0; f < old.FieldCount(); ++f) {
            Field field = old.FieldAt(f);
            for (int v = 0; v < 3; ++v) {
                if (!set[v] && field.Code() == values[v].first) {
                    field = Field(values[v].first, BoundString(values[v].second));
                    set[v] = true;
                }
            }
            sub.AddField(field);
        }
        // Figures that the author left out are appended in the order of the values table:
        // DiskSize, SoftwareSize, FileQty.
        for (int v = 0; v < 3; ++v)
            if (!set[v]) sub.AddField(Field(values[v].first, BoundString(values[v].second)));
        task.AddSubTask(std::move(sub));
        done = true;
    }
    return task;
}

// A registry sub-task's operation as the setup reads it: the last RegOperType field, as a number.
int OperationOf(const SubTask& sub) {
    // A sub-task without the field counts as operation 0, a write. Later fields override earlier
    // ones: "0" followed by "2" reads as 2.
    int operation = 0;
    for (int f = 0; f < sub.FieldCount(); ++f)
        if (sub.FieldAt(f).Code() == FieldCode::kRegOperType)
            operation = tarv::ReadDecimal(sub.FieldAt(f).Value());
    return operation;
}

// The registry task of an author's project with the records of this build's registry scripts at
// its end. Records that the project already holds (from an earlier build whose project was taken
// up again) are dropped first, so that they are neither doubled nor stale. The new IDs continue
// after the highest remaining one (10001 for a task without numbered sub-tasks).
Task WithRegistryRecords(const Task& authored, const std::vector<RegistryRecord>& records) {
    Task task(authored.Id(), authored.Type(), authored.IsExecuted());
    // One below the first number, so a task without numbered sub-tasks gets 10001 as its first new
    // ID. If 10001 and 10007 remain, the next is 10008; gaps are not filled.
    long long highest = 10000;
    for (int i = 0; i < authored.SubTaskCount(); ++i) {
        const SubTask& sub = authored.SubTaskAt(i);
        // Dropped before its ID is looked at, so the numbers of old records are free to be used
        // again and repeated builds do not push the IDs upwards.
        if (sub.Type() == SubTaskType::kRegistry && OperationOf(sub) == kRecordedOperation) continue;
        task.AddSubTask(sub);
        const std::string& id = sub.Id().Bytes();
        // Only IDs of one to nine digits count, which keeps stoll from throwing on letters, an
        // empty ID or a huge number. A sub-task with any other ID is still kept; it just has no
        // say in the numbering.
        if (!id.empty() && id.size() <= 9 && id.find_first_not_of("0123456789") == std::string::npos)
            highest = std::max(highest, std::stoll(id));
    }
    for (const RegistryRecord& r : records) {
        SubTask sub(BoundString(std::to_string(++highest)), SubTaskType::kRegistry);
        for (const auto& f : RecordFields(r)) sub.AddField(Field(f.first, BoundString(f.second)));
        task.AddSubTask(std::move(sub));
    }
    return task;
}

}  // namespace

std::string ProjectDocument(const InstallProject& project, ProjectCodePage codePage) {
    std::string text = project.ProjectText().Bytes();
    // The setup never reads the declaration; list, extract and verify take the code page from it.
    const std::string gb2312 = "encoding=\"GB2312\"";
    // The declaration is replaced only where it stands in the first line, so the same words in a
    // later field are left alone. If the text has no line break, find returns npos, the largest
    // value, and the whole text counts as the first line. For GB2312 the text already fits and is
    // returned as it is.
    const std::size_t at = text.find(gb2312);
    if (codePage != ProjectCodePage::Gb2312() && at != std::string::npos && at < text.find('\n'))
        text.replace(at, gb2312.size(), std::string("encoding=\"") + codePage.Name() + "\"");
    return text;
}

bool LoadProjectXml(const SourceRef& project, const std::string& descriptionFile, InstallProject& loaded,
                    Diagnostics& diag) {
    const std::string where = project.line > 0 ? Where(descriptionFile, project.line) : project.written;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(project.path, ec)) {
        diag.Error(kExitInput, where, project.path.u8string() + ": no such project file");
        return false;
    }
    if (!loaded.LoadProject(BoundString(project.path.string()))) {
        diag.Error(kExitInput, where, project.path.u8string() + ": cannot read the project");
        return false;
    }
    const Task* settings = loaded.FindTask(TaskIdOfIndex(TaskIndex::kProjectSettings));
    bool hasSettings = false;
    for (int i = 0; settings != nullptr && i < settings->SubTaskCount(); ++i)
        hasSettings = hasSettings || settings->SubTaskAt(i).Type() == SubTaskType::kGetAllVar;
    if (!hasSettings) {
        diag.Error(
            kExitInput, where,
            project.path.u8string() + ": not a project document (no task 2401 with its GetAllVar settings)");
        return false;
    }
    return true;
}

// ParseFileListEntry splits at the first four commas, so a comma in the destination would shift
// every field after it. Offset 4096, length 120 and kind N give "destination,4096,120,N,time". The
// length is that of the stream in the payload, not the file's uncompressed size.
std::string FileListLine(const PackItem& item, const StreamRecord& record) {
    return item.destination + "," + std::to_string(record.offset) + "," + std::to_string(record.length) +
           "," + std::string(1, item.kind) + "," + item.time;
}

std::string SolidFileListLine(const PackItem& item, int64_t position) {
    return item.destination + "," + std::to_string(position) + "," + std::to_string(item.size) + "," +
           std::string(1, item.kind) + "," + item.time;
}

SetFigures ComputeFigures(const PackPlan& plan, int64_t diskSize) {
    SetFigures figures;
    figures.diskSize = diskSize;
    for (const PackItem& item : plan.items) {
        // Lines that are not counted are left out of both the number and the size. VerifySet
        // recounts with the same IsCounted test, so the two must stay in step.
        if (!IsCounted(item.kind)) continue;
        ++figures.fileQty;
        figures.softwareSize += item.size;
    }
    return figures;
}

InstallProject ComposeProject(const Description& description, const InstallProject* loaded,
                              const PackPlan& plan, const std::vector<StreamRecord>& records,
                              const SetFigures& figures, const SolidRecords* solid) {
    InstallProject project;
    if (loaded == nullptr) {
        DescriptionTasks(description, plan, figures, project);
        project.AddTask(ExtractFilesTask(plan, records, solid));
        return project;
    }
    bool settingsDone = false, filesDone = false;
    bool registryDone = false;
    for (int i = 0; i < loaded->TaskCount(); ++i) {
        const Task& task = loaded->TaskAt(i);
        if (!settingsDone && task.Id() == TaskIdOfIndex(TaskIndex::kProjectSettings)) {
            project.AddTask(WithFigures(task, figures));
            settingsDone = true;
        } else if (!registryDone && task.Id() == TaskIdOfIndex(TaskIndex::kRegistryOperations)) {
            project.AddTask(WithRegistryRecords(task, plan.registryRecords));
            registryDone = true;
        } else if (!filesDone && task.Id() == TaskIdOfIndex(TaskIndex::kExtractFiles)) {
            Task files = ExtractFilesTask(plan, records, solid);
            files.SetType(task.Type());
            files.SetExecuted(task.IsExecuted());
            project.AddTask(std::move(files));
            filesDone = true;
        } else {
            project.AddTask(task);
        }
    }
    if (!registryDone && !plan.registryRecords.empty())
        project.AddTask(
            WithRegistryRecords(Task(TaskIdOfIndex(TaskIndex::kRegistryOperations), TaskType::kDataSetting, false),
                                plan.registryRecords));
    if (!filesDone) project.AddTask(ExtractFilesTask(plan, records, solid));
    return project;
}

}  // namespace tarvpack
