// The exit codes of the tarvpack command, for every command: the numbers of docs/tarvpack.md,
// which scripts test. They are the packer's own table, not the setup program's
// (program/exit_codes.h): a damaged set is 1 here and 7 there.
#pragma once

namespace tarvpack {

enum ExitCode : int {
    kExitOk = 0,
    kExitDamaged = 1,  // a setup file or volume is damaged, truncated, missing or of another set
    kExitUsage = 2,    // the command line is wrong
    kExitInput = 3,    // build: bad description, project, source file or stub; a limit exceeded;
                       // build, sign: a key, certificate or password file that cannot be read
    kExitOutput = 4,   // an output could not be written
    kExitSigning = 5,  // signing failed: osslsigncode missing or refusing (a wrong password, a key it
                       // cannot use), or its signed file not reading back as the setup file
};

}  // namespace tarvpack
