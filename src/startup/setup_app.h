// The start-up sequence of setup.exe: one pass from the program's own file to the end of the
// wizard. It reads the setup data, extracts the temp files behind the loading dialog, shows the
// splash, sets the wizard's defaults, runs the pre-install program, runs the wizard and deletes
// the run's temp files on every way out.
#pragma once

#include <functional>

#include "engine/setup_session.h"
#include "payload/payload_reader.h"
#include "program/command_line.h"
#include "program/exit_codes.h"
#include "sys/process_launch.h"
#include "text/bound_string.h"

namespace tarv {

// What start-up runs but does not own.
struct StartupParts {
    // Shows the wizard modally over the prepared session. Empty: no wizard.
    std::function<void(SetupSession&)> wizard;
    // Asked for a missing volume while the loading dialog extracts the temp files. Null: a
    // missing volume fails the extraction, as a cancelled prompt would.
    VolumePrompt* volumePrompt = nullptr;
};

// The start-up pass over the setup file at `setupPath`. Expects the common controls and OLE to be
// initialised on this thread (SetupUiScope) unless the run is silent. Every end passes through
// CleanUpTempFiles. Without options the pass is the interactive one; `options` add:
//   /S     nothing is shown: no loading dialog, splash, wizard or message box; the installation
//          runs with the proposed choices (RunSilentInstall);
//   /D=    the install folder, in place of the proposed one (a full path within the page's rules,
//          else kExitBadOption);
//   /LOG   the run log, opened once the product is known (its name is in the default file name);
//   /?     the options in a message box; a wrong option: a message box naming it and kExitBadOption;
//   /ALLOWDOWNGRADE  a silent run replaces a newer installed version instead of ending with
//          kExitNewerInstalled (the wizard asks).
// One setup per product at a time: a second one ends with kExitAlreadyRunning. Before the first page,
// an installation of the product that a crash interrupted is brought to its end (and said), and
// the product's installed version is compared with this one's: a newer one is replaced only when
// the user agrees (silently: with /ALLOWDOWNGRADE). Whatever the run changed and did not commit is
// undone on every way out.
// A setup file that is damaged or incomplete (its integrity record, its project, its language
// file, a volume) ends with kExitDamaged and a message with built-in texts: before anything is
// installed when start-up finds it, or with what was installed so far when a volume fails during
// the installation.
ExitCode RunSetup(SetupSession& session, const BoundString& setupPath, const StartupParts& parts,
                    const CommandLineOptions& options = CommandLineOptions());

// The name of the mutex that one running setup of the product holds (from the project's
// ProjectName field, case ignored).
BoundString SetupMutexName(const BoundString& projectName);

// The exit code of a run after its installation, from what the session recorded: the one mapping
// of InstallEnd for the wizard and the silent run. Where the two differ, `session.silent`
// decides: a missing volume is a cancel at the volume prompt for the wizard and a failure for a
// silent run (nobody was asked), and an installation that never started is the wizard closed
// before it, but a failure of a silent run.
ExitCode ExitCodeOfInstall(const SetupSession& session);

// The wizard's defaults: the program folder value (the first Description of the shortcut task's
// GetValue sub-tasks), the product key path, and the install folder value (the project's
// InstallPath, or the Path that an earlier installation left under the product's key).
void SetWizardDefaults(SetupSession& session);

// The Path value under HKLM product key path + "\" + the project's ProjectName field. The key is
// opened with create, so a first run leaves the product's empty key behind. Empty when none.
BoundString ReadEarlierInstallPath(const SetupSession& session);

// Shows the splash when the project asks for one and its picture can be read. True when shown.
bool ShowSplash(SetupSession& session);

// Runs the pre-install program when the project names one. False when it exited with 0: the
// setup must end. A program that cannot be started lets the setup go on.
bool RunPreInstallProgram(SetupSession& session);

// The common controls and OLE (for the web browser control of the licence and readme pages) for
// the life of the object, on the calling thread.
class SetupUiScope {
public:
    SetupUiScope();
    ~SetupUiScope();
    SetupUiScope(const SetupUiScope&) = delete;
    SetupUiScope& operator=(const SetupUiScope&) = delete;

private:
    bool oleInitialised_ = false;
};

}  // namespace tarv
