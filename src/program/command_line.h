// The command line of setup.exe and Tarv-UnInstall.exe, read in one place: a few options that
// begin with "/", case ignored, before anything else. Without options both programs behave as
// they always did.
//
//   /S            silent: no window at all; the exit code tells the result
//   /LOG          a plain-text log in the temp folder;  /LOG=FILE  the log in FILE (quotes allowed:
//                 /LOG="C:\My Logs\x.log" or "/LOG=C:\My Logs\x.log")
//   /D=PATH       setup only: the install folder; the rest of the line, blanks included, no quotes
//   /ALLOWDOWNGRADE  setup only: a silent run may replace a newer installed version of the product
//   /TRANSACTION=FOLDER  uninstaller only: bring the install journal in FOLDER to its end (the
//                 setup's commit hands it the earlier version's leftovers); no log path then
//   /? or /HELP   the options in a message box
//
// The uninstaller takes the uninstall log's path after its options: the whole rest of the line,
// blanks included (the Uninstall entry writes it unquoted), or a quoted path.
#pragma once

#include "text/bound_string.h"

namespace tarv {

enum class ProgramKind { kSetup, kUninstaller };

struct CommandLineOptions {
    bool silent = false;
    bool help = false;
    bool log = false;               // /LOG or /LOG=FILE
    BoundString logFile;            // empty for /LOG alone: the program picks a file
    bool hasInstallFolder = false;  // /D=
    BoundString installFolder;
    bool allowDowngrade = false;  // /ALLOWDOWNGRADE
    BoundString transaction;      // /TRANSACTION=, quotes removed
    BoundString target;  // the uninstaller's log path, quotes removed
    // The option or argument that could not be taken, as it was written; empty when the line is
    // fine. The options before it are filled in, so /S still keeps the program quiet.
    BoundString error;

    bool Ok() const { return error.IsEmpty(); }
};

// Reads `tail`, the command line after the program's own name.
CommandLineOptions ParseCommandLine(const BoundString& tail, ProgramKind kind);

// The command line after the program's name: a quoted first word up to its closing quote; else
// `modulePath` when the line begins with it (case ignored), so that an unquoted program path with
// blanks is skipped whole; else the first word up to a blank or tab. Blanks after it are skipped.
BoundString CommandLineTail(const BoundString& commandLine, const BoundString& modulePath);

}  // namespace tarv
