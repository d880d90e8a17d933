#include "engine/setup_session.h"

#include <windows.h>

#include "paths/folder_variables.h"
#include "paths/run_stamp.h"
#include "payload/file_entry.h"
#include "text/decimal.h"

namespace tarv {

SetupSession::SetupSession(unsigned systemLcid) : language(systemLcid) {}

void SetupSession::SetPageMetrics(int dpi) {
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

bool LoadSetupData(SetupSession& session, const BoundString& setupPath) {
    session.runStamp = MakeRunStamp();
    const BoundString projectPath = session.Expand(FolderVariableName(FolderVariable::kTempFileDir) +
                                                   "\\TarvInstall" + session.runStamp + ".xml");
    session.tempFiles.Add(projectPath);
    if (!session.reader.OpenSetupFile(setupPath)) return false;
    // A document that cannot be decoded reads as a project without tasks, caught by the file list.
    session.reader.ExtractProjectDocument(projectPath);
    session.project.LoadProject(projectPath);

    const BoundString settings = "2401";
    session.reader.SetVolumeSize(
        ReadDecimal(session.project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kDiskSize)));
    session.fileList.Clear();
    session.folderList.Clear();
    session.project.GetFieldValues("2412", SubTaskType::kFileList, FieldCode::kFile, session.fileList);
    session.project.GetFieldValues("2412", SubTaskType::kFolderList, FieldCode::kFolder, session.folderList);
    if (session.fileList.Count() == 0) return false;

    FileEntry languageFile;
    ParseFileListLine(languageFile, session.fileList.At(0),
                      [&session](const BoundString& path) { return session.Expand(path); });
    const BoundString languagePath = session.ExpandTemp(languageFile.destination);
    if (!session.reader.ExtractFile(languagePath, languageFile.offset, languageFile.size, false))
        return false;
    session.tempFiles.Add(languagePath);
    session.language.LoadLanguageFile(languagePath);
    session.language.SetMessage(
        MessageId::kProjectName,
        session.project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kProjectName) + " " +
            session.project.GetFieldValue(settings, SubTaskType::kGetAllVar, FieldCode::kProductVersion));
    return true;
}

void CleanUpTempFiles(SetupSession& session) {
    session.installStop = 1;
    for (const BoundString& path : session.tempFiles) DeleteFileA(path.CStr());
}

}  // namespace tarv
