// Diagnostics: the errors and warnings of one tarvpack command, each naming the file and line it
// is about, and the exit code that the first error stands for.
#pragma once

#include <string>
#include <vector>

namespace tarvpack {

// Exit codes of the tarvpack command.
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
