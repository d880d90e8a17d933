// After a crash, a killed process or a power cut: the journals that a run of the setup left
// without a commit or a rollback, found by the next run of the setup (for its product) or of the
// uninstaller (for the log it is asked to remove), and brought to an end: undone when the run
// had not committed, finished when it had.
#pragma once

#include <vector>

#include "sys/owned_handle.h"
#include "text/bound_string.h"
#include "text/event_log.h"
#include "transaction/earlier_installation.h"
#include "transaction/install_transaction.h"
#include "transaction/journal_record.h"
#include "uninstall/remover.h"

namespace tarv {

// What a journal folder says.
struct JournalState {
    BoundString folder;
    std::vector<JournalRecord> records;
    bool committed = false;
    TransactionProduct product;
    BoundString installFolder;  // the last kInstallFolder record's
    BoundString logPath;        // the uninstall log the run writes there
    std::vector<BoundString> logPaths;  // every one the run named (the folder may have changed)
    EarlierInstallation earlier;
    BoundString earlierLogCopy;  // the earlier log's copy in the folder (full path), empty when none
};

// The folders below the journal roots that hold a journal.
std::vector<BoundString> JournalFolders();

// Reads a journal without taking it: another process may be writing it. False when it cannot be
// read or has no header.
bool ReadJournal(const BoundString& folder, JournalState* state);

// The journals of the product named `projectName`, and those whose run writes or replaces the
// uninstall log `logPath`, or installs the product title that its name carries (case ignored):
// a run killed before it named its folder is found by its title.
std::vector<BoundString> JournalsOfProduct(const BoundString& projectName);
std::vector<BoundString> JournalsOfLog(const BoundString& logPath);

// A journal that this process has taken: no running setup holds it, and no other process can
// take it while this one does.
class TakenJournal {
public:
    // False when it is in use (`inUse` set: a setup is running with it) or cannot be read.
    bool Take(const BoundString& folder, bool* inUse);
    const JournalState& State() const { return state_; }
    // Undoes what the journal records, newest first, and drops it (also when some items could not
    // be undone: the log says which).
    RemovalOutcome RollBack(RemovalUi& ui, EventLog* log);
    // Drops the journal and its backups: the commit it records has been finished.
    void Drop(EventLog* log);
    // Lets go without dropping: another process takes it over.
    void Release() { handle_.Reset(); }

private:
    OwnedHandle handle_;
    JournalState state_;
};

}  // namespace tarv
