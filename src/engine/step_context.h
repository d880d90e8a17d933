// What the install worker's late steps (shortcuts, fonts, registry operations, components, junk
// files) need from the session: the two folder values, the run log and the worker's cancel check. Passed in,
// so the steps run headless in tests without a session or a window.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "text/bound_string.h"
#include "text/event_log.h"

namespace tarv {

class InstallTransaction;

struct FolderContext {
    // The install folder value, as "[InstallDir]" expands it (a drive root keeps its backslash).
    BoundString install_folder;
    // The expanded program group folder with a trailing backslash, or empty when the user chose
    // no program folder.
    BoundString program_folder;
    // Where each font, component, junk file and shortcut is written down (none: nowhere).
    EventLog* log = nullptr;
    // A silent run: a program that cannot be started is not reported on the screen.
    bool silent = false;
    // The run's transaction: each change is recorded there first (none: changes are made as
    // they come, and nothing undoes them).
    InstallTransaction* changes = nullptr;
    // Where the component step lists each component it registered through Regsvr32: its path and
    // the digest of its file as registered (none: nowhere).
    std::vector<std::pair<BoundString, BoundString>>* registered_components = nullptr;
};

// The worker's cancel check, run at each of a step's check points. Returns true when the user
// chose to abort the installation; the step then returns false at once.
using CancelCheck = std::function<bool()>;

}  // namespace tarv
