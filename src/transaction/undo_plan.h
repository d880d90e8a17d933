// The undoing of an installation: its journal's records, newest first, as a removal plan of the
// uninstaller's checked steps (a file deleted only when nothing on the way to it is a link, a
// folder and a key only when empty, a backup moved back with its times and attributes, a value
// given back its old data), and what is done with the journal afterwards.
#pragma once

#include <vector>

#include "text/bound_string.h"
#include "text/event_log.h"
#include "transaction/journal_record.h"
#include "uninstall/removal_plan.h"
#include "uninstall/remover.h"

namespace tarv {

// `begun`, when given, tells per record whether its change may have started (records of files
// announced but never begun are passed over); without it, every record counts. A record's temp
// file name, when not empty, is deleted too. Components that were registered before this
// installation replaced their file are registered again at the end, once their files are back.
RemovalPlan MakeUndoPlan(const std::vector<JournalRecord>& records, const std::vector<bool>* begun = nullptr);

// Carries the plan out (the phase of an undoing: no cancel check); `installFolder` bounds the
// check for links (empty: none is trusted).
RemovalOutcome RunUndoPlan(const RemovalPlan& plan, RemovalUi& ui, EventLog* log, const BoundString& installFolder);

// After an undoing: the journal folder goes when nothing failed (the backups that are to be put
// back at the restart go only after it). When something failed and `keepOnFailure`, the journal
// stays, so that the next run tries again; otherwise what is left is said in the log.
void FinishUndo(const BoundString& folder, const RemovalOutcome& outcome, EventLog* log, bool keepOnFailure = true);

}  // namespace tarv
