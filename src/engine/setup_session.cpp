/*
 * Brings a session from an unread setup file to a loaded project and language, and removes the
 * run's temp files at the end. LoadSetupData opens and checks the file, extracts the project
 * document, takes the volume size and both lists from it, then uses the first file-list line to
 * extract the language file. Each stage needs the one before. The verdict in setupData is set
 * ahead of the steps that may fail, so an early return leaves the right one behind.
 * CleanUpTempFiles works from the paths gathered in tempFiles.
 */
#include "engine/setup_session.h"

#include <windows.h>

#include "paths/folder_variables.h"
#include "paths/run_stamp.h"
#include "payload/file_entry.h"
#include "text/decimal.h"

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
    return ExpandTempPath(path, runStamp, installFolder);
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

}  // namespace

bool LoadSetupData(SetupSession& session, const BoundString& setupPath, IntegrityProgress* progress) {
    session.setupData = SetupData::kNone;
    // Made before any temp path is built: the project path below contains it, and ExpandTemp
    // passes it on for the language file.
    session.runStamp = MakeRunStamp();
    const BoundString projectPath = session.Expand(FolderVariableName(FolderVariable::kTempFileDir) +
                                                   "\\TarvInstall" + session.runStamp + ".xml");
    // Listed before anything is written, so cleanup also covers a document left half written by a
    // later failure.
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
    // The verdict for the returns below, unless the language file turns out to be unwritable.
    session.setupData = SetupData::kDamaged;
    if (check.state != IntegrityState::kAbsent && check.state != IntegrityState::kIntact) return false;
    // A document that cannot be decoded reads as a project without tasks, caught by the file list.
    session.reader.ExtractProjectDocument(projectPath);
    session.project.LoadProject(projectPath);

    const BoundString settings = "2401";
    // The size comes from the project, so this has to follow LoadProject; it is in place before
    // ExtractFile below.
    session.reader.SetVolumeSize(
        ReadDecimal(session.project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kDiskSize)));
    session.fileList.Clear();
    session.folderList.Clear();
    session.project.GetFieldValues("2412", SubTaskType::kFileList, FieldCode::kFile, session.fileList);
    session.project.GetFieldValues("2412", SubTaskType::kFolderList, FieldCode::kFolder, session.folderList);
    // Also guards At(0) below, which needs at least one line.
    if (session.fileList.Count() == 0) {
        LogLine(session.log, "the setup file's project is damaged: it has no file list");
        return false;
    }

    FileEntry languageFile;
    ParseFileListLine(languageFile, session.fileList.At(0),
                      [&session](const BoundString& path) { return session.Expand(path); });
    const BoundString languagePath = session.ExpandTemp(languageFile.destination);
    if (!session.reader.ExtractFile(languagePath, languageFile.offset, languageFile.size, false)) {
        session.tempFiles.Add(languagePath);
        // A failed source keeps kDamaged; otherwise the fault lies with the target, and the
        // verdict changes to kTempFiles.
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
    // Name "Demo" and version "1.2" give "Demo 1.2", which UninstallNamesOf later takes as the
    // product title.
    session.language.SetMessage(
        MessageId::kProjectName,
        session.project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kProjectName) + " " +
            session.project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kProductVersion));
    session.setupData = SetupData::kLoaded;
    return true;
}

void CleanUpTempFiles(SetupSession& session) {
    // Raised before the deletions; the reader was built with a reference to this flag.
    session.installStop = 1;
    for (const BoundString& path : session.tempFiles) DeleteFileA(path.CStr());
}

}  // namespace tarv
