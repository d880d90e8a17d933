#include "engine/setup_session.h"

#include <windows.h>

#include <string>
#include <vector>

#include "paths/folder_variables.h"
#include "paths/run_stamp.h"
#include "payload/file_entry.h"
#include "payload/solid_layout.h"
#include "project/project_ids.h"
#include "engine/uninstall_registration.h"
#include "text/decimal.h"
#include "text/path_helpers.h"

namespace tarv {

SetupSession::SetupSession(unsigned systemLcid) : language(systemLcid) {}

void SetupSession::SetPageMetrics(int dpi) {
    // 96 dpi itself still gets the small page; 97 and above get the large one, with no sizes
    // between.
    const bool large = dpi > 96;
    pageWidth = large ? 730 : 548;
    pageHeight = large ? 386 : 314;
    bannerHeight = large ? 80 : 64;
}

BoundString SetupSession::Expand(const BoundString& path) const {
    return ExpandFolderVariable(path, installFolder);
}

BoundString SetupSession::ExpandTemp(const BoundString& path) const {
    const BoundString expanded = ExpandTempPath(path, runStamp, installFolder);
    if (tempFolder.Path().IsEmpty()) return expanded;
    // Only the setup's own files move: what the temp folder variable means elsewhere stays.
    const BoundString temp = Expand(FolderVariableName(FolderVariable::kTempFileDir)) + "\\";
    if (expanded.Length() <= temp.Length() || expanded.Left(temp.Length()).Upper() != temp.Upper()) return expanded;
    const BoundString name = expanded.Mid(temp.Length() + 1);
    return name.Find("\\") == 0 ? tempFolder.Path() + "\\" + name : expanded;
}

TransactionProduct SetupSession::Product() const {
    TransactionProduct product;
    const BoundString settings = TaskIdOfIndex(TaskIndex::kProjectSettings);
    product.name = project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kProjectName);
    product.version = project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kProductVersion);
    product.title = language.GetMessage(MessageId::kProjectName);
    if (product.title.IsEmpty()) product.title = product.name + " " + product.version;
    return product;
}

bool SetupSession::BeginChanges() {
    if (transaction.IsActive()) return !transaction.Broken();
    if (transaction.IsCommitted()) return true;
    if (!transaction.Begin(Product(), earlier, log)) return false;
    NoteInstallFolder(installFolder);
    return !transaction.Broken();
}

void SetupSession::NoteInstallFolder(const BoundString& folder) {
    if (!transaction.IsActive()) return;
    const BoundString expanded =
        ExpandFolderVariable(FolderVariableName(FolderVariable::kInstallDir), folder);
    transaction.NoteInstallFolder(expanded, UninstallNamesOf(project, language, expanded).logPath);
}

namespace {

void LogIntegrity(const SetupSession& session, const IntegrityCheck& check) {
    switch (check.state) {
    case IntegrityState::kAbsent:
        LogLine(session.log, "the setup file has no integrity record: not checked");
        break;
    case IntegrityState::kIntact:
        LogLine(session.log, "the setup file matches its integrity record (%lld bytes)",
                static_cast<long long>(check.covered));
        break;
    case IntegrityState::kMismatch:
    case IntegrityState::kDamaged:
        LogFailure(session.log, 0, "the setup file is damaged or incomplete: %s",
                   IntegrityFaultText(check.fault));
        break;
    }
}

// A solid setup's tables: its stream table goes to the reader, its file list becomes the session's.
// False (logged) when either breaks the rules: nothing can be extracted then.
bool LoadSolidTables(SetupSession& session, const BoundStringList& files) {
    BoundStringList lines;
    const BoundString fileTask = TaskIdOfIndex(TaskIndex::kExtractFiles);
    session.project.GetFieldValues(fileTask, SubTaskType::kStreamList, FieldCode::kStream, lines);
    SolidTables tables = ReadSolidTables(lines, files);
    if (tables.unreadLine > 0) {
        LogLine(session.log, "the setup file's project is damaged: its stream table line %d is not valid",
                tables.unreadLine);
        return false;
    }
    if (!tables.problem.empty() || !session.reader.SetSolidStreams(std::move(tables.streams))) {
        LogLine(session.log, "the setup file's project is damaged: in its solid tables, %s",
                tables.problem.c_str());
        return false;
    }
    LogLine(session.log, "solid setup: %d streams", lines.Count());
    return true;
}

}  // namespace

bool LoadSetupData(SetupSession& session, const BoundString& setupPath, IntegrityProgress* progress) {
    session.setupData = SetupData::kNone;
    session.runStamp = MakeRunStamp();
    // Every temp file of the run goes into a folder of its own that the setup makes new.
    const BoundString temp = session.Expand(FolderVariableName(FolderVariable::kTempFileDir));
    if (!session.tempFolder.Create(temp)) {
        session.setupData = SetupData::kTempFiles;
        LogFailure(session.log, GetLastError(), "the setup's temp folder could not be made in %s", temp.CStr());
        return false;
    }
    LogLine(session.log, "temp files in %s", session.tempFolder.Path().CStr());
    const BoundString projectPath = session.tempFolder.Path() + "\\TarvInstall" + session.runStamp + ".xml";
    session.tempFiles.Add(projectPath);
    if (!session.reader.OpenSetupFile(setupPath)) return false;
    // Before anything is extracted: a damaged copy must not get as far as the temp folder.
    const IntegrityCheck check = session.reader.CheckSetupFile(progress);
    // Without a record, a program with nothing behind its last section was never a setup file;
    // anything else that fails from here on is a setup file that is not whole.
    if (check.state == IntegrityState::kAbsent && check.imageEnd >= 0 && check.trailerEnd <= check.imageEnd) {
        LogLine(session.log, "the program holds no setup data");
        return false;
    }
    LogIntegrity(session, check);
    session.setupData = SetupData::kDamaged;
    if (check.state != IntegrityState::kAbsent && check.state != IntegrityState::kIntact) return false;
    // A document that cannot be decoded reads as a project without tasks, caught by the file list.
    session.reader.SetOutputOpener([&session](const BoundString& path) { return session.tempFolder.OpenNew(path); });
    session.reader.ExtractProjectDocument(projectPath);
    session.reader.SetOutputOpener(nullptr);
    // Read while the folder holds it: nobody can have changed it since it was written.
    session.project.LoadProject(projectPath);

    const BoundString settings = TaskIdOfIndex(TaskIndex::kProjectSettings);
    session.reader.SetVolumeSize(
        ReadDecimal(session.project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kDiskSize)));
    session.fileList.Clear();
    session.folderList.Clear();
    const BoundString files = TaskIdOfIndex(TaskIndex::kExtractFiles);
    session.project.GetFieldValues(files, SubTaskType::kFileList, FieldCode::kFile, session.fileList);
    session.project.GetFieldValues(files, SubTaskType::kFolderList, FieldCode::kFolder, session.folderList);
    // A solid setup names its files by their place in the unpacked space, in a list of its own:
    // a setup program that knows no such list finds no file list and stops here.
    BoundStringList solidFiles;
    session.project.GetFieldValues(files, SubTaskType::kSolidFileList, FieldCode::kFile, solidFiles);
    if (solidFiles.Count() > 0) {
        if (!LoadSolidTables(session, solidFiles)) return false;
        session.fileList = solidFiles;
    }
    if (session.fileList.Count() == 0) {
        LogLine(session.log, "the setup file's project is damaged: it has no file list");
        return false;
    }

    FileEntry languageFile;
    ParseFileListLine(languageFile, session.fileList.At(0),
                      [&session](const BoundString& path) { return session.Expand(path); });
    const BoundString languagePath = TempFileInRunFolder(session, languageFile.destination);
    // The language file is packed compressed whatever its line's kind says.
    languageFile.kind = FileKind::kOrdinary;
    if (!ExtractHeldTempFile(session, languagePath, languageFile, false)) {
        session.tempFiles.Add(languagePath);
        if (!session.reader.SourceFailed()) {
            session.setupData = SetupData::kTempFiles;
            LogLine(session.log, "the language file could not be written to %s", languagePath.CStr());
        } else {
            LogLine(session.log, "the language file cannot be read from the setup file");
        }
        return false;
    }
    session.tempFiles.Add(languagePath);
    session.language.LoadLanguageFile(languagePath);
    session.language.SetMessage(
        MessageId::kProjectName,
        session.project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kProjectName) + " " +
            session.project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kProductVersion));
    session.setupData = SetupData::kLoaded;
    return true;
}

BoundString TempFileInRunFolder(const SetupSession& session, const BoundString& destination) {
    const BoundString path = session.ExpandTemp(destination);
    // A destination outside the temp folder still lands in the run's folder, under its name.
    if (session.tempFolder.Path().IsEmpty() || session.tempFolder.Contains(path)) return path;
    return session.tempFolder.Path() + "\\" + session.runStamp + FileNamePart(session.Expand(destination));
}

bool ExtractHeldTempFile(SetupSession& session, const BoundString& path, const FileEntry& entry, bool forReading) {
    if (!session.tempFolder.IsOpen()) return session.reader.ExtractListed(path, entry);
    session.reader.SetOutputOpener([&session](const BoundString& file) { return session.tempFolder.OpenNew(file); });
    const bool written = session.reader.ExtractListed(path, entry);
    session.reader.SetOutputOpener(nullptr);
    if (!written) {
        session.tempFolder.Drop(path);
        return false;
    }
    if (forReading && !session.tempFolder.HoldForReading(path)) {
        LogLine(session.log, "the temp file %s was changed before the setup could hold it: not used", path.CStr());
        return false;
    }
    return true;
}

void CleanUpTempFiles(SetupSession& session) {
    session.installStop = 1;
    session.tempFolder.Remove();
    for (const BoundString& path : session.tempFiles) DeleteFileA(path.CStr());
}

}  // namespace tarv
