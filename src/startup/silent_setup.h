// The installation of a silent run (/S): what the wizard would do with every proposed choice,
// without a window. The licence counts as accepted, the user information and program folder stay
// as proposed, a file that cannot be written or a missing volume stops the installation at once,
// the finish page's programs are not started and Windows is never restarted.
#pragma once

#include "engine/setup_session.h"
#include "startup/setup_app.h"

namespace tarv {

// Runs after start-up has set the defaults and the pre-install program has agreed. Checks and
// uses the install folder value as the wizard would on its way to the progress page (kExitBadOption
// when it came from /D= and cannot be used, kExitFailed otherwise), walks the project's executed
// pages up to the progress page and installs on the calling thread; then ExitCodeOfInstall:
// kExitRestartNeeded when the project's finish page offers a restart (or files in use wait for
// it), kExitFailed when the installation stopped or the project shows no progress page.
ExitCode RunSilentInstall(SetupSession& session, bool folderFromCommandLine);

}  // namespace tarv
