// InstallWorker: the installation itself, on a thread of its own. It creates the program group
// and the folders, writes every file of the file list from the payload (running, importing or
// registering the special kinds), then runs the later steps (fonts, registry operations,
// components, junk files, shortcuts, uninstall registration) and ends through WorkerUi::EndInstall.
// Every change goes through the session's transaction: at the end the worker commits it (and the
// earlier installation's leftovers go); on an abort it undoes everything the run did, newest
// first, moving the progress bar back, before it ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "engine/setup_session.h"
#include "engine/step_context.h"
#include "engine/worker_ui.h"
#include "payload/file_entry.h"
#include "sys/owned_handle.h"
#include "sys/registry_key.h"

namespace tarv {

// The steps after the file list and the uninstaller's hooks inside it. An empty hook is passed
// over, so a test can run just the part it checks. `key` is the worker's RegistryKey (root
// HKEY_LOCAL_MACHINE).
struct InstallSteps {
    // Returns false when `cancel` asked to abort.
    using Step =
        std::function<bool(SetupSession& session, RegistryKey& key, const CancelCheck& cancel)>;
    Step fonts;              // status InstallFontDesc
    Step registry;           // status OperationRegistryDesc
    Step components;         // status RegisterComDesc
    Step junkFiles;          // status ClearFileDesc
    Step shortcuts;          // status CreateFileLinkDesc
    Step registerUninstall;  // no status of its own; its one cancel check follows the uninstall log
    // The file-list line of kind U: true skips the line (a newer uninstaller is installed).
    std::function<bool(SetupSession& session, RegistryKey& key)> checkUninstallerStamp;
    // After the U line was written (or its write failed and the user chose to go on).
    std::function<void(SetupSession& session, RegistryKey& key)> registerUninstallerFiles;
};

// The real steps: fonts, registry operations, components, junk files, shortcuts and the
// uninstall registration, fed from the session.
InstallSteps DefaultInstallSteps();

class InstallWorker {
public:
    InstallWorker(SetupSession& session, WorkerUi& ui, InstallSteps steps);
    InstallWorker(const InstallWorker&) = delete;
    InstallWorker& operator=(const InstallWorker&) = delete;

    // The whole installation on the calling thread. Ends with ui.EndInstall and returns 0 after
    // success, -1 after an abort.
    int Run();

    // If the cancel request flag is set, asks the user: true (Yes) means abort; No clears the flag.
    bool CheckCancelRequest();
    // Asks whether to stop after `path` could not be written: true (Yes) means stop.
    bool ConfirmWriteError(const BoundString& path);

    // The percentage shown after `done` of `total` counted lines: truncated, never above 100.
    static int ProgressPercent(int32_t done, int32_t total);
    // The total the bar counts against: the FileQty text read as a decimal number, or the number
    // of lines that are counted (all but K) when FileQty is missing, 0 or smaller than that.
    static int32_t ProgressTotal(const BoundString& fileQty, const BoundStringList& fileList);

    // Files of the file list announced to the journal at a time (their records reach the disk
    // in one write before the first of them is written).
    static constexpr int kFileBatch = 256;

private:
    void Status(MessageId id);
    bool BeginTransaction();
    void MakeProgramGroup();
    // CreateFolderChain (through the journal), and the result in the run log.
    void CreateFolder(const BoundString& path);
    bool CreateFolders();
    bool InstallFiles();
    // One line, parsed into entry_; `slot` is its file's place in the journal's batch (-1: none).
    bool InstallLine(int slot);
    // Writes the line's file; a failure is logged and asked about (or stops the installation for
    // a damaged or missing volume). False when the installation stops.
    bool WriteLine(int slot);
    // After a file that could not be written: true when the installation goes on without it.
    bool GoOnAfterWriteFailure(int slot);
    void StopForDamage(int slot);
    // What a line's kind does once its file is written: a program runs, a registry file is
    // imported, the uninstaller's files are registered. False when the installation stops.
    bool UseWrittenFile(FileKind kind);
    // Writes entry_'s file (through its temp name when there is a journal); false when it could
    // not be written, with the system's error as the thread's last error.
    bool PutFile(int slot, bool* atRestart);
    void StepProgress();
    bool RunStep(MessageId status, const InstallSteps::Step& step);
    // The journal could not be written: the installation cannot go on safely.
    bool JournalBroken();
    void UndoChanges();
    int Abort();
    int Succeed();

    SetupSession& session_;
    WorkerUi& ui_;
    InstallSteps steps_;
    RegistryKey key_{HKEY_LOCAL_MACHINE};
    InstallTransaction* transaction_ = nullptr;
    FileEntry entry_;
    int32_t done_ = 0;
    int32_t total_ = 0;
    int percent_ = 0;  // the bar's position: an undoing moves it back from there
};

// The worker's thread handle; closing it does not stop the thread.
class WorkerThread {
public:
    WorkerThread() = default;
    explicit WorkerThread(HANDLE handle) : handle_(handle) {}

    explicit operator bool() const { return handle_.IsOpen(); }
    // Blocks until the thread has returned (the product never waits; tests do).
    void Wait() const;

private:
    OwnedHandle handle_;
};

// Clears the cancel request flag and starts the worker on a new thread. When the thread cannot be
// created the installation ends at once through ui.EndInstall(false), so no page waits forever;
// the returned handle is then empty.
WorkerThread StartInstallWorker(SetupSession& session, WorkerUi& ui, InstallSteps steps);

}  // namespace tarv
