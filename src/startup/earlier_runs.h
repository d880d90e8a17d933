// What start-up finds before the first page: an installation of this product that a crash, a
// killed process or a power cut interrupted (brought to its end first: undone, or finished when
// it had committed), and the installation of the product that is on the computer already, whose
// version tells an upgrade, a repair and a downgrade apart.
#pragma once

#include "engine/setup_session.h"

namespace tarv {

enum class Recovery {
    kNothing,   // no interrupted installation of the product
    kUndone,    // one was undone
    kFinished,  // one had committed: the uninstaller finished it
    kInUse,     // another setup of the product is running with its journal
};

// Brings every journal of the session's product to its end; the run log says what was done. The
// title of the installation it concerned goes to `title`.
Recovery RecoverInterruptedInstallations(SetupSession& session, BoundString* title);

enum class VersionStep {
    kFirstInstallation,
    kUpgrade,    // a lower version is installed
    kRepair,     // the same version is installed (in the same folder, or it moves)
    kDowngrade,  // a higher version is installed
};

// Finds the installed product (session.earlier) and compares its version with this setup's.
VersionStep DetectEarlierInstallation(SetupSession& session);

}  // namespace tarv
