// Diagnostics: the errors and warnings of one tarvpack command, each naming the file and line it
// is about, and the exit code that the first error stands for.
#pragma once

#include <string>
#include <vector>

#include "exit_codes.h"

namespace tarvpack {

class Diagnostics {
public:
    // `where` is "file:line", "file" or empty.
    void Error(ExitCode code, const std::string& where, const std::string& message);
    void Warning(const std::string& where, const std::string& message);

    bool HasErrors() const { return exitCode_ != kExitOk; }
    int ErrorCount() const { return errors_; }
    // The code of the first error; kExitOk when there is none.
    ExitCode Code() const { return exitCode_; }
    // Every message in the order given, each "where: error: text" or "where: warning: text".
    const std::vector<std::string>& Messages() const { return messages_; }

private:
    std::vector<std::string> messages_;
    ExitCode exitCode_ = kExitOk;
    int errors_ = 0;
};

// "file:line" (just "file" for line 0).
std::string Where(const std::string& file, int line);

}  // namespace tarvpack
