// The end of a committed installation: when it replaced an earlier installation of the product
// (an upgrade, a repair, a move, an allowed downgrade), the shared uninstaller removes that
// installation as it would remove it, with all its safety rules, but for what this installation
// has too; then the journal and its backups go.
#pragma once

#include "engine/setup_session.h"

namespace tarv {

// After the worker's commit. True when files in use keep something of the earlier installation
// until the next restart. When the uninstaller cannot be run, its leftovers stay (the run log
// says so) and the journal goes all the same: the product is installed.
bool FinishCommit(SetupSession& session);

// The uninstaller's arguments that hand it the committed journal in `journalFolder`: silent,
// with its own run log beside the setup's when there is one. The uninstaller is started by its
// path (RunAndWait).
BoundString CommitArguments(const BoundString& journalFolder, const BoundString& setupLogFile);

}  // namespace tarv
