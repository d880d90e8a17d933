// The exit codes of setup.exe and Tarv-UnInstall.exe: one table for both programs, documented in
// docs/exit-codes.md. An administrator's script reads them after a silent run.
#pragma once

namespace tarv {

enum ExitCode : int {
    kExitSuccess = 0,           // installed, or removed (the wizard closed as always)
    kExitNoSetupData = 1,       // setup: not a setup file, or no setup data in it
    kExitTempFiles = 2,         // setup: the temp files could not be written
    kExitPreInstallVeto = 3,    // setup: the pre-install program declined
    kExitCancelled = 4,         // the user cancelled (at a question or during the work)
    kExitFailed = 5,            // something could not be installed or removed
    kExitAlreadyRunning = 6,    // the same product's setup or uninstaller is running already
    kExitDamaged = 7,           // setup: the setup file or a volume is damaged or incomplete
    kExitBadOption = 8,         // a command-line option is wrong
    kExitLogUnusable = 9,       // uninstaller: the uninstall log is missing or damaged
    kExitRefused = 10,          // uninstaller: the log names a folder that is never removed
    kExitInternalError = 11,    // the program ran out of memory or met a fault of its own
    kExitNewerInstalled = 12,   // setup: a newer version of the product is installed; nothing changed
    kExitLinkFound = 13,        // uninstaller: a link on the way to an item stopped the removal
    kExitDiskFull = 14,         // setup: a file could not be written because the drive is full
    kExitRestartNeeded = 3010,  // done; a restart finishes it (files in use)
};

}  // namespace tarv
