#include "engine/install_worker.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "engine/install_commit.h"
#include "engine/uninstall_registration.h"
#include "paths/folder_variables.h"
#include "project/project_ids.h"
#include "sys/file_time.h"
#include "sys/process_launch.h"
#include "sys/registry_file_import.h"
#include "sys/system_probes.h"
#include "text/decimal.h"
#include "text/lifecycle_texts.h"

namespace tarv {

namespace {

// Lines of kind K are temp files of the setup itself: never written here, never counted.
FileKind KindOfLine(const BoundString& line) {
    FileEntry entry;
    ParseFileListLine(entry, line, [](const BoundString& path) { return path; });
    return entry.kind;
}

// Why a file could not be written when the system's error did not reach this thread (a decoder's
// helper thread wrote it, or the C library kept only its own error number): the library's number
// of that write, else a drive left without room for another block, which is a full one.
DWORD WriteFailureOf(const PayloadReader& reader, const BoundString& target) {
    if (reader.WriteErrorNumber() == ENOSPC) return ERROR_DISK_FULL;
    if (reader.WriteErrorNumber() == EACCES) return ERROR_ACCESS_DENIED;
    ULARGE_INTEGER free = {};
    const BoundString folder = target.Left(target.ReverseFind('\\'));
    if (reader.WriteErrorNumber() != 0 && GetDiskFreeSpaceExA(folder.CStr(), &free, nullptr, nullptr) &&
        free.QuadPart < PayloadReader::kOutputBlock)
        return ERROR_DISK_FULL;
    return ERROR_SUCCESS;
}

// The progress page's bar while the installation is undone: from where the installation stopped
// back to 0. An undoing answers no question.
class UndoProgress : public RemovalUi {
public:
    UndoProgress(WorkerUi& ui, int from) : ui_(ui), from_(from) {}
    void SetStatus(const BoundString&) override {}
    void SetProgress(int percent) override {
        const int shown = from_ - from_ * percent / 100;
        if (shown != last_) ui_.SetInstallProgress(shown);
        last_ = shown;
    }
    bool StopRequested() override { return false; }
    bool AskRemoveSharedFile(const BoundString&) override { return false; }

private:
    WorkerUi& ui_;
    int from_;
    int last_ = -1;
};

}  // namespace

InstallWorker::InstallWorker(SetupSession& session, WorkerUi& ui, InstallSteps steps)
    : session_(session), ui_(ui), steps_(std::move(steps)) {
    key_.SetLog(session.log);
}

int InstallWorker::ProgressPercent(int32_t done, int32_t total) {
    if (total <= 0) return 100;
    // The quotient first, in double precision, as the bar always moved (29 of 100 shows 28). Each
    // step is stored as a double: the x87 unit of the 32-bit build would otherwise keep 80 bits
    // and give 29.
    volatile double quotient = static_cast<double>(done) / total;
    volatile double scaled = quotient * 100.0;
    const int percent = static_cast<int>(scaled);
    return percent > 100 ? 100 : (percent < 0 ? 0 : percent);
}

int32_t InstallWorker::ProgressTotal(const BoundString& fileQty, const BoundStringList& fileList) {
    int32_t counted = 0;
    for (const BoundString& line : fileList) {
        if (KindOfLine(line) != FileKind::kTemp) ++counted;
    }
    const int32_t total = ReadDecimal(fileQty);
    return total < counted ? counted : total;
}

void InstallWorker::Status(MessageId id) {
    const BoundString text = session_.language.GetMessage(id);
    LogLine(session_.log, "%s", text.CStr());
    ui_.SetInstallStatus(text);
}

bool InstallWorker::CheckCancelRequest() {
    if (session_.cancelRequest.load() != 1) return false;
    if (ui_.AskCancel(session_.language.GetMessage(MessageId::kExitInstallTitle),
                      session_.language.GetMessage(MessageId::kExitInstallMessage))) {
        LogLine(session_.log, "the user stopped the installation");
        session_.installEnd = InstallEnd::kCancelled;
        return true;
    }
    LogLine(session_.log, "the user chose to go on with the installation");
    session_.cancelRequest = 0;
    return false;
}

bool InstallWorker::ConfirmWriteError(const BoundString& path) {
    const LanguageTable& language = session_.language;
    return ui_.AskWriteError(language.GetMessage(MessageId::kMessageDesc),
                             language.GetMessage(MessageId::kWriteFileErrorDesc) + path +
                                 language.GetMessage(MessageId::kErrorExitInstallDesc));
}

void InstallWorker::MakeProgramGroup() {
    if (session_.programFolder.IsEmpty()) return;
    const BoundString startMenu = FolderVariableName(FolderVariable::kStartMenu) + "\\";
    const BoundString group = startMenu + session_.programFolder;
    const BoundString wanted = startMenu.Upper();
    for (int i = 0; i < session_.folderList.Count(); ++i) {
        if (session_.folderList.At(i).Upper() == wanted) {
            session_.folderList.At(i) = group;
            break;
        }
    }
    CreateFolder(session_.Expand(group));
    session_.programFolder = session_.Expand(group + "\\");
}

void InstallWorker::CreateFolder(const BoundString& path) {
    if (transaction_ != nullptr) {
        transaction_->CreateFolderChain(path);
    } else {
        CreateFolderChain(path);
    }
    if (session_.log == nullptr) return;
    const DWORD attributes = GetFileAttributesA(path.CStr());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        LogLine(session_.log, "folder %s", path.CStr());
    } else {
        LogFailure(session_.log, GetLastError(), "folder %s could not be created", path.CStr());
    }
}

bool InstallWorker::CreateFolders() {
    for (const BoundString& folder : session_.folderList) {
        CreateFolder(session_.Expand(folder));
        if (JournalBroken() || CheckCancelRequest()) return false;
    }
    return true;
}

void InstallWorker::StepProgress() {
    ++done_;
    percent_ = ProgressPercent(done_, total_);
    ui_.SetInstallProgress(percent_);
}

bool InstallWorker::JournalBroken() {
    if (transaction_ == nullptr || !transaction_->Broken()) return false;
    LogFailure(session_.log, 0, "the install journal could not be written: the installation stops");
    session_.installEnd = InstallEnd::kJournal;
    session_.installStop = 1;
    return true;
}

bool InstallWorker::BeginTransaction() {
    if (!session_.journal) return true;
    if (!session_.BeginChanges()) {
        LogFailure(session_.log, 0, "the install journal could not be begun: nothing is installed");
        session_.installEnd = InstallEnd::kJournal;
        return false;
    }
    transaction_ = &session_.transaction;
    session_.NoteInstallFolder(session_.installFolder);
    if (JournalBroken()) return false;
    key_.SetObserver(transaction_);
    session_.reader.SetOutputOpener(OpenNewFile);
    return true;
}

bool InstallWorker::PutFile(int slot, bool* atRestart) {
    *atRestart = false;
    // With a journal, the file that was there is moved to its backup first (or, in use, the new
    // one goes beside it under a temp name for the restart).
    const BoundString target = slot >= 0 ? transaction_->OpenSlot(slot) : entry_.destination;
    if (target.IsEmpty()) return false;
    // Stamped through the file just written: opening each file again costs more than writing
    // a small one.
    bool stamped = false;
    long long written = -1;
    session_.reader.SetFinishHook([this, &stamped, &written](std::FILE* file) {
        stamped = ApplyFileTime(file, entry_);
        if (session_.log != nullptr) written = OpenFileSize(file);
    });
    SetLastError(ERROR_SUCCESS);
    bool done = session_.reader.ExtractListed(target, entry_);
    DWORD error = GetLastError();
    session_.reader.SetFinishHook(nullptr);
    // Asked before what was written goes, while the drive is as full as the write found it.
    if (!done && error == ERROR_SUCCESS) error = WriteFailureOf(session_.reader, target);
    if (slot >= 0) {
        const InstallTransaction::Placed placed = transaction_->CloseSlot(slot, done);
        if (done) error = GetLastError();
        done = placed != InstallTransaction::Placed::kFailed;
        *atRestart = placed == InstallTransaction::Placed::kAtRestart;
    }
    if (done) {
        ++session_.filesInstalled;
        const FileKind kind = entry_.kind;
        if (kind != FileKind::kLaunch && kind != FileKind::kRegistry && kind != FileKind::kUninstaller)
            session_.bytesInstalled += entry_.size;
        if (*atRestart) {
            LogLine(session_.log, "file %s (%lld bytes) waits beside the file in use for the next restart",
                    entry_.destination.CStr(), written);
        } else if (session_.log != nullptr) {
            LogLine(session_.log, "file %s (%lld bytes)", entry_.destination.CStr(), written);
        }
        if (!stamped) {
            // The new bytes are where the file waits, when the path is in use.
            FileEntry stamp = entry_;
            if (*atRestart) stamp.destination = target;
            ApplyFileTime(stamp);
        }
    }
    SetLastError(error);
    return done;
}

bool InstallWorker::InstallLine(int slot) {
    const FileKind kind = entry_.kind;
    if (kind == FileKind::kUninstaller && steps_.checkUninstallerStamp &&
        steps_.checkUninstallerStamp(session_, key_)) {
        StepProgress();  // a newer uninstaller stays; the line still counts, without a cancel check
        return true;
    }
    if (kind != FileKind::kTemp) {
        if (!WriteLine(slot)) return false;
        StepProgress();
    }
    if (!UseWrittenFile(kind)) return false;
    if (JournalBroken()) return false;
    return !CheckCancelRequest();
}

bool InstallWorker::WriteLine(int slot) {
    bool atRestart = false;
    if (!PutFile(slot, &atRestart) && !GoOnAfterWriteFailure(slot)) return false;
    // The reader sets the stop flag when a volume was not found (or not given at the prompt).
    if (session_.installStop.load() == 1) {
        session_.installEnd = InstallEnd::kVolumeMissing;
        return false;
    }
    return true;
}

bool InstallWorker::GoOnAfterWriteFailure(int slot) {
    const DWORD error = GetLastError();
    if (!session_.reader.DamagedFile().IsEmpty()) {
        StopForDamage(slot);
        return false;
    }
    const bool volumeMissing = session_.installStop.load() == 1;
    if (volumeMissing) {
        LogFailure(session_.log, 0, "file %s could not be written: a volume is missing", entry_.destination.CStr());
    } else {
        LogFailure(session_.log, error, "file %s could not be written", entry_.destination.CStr());
    }
    if (JournalBroken()) return false;
    // The database driver's file may be locked by a running service; its failure is only
    // worth a question when it was stored on purpose.
    const bool quiet = entry_.kind != FileKind::kStored && entry_.destination.Upper().Find("SQLUNIRL.DLL") != 0;
    if (quiet || !ConfirmWriteError(entry_.destination)) return true;
    const bool full = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
    session_.installEnd = volumeMissing ? InstallEnd::kVolumeMissing
                          : full        ? InstallEnd::kDiskFull
                                        : InstallEnd::kFailed;
    session_.installStop = 1;
    return false;
}

void InstallWorker::StopForDamage(int slot) {
    // Nothing the user could answer mends a broken copy: the installation stops here.
    LogFailure(session_.log, 0, "file %s could not be written: %s %s is damaged", entry_.destination.CStr(),
               session_.reader.StreamDamaged() ? "a stream in" : "the volume", session_.reader.DamagedFile().CStr());
    // What was decoded before the damage is only part of the file: it does not stay as if it were
    // one of the files installed so far (with a journal it never left its temp name).
    if (slot < 0) DeleteFileA(entry_.destination.CStr());
    session_.installEnd = InstallEnd::kDamaged;
    session_.installStop = 1;
}

bool InstallWorker::UseWrittenFile(FileKind kind) {
    switch (kind) {
    case FileKind::kLaunch: {
        if (transaction_ != nullptr && !transaction_->BeforeRun(entry_.destination)) return !JournalBroken();
        // By its path, quoted: C:\Games\Lab Tool\tool.exe must not start C:\Games\Lab.exe.
        const uint32_t exitCode = RunProgramAndWait(entry_.destination, SW_SHOW, !session_.silent);
        if (exitCode == kRunFailedExitCode) {
            LogFailure(session_.log, GetLastError(), "program %s could not be started", entry_.destination.CStr());
        } else {
            LogLine(session_.log, "program %s ran: exit code %u", entry_.destination.CStr(), exitCode);
        }
        DeleteFileA(entry_.destination.CStr());
        break;
    }
    case FileKind::kRegistry:
        ImportRegistryFile(entry_.destination, transaction_);
        LogLine(session_.log, "registry file %s imported", entry_.destination.CStr());
        DeleteFileA(entry_.destination.CStr());
        break;
    case FileKind::kUninstaller:
        if (steps_.registerUninstallerFiles) steps_.registerUninstallerFiles(session_, key_);
        break;
    default:
        break;
    }
    return true;
}

bool InstallWorker::InstallFiles() {
    const BoundStringList& lines = session_.fileList;
    const auto expand = [this](const BoundString& path) { return session_.Expand(path); };
    std::vector<FileEntry> batch;
    std::vector<int> slots;
    for (int first = 0; first < lines.Count(); first += kFileBatch) {
        const int end = std::min(lines.Count(), first + kFileBatch);
        batch.assign(static_cast<std::size_t>(end - first), FileEntry());
        slots.assign(batch.size(), -1);
        for (int i = first; i < end; ++i) {
            FileEntry& entry = batch[static_cast<std::size_t>(i - first)];
            ParseFileListLine(entry, lines.At(i), expand);
            // The uninstaller's line may yet be passed over (a newer one stays): its file is moved
            // aside only when the worker writes it.
            if (transaction_ != nullptr && entry.kind != FileKind::kTemp)
                slots[static_cast<std::size_t>(i - first)] =
                    transaction_->AnnounceFile(entry.destination, entry.kind != FileKind::kUninstaller);
        }
        if (transaction_ != nullptr && !transaction_->WriteAnnounced() && JournalBroken()) return false;
        for (std::size_t k = 0; k < batch.size(); ++k) {
            entry_ = batch[k];
            if (!InstallLine(slots[k])) return false;
        }
    }
    return true;
}

bool InstallWorker::RunStep(MessageId status, const InstallSteps::Step& step) {
    Status(status);
    if (!step) return true;
    return step(session_, key_, [this] { return CheckCancelRequest(); });
}

void InstallWorker::UndoChanges() {
    InstallTransaction& transaction = session_.transaction;
    if (!transaction.IsActive() || transaction.IsCommitted()) return;
    const BoundString text =
        LifecycleTextOf(session_.language.SectionLines(), GetACP(), LifecycleText::kUndoing);
    LogLine(session_.log, "%s", text.CStr());
    ui_.BeginUndo();
    ui_.SetInstallStatus(text);
    UndoProgress progress(ui_, percent_);
    const RemovalOutcome outcome = transaction.Rollback(progress);
    ui_.SetInstallProgress(0);
    session_.undone = outcome.failed == 0;
    LogLine(session_.log, session_.undone ? "the installation is undone: the computer is as it was"
                                          : "the installation is undone but for what the run log names");
}

int InstallWorker::Abort() {
    // A step that returned false was stopped by the user at its cancel check.
    if (session_.installEnd == InstallEnd::kNotStarted) session_.installEnd = InstallEnd::kCancelled;
    LogLine(session_.log, "the installation was not completed");
    key_.Close();
    session_.reader.SetVolumePrompt(nullptr);
    session_.reader.SetOutputOpener(nullptr);
    UndoChanges();
    ui_.EndInstall(false);
    return -1;
}

int InstallWorker::Succeed() {
    key_.Close();
    session_.reader.SetVolumePrompt(nullptr);
    session_.reader.SetOutputOpener(nullptr);
    if (transaction_ != nullptr) {
        if (!transaction_->Commit()) {
            JournalBroken();
            return Abort();
        }
        if (transaction_->PendingCount() > 0) session_.filesAwaitRestart = true;
        if (FinishCommit(session_)) session_.filesAwaitRestart = true;
    }
    session_.installEnd = InstallEnd::kInstalled;
    LogLine(session_.log, "the installation is complete");
    session_.installStop = 1;
    ui_.EndInstall(true);
    return 0;
}

int InstallWorker::Run() {
    session_.installEnd = InstallEnd::kNotStarted;
    session_.reader.SetVolumePrompt(&ui_);
    if (!BeginTransaction()) return Abort();
    Status(MessageId::kCreateFolderDesc);
    MakeProgramGroup();
    if (!CreateFolders()) return Abort();

    Status(MessageId::kCopyFileDesc);
    total_ =
        ProgressTotal(session_.project.GetFieldValue(TaskIdOfIndex(TaskIndex::kProjectSettings),
                                                     SubTaskType::kGetAllVar, FieldCode::kFileQty),
                      session_.fileList);
    done_ = 0;
    if (!InstallFiles()) return Abort();

    // Registry operations come before component registration, whatever the message numbers say.
    if (!RunStep(MessageId::kInstallFontDesc, steps_.fonts)) return Abort();
    if (!RunStep(MessageId::kOperationRegistryDesc, steps_.registry)) return Abort();
    if (!RunStep(MessageId::kRegisterComDesc, steps_.components)) return Abort();
    if (!RunStep(MessageId::kClearFileDesc, steps_.junkFiles)) return Abort();
    if (!RunStep(MessageId::kCreateFileLinkDesc, steps_.shortcuts)) return Abort();
    if (steps_.registerUninstall &&
        !steps_.registerUninstall(session_, key_, [this] { return CheckCancelRequest(); })) {
        return Abort();
    }
    return Succeed();
}

void WorkerThread::Wait() const {
    if (handle_.IsOpen()) WaitForSingleObject(handle_.Get(), INFINITE);
}

namespace {

DWORD WINAPI WorkerThreadProc(LPVOID parameter) {
    std::unique_ptr<InstallWorker> worker(static_cast<InstallWorker*>(parameter));
    return static_cast<DWORD>(worker->Run());
}

}  // namespace

WorkerThread StartInstallWorker(SetupSession& session, WorkerUi& ui, InstallSteps steps) {
    session.cancelRequest = 0;
    auto worker = std::make_unique<InstallWorker>(session, ui, std::move(steps));
    DWORD id = 0;
    HANDLE handle = CreateThread(nullptr, 0, WorkerThreadProc, worker.get(), 0, &id);
    if (handle == nullptr) {
        // Without a worker the progress page would wait forever: end as an abort does.
        LogFailure(session.log, GetLastError(), "the installation could not start");
        session.installEnd = InstallEnd::kFailed;
        ui.EndInstall(false);
        return WorkerThread();
    }
    worker.release();  // the thread owns it now
    return WorkerThread(handle);
}

}  // namespace tarv
