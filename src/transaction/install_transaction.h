// InstallTransaction: one run of the setup as a transaction. Before each change the run makes
// (a folder, a file, a registry key or value, a font, a component, a program run), a record of it
// goes to the journal, and whatever the change would destroy (a file replaced or deleted, the old
// data of a registry value) is kept, so that the run can be undone from any point: after a cancel,
// a failure, or a crash that the next run finds. A file that was there is moved to its backup
// before the new one is written, and comes back when the write fails; the new file is created
// afresh and held without sharing until it is whole, so nobody reads it half written. A file in
// use is not replaced: the new one waits beside it under a temp name for the next restart.
//
// The journal and the backups live in a folder of their own below the journal root, which only
// administrators can change (the install folder may be writable by users). The running setup
// holds the journal open without write or delete sharing: a journal that can be opened alone
// belongs to a run that has ended without a commit or a rollback (recovery.h).
//
// Durability: each record is handed to the system before its change begins, so a killed process
// loses nothing. The records of a batch of files, and the record before any change that destroys
// something (a file replaced or deleted), are also forced to the disk before the change, against
// a power cut.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "payload/stdio_file.h"
#include "sys/owned_handle.h"
#include "sys/registry_key.h"
#include "sys/restart_folder.h"
#include "text/bound_string.h"
#include "text/event_log.h"
#include "transaction/earlier_installation.h"
#include "transaction/journal_record.h"
#include "uninstall/remover.h"

namespace tarv {

struct TransactionProduct {
    BoundString name;     // ProjectName
    BoundString version;  // ProductVersion
    BoundString title;    // name + " " + version
};

// The journal file and the earlier installation's log copy in a journal folder.
inline constexpr char kJournalFileName[] = "journal.txt";
inline constexpr char kEarlierLogCopyName[] = "earlier.xml";

// Creates a new file at `path` for writing, held without sharing until it is closed: never opened
// where a file or a link is already (what a user could have put there would otherwise be written
// through). Empty when it cannot be created.
UniqueFile OpenNewFile(const BoundString& path);

class InstallTransaction : public RegistryChangeObserver {
public:
    InstallTransaction() = default;
    ~InstallTransaction();
    InstallTransaction(const InstallTransaction&) = delete;
    InstallTransaction& operator=(const InstallTransaction&) = delete;

    // Where the journals live: "[Windows Directory]\TarvInstall\Journal", made with a DACL for
    // SYSTEM and Administrators only. `create` makes the folders that are missing. Empty when it
    // cannot be had: then nothing is installed (a journal in a folder a user can write would let
    // him steer what an elevated program undoes).
    static BoundString JournalRoot(bool create);
    // The journal root as a list, for the search after a crash.
    static std::vector<BoundString> JournalRoots();
    // The journal folder's name for a product: 16 hexadecimal digits of the SHA-256 of its
    // upper-cased ProjectName.
    static BoundString JournalName(const BoundString& projectName);

    // Starts the journal of `product` in a new folder below the journal root, with its header and
    // what it knows of `earlier` (a copy of its uninstall log included). False when the journal
    // cannot be written, or the product has a journal already (recover it first).
    bool Begin(const TransactionProduct& product, const EarlierInstallation& earlier, EventLog* log);
    bool IsActive() const { return journal_.IsOpen(); }
    bool IsCommitted() const { return committed_; }
    // A record could not be written: nothing more may change, and the installation must stop.
    bool Broken() const { return broken_; }
    const BoundString& Folder() const { return folder_; }
    const TransactionProduct& Product() const { return product_; }
    const EarlierInstallation& Earlier() const { return earlier_; }
    int RecordCount() const { return written_; }

    // Where the installation goes (again when it changes).
    bool NoteInstallFolder(const BoundString& installFolder, const BoundString& logPath);
    const BoundString& InstallFolder() const { return installFolder_; }

    // ---- Folders: each missing level of the chain recorded, then created (CreateFolderChain's
    // rules). The folders this run made are remembered: what goes into them was not there.
    void CreateFolderChain(const BoundString& path);

    // ---- Files that the payload reader writes. AnnounceFile takes the next file of a batch
    // (whether a file was there, and then its backup's name); WriteAnnounced writes the batch's
    // records and forces them to the disk before the first of them is written. Returns the
    // file's slot, -1 once the transaction is broken.
    // `ahead`: a file that is there may be moved aside before the worker gets to it (not for a
    // line the worker may still pass over, such as the uninstaller's when a newer one stays).
    int AnnounceFile(const BoundString& path, bool ahead = true);
    bool WriteAnnounced();
    // Where the slot's bytes are to be written, created new there (never opened where something
    // is already) and held without sharing until it is whole, so that nobody reads it half
    // written: the file's own path, once a file that was there has been moved to its backup; or,
    // when that file is in use, a temp name beside it. Empty when nothing may be written (the
    // file that was there stays; the system's error is the thread's last error).
    BoundString OpenSlot(int slot);
    enum class Placed {
        kInPlace,    // the new file is at its path; the file that was there is its backup
        kAtRestart,  // the file at the path is in use: the new one replaces it at the next restart
        kFailed,     // nothing changed at the path
    };
    // After the write: `written` false (it failed) removes what was written and puts the file of
    // before back.
    Placed CloseSlot(int slot, bool written);
    // The files replaced at the next restart so far.
    int PendingCount() const { return pending_; }

    // ---- Files that other code writes in place (shortcuts, the uninstall log, the language
    // section file): a file at the path is moved to its backup first. False (write nothing) when
    // it cannot be recorded or kept.
    bool BeforeWrite(const BoundString& path);
    // A junk file: moved to its backup instead of deleted. ERROR_SUCCESS, or why not (the file
    // is missing: ERROR_FILE_NOT_FOUND).
    DWORD DeleteJunkFile(const BoundString& path);
    // A font about to be added to the running system, a component about to be registered (the
    // digest of its file as it is registered, empty when unknown, and whether this run replaced a
    // file there), a program about to run.
    bool BeforeFontAdd(const BoundString& path);
    bool BeforeRegister(const BoundString& path, const std::string& digest);
    bool BeforeRun(const BoundString& path);

    // RegistryChangeObserver: the key, the value's old data, the deleted key's values.
    bool BeforeKeyCreate(HKEY root, const BoundString& path) override;
    bool BeforeValueChange(HKEY root, const BoundString& keyPath, const BoundString& name) override;
    bool BeforeKeyDelete(HKEY root, const BoundString& path) override;

    // ---- The end. Commit: everything is in place; from now on the run is finished, not undone.
    bool Commit();
    // Lets another process take the journal over (the uninstaller that removes the earlier
    // installation's leftovers); the transaction is inactive afterwards.
    void Release();
    // After Release: the journal is another process's now, and this transaction is done with it.
    void HandOver() {
        Release();
        folder_ = BoundString();
    }
    // Drops the backups and the journal: after the commit (and the earlier installation's
    // leftovers). Files in use go at the next restart.
    void Finish();
    // Undoes everything this run did, newest first, through the uninstaller's checked steps;
    // drops the journal when nothing failed. `ui` sees the progress (0 to 100) and answers no
    // question (an undoing is not stopped).
    RemovalOutcome Rollback(RemovalUi& ui);

private:
    struct FileSlot {
        BoundString path;
        BoundString temp;    // where a file in use waits for the restart
        BoundString backup;  // empty when no file was there
        int record = -1;     // its record in records_
        int move = -1;       // its place in the batch's moves aside, -1 when it has none
        bool ahead = true;   // it may be moved aside ahead of the worker
        bool toTemp = false;   // OpenSlot chose the temp name (the path is in use)
        bool settled = false;  // closed: no temp file left but a pending one
    };

    // Hands the record to the system (and, `durable`, to the disk). Marks the transaction broken
    // when it cannot.
    bool Append(RecordKind kind, std::vector<BoundString> fields, bool durable);
    bool WriteBytes(const std::string& bytes, int records);
    // The files a written batch replaces are moved aside on a thread of the system's while the
    // worker writes the ones before them (under Wine a move costs as much as writing a small
    // file). The worker waits for a file's move only when it gets to that file.
    struct MoveBatch {
        std::vector<std::pair<BoundString, BoundString>> moves;  // path, backup
        std::vector<uint32_t> results;                           // ERROR_SUCCESS or why not
        std::atomic<int> done{0};
        OwnedHandle progress;  // an event, set after each move
    };
    static DWORD WINAPI MoveProc(LPVOID batch);
    void StartMoves(int firstSlot);
    // Waits for the moves to end: before the slots change, and before a commit or an undoing.
    void JoinMoves();
    // The result of the slot's move aside (waiting for it), or of one made here.
    DWORD MoveOf(FileSlot& slot);
    bool Flush();
    BoundString NewBackupName();
    // Moves the closed temp file of a slot in use, through a handle that reached it by no link,
    // into the staging folder (made when first needed, on the drive of the first such file); its
    // source for the restart: there, or the temp name where no staging folder can be had (another
    // drive, a drive without security); empty when it cannot be moved.
    BoundString StageForRestart(const FileSlot& slot);
    // Schedules the removal of the staging folder after its files, or just lets it go.
    void FinishStaging(bool schedule);
    bool IsInFolderOfThisRun(const BoundString& path) const;
    void KillForTest(int recordsInWrite);

    TransactionProduct product_;
    EarlierInstallation earlier_;
    BoundString folder_;
    BoundString installFolder_;
    OwnedHandle journal_;
    EventLog* log_ = nullptr;
    BoundString runId_;  // in the temp names: 8 hexadecimal digits, new each run
    std::vector<JournalRecord> records_;
    std::vector<bool> begun_;  // per record: its change may have started
    std::vector<FileSlot> slots_;
    std::string batch_;  // announced records not yet written
    int batchRecords_ = 0;
    int batchFirstSlot_ = 0;
    std::unique_ptr<MoveBatch> moving_;
    OwnedHandle mover_;
    int written_ = 0;
    int backups_ = 0;
    int temps_ = 0;
    int pending_ = 0;
    bool unflushed_ = false;
    bool broken_ = false;
    bool committed_ = false;
    int killAfter_ = -1;  // test builds: end the process after that many records
    std::set<std::string> createdFolders_;  // upper-cased
    std::set<std::string> placedFiles_;     // upper-cased paths this run wrote so far
    RestartFolder staging_;  // for files in use: they wait for the restart there
    BoundString stagingRoot_;  // its drive's root, upper-cased; empty until first needed
    int staged_ = 0;           // files moved into it
};

}  // namespace tarv
