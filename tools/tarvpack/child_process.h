// Running another program (osslsigncode) without a shell: the program's path and its arguments as
// a vector, so that no file name or text can change what runs, and its output collected for the
// error message.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tarvpack {

// The first regular file `name` (on Windows `name`.exe) in the folders that PATH lists; empty when
// there is none. An empty PATH entry stands for the current folder on POSIX systems, as it does for
// the shell; Windows' implicit search of the current folder is left out.
std::filesystem::path FindOnPath(const std::string& name);

struct ChildRun {
    bool started = false;
    std::string failure;  // why it could not be started, or how it ended when not with an exit code
    int exitCode = -1;    // when it ended with one
    std::string output;   // its standard output and error, interleaved; the first 64 KiB
};

// Runs `program` (a path) with `args` (argv[1]...) and waits for it. Standard input is the null
// device, and the program has no terminal (POSIX: a session of its own) or console (Windows) to
// ask on, so a key that wants a password it was not given fails at once instead of waiting for a
// typist who is not there.
ChildRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

// The command line that a Windows program's C runtime splits back into exactly `args`
// (CreateProcess takes one string, not a vector).
std::string WindowsCommandLine(const std::vector<std::string>& args);

}  // namespace tarvpack
