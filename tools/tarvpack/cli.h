// The tarvpack command line: parses the arguments, runs one command and returns its exit code.
// The executable's main() and the tests both call it.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "exit_codes.h"

namespace tarvpack {

extern const char* const kVersion;

struct CliEnvironment {
    // Where the default language file is looked for, in order.
    std::vector<std::filesystem::path> defaultLanguageFiles;
    // Where the setup program is looked for when build has no --stub, in order: the installed
    // kit's, then the release build of the tree the packer was built in.
    std::vector<std::filesystem::path> defaultStubs;
    // Standard error is a terminal: show a progress line while packing.
    bool terminal = false;
};

// `args` without the program name.
ExitCode RunTarvpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const CliEnvironment& environment);

}  // namespace tarvpack
