// A journal folder's end: its backups, the earlier installation's log copy and the journal go,
// then the folder, then the journal root's own folders when nothing else is in them.
#pragma once

#include <vector>

#include "text/bound_string.h"
#include "text/event_log.h"

namespace tarv {

// Deletes everything in the journal folder and the folder; what cannot be deleted now (in use)
// goes at the next restart. With `keepBackups`, the backups are not deleted now but only at the
// next restart, after the moves that restore some of them then.
void DropJournalFolder(const BoundString& folder, EventLog* log, bool keepBackups = false);

// Deletes the backups of a committed journal, files only, on threads of the system's: once the
// commit is recorded nothing needs them, and under Wine deleting thousands takes as long as the
// removal of the earlier version that goes on meanwhile (three threads delete in two fifths of one
// thread's time). The destructor waits for them; DropJournalFolder afterwards removes what is left.
class BackupDeleter {
public:
    explicit BackupDeleter(const BoundString& journalFolder);
    ~BackupDeleter();
    BackupDeleter(const BackupDeleter&) = delete;
    BackupDeleter& operator=(const BackupDeleter&) = delete;

private:
    static constexpr int kThreads = 3;
    struct Share {
        const std::vector<BoundString>* shards;
        int first;  // every kThreads-th shard from this one
    };
    static unsigned long __stdcall Run(void* share);

    std::vector<BoundString> shards_;
    Share shares_[kThreads];
    void* threads_[kThreads] = {};
};

}  // namespace tarv
