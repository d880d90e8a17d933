// After an upgrade, a repair, a move or a downgrade has committed: the installation it replaced is
// removed as its uninstaller would remove it, with every safety rule, but for what the new
// installation has too (its files, fonts, shortcuts, components, registry values and registration)
// and for the files all products share. The journal says which installation that was, and keeps
// a copy of its uninstall log and its registration as they were before the new one was written.
#pragma once

#include "text/event_log.h"
#include "transaction/recovery.h"
#include "uninstall/removal_plan.h"
#include "uninstall/remover.h"
#include "uninstall/uninstall_log.h"
#include "uninstall/uninstall_texts.h"

namespace tarv {

// The earlier installation's removal plan without what the new one has. `newLog` is the new
// installation's uninstall log; when it is not readable, only the earlier installation's own
// registration goes (its entry, its log, its uninstall shortcut, its version key), nothing that
// the new installation might use. `earlierLog` is the earlier installation's log (its full path).
RemovalPlan LeftoversOfEarlier(const RemovalPlan& earlierPlan, const UninstallLog& newLog,
                               const BoundString& newVersion, const BoundString& earlierLog);

// The whole removal for a committed journal: the plan made from the journal's record of the
// earlier installation, carried out through `ui`. Nothing when the journal names none.
RemovalOutcome RemoveEarlierInstallation(const JournalState& journal, RemovalUi& ui, const UninstallTexts& texts,
                                         EventLog* log);

}  // namespace tarv
