/*
 * Turns each reported problem into one line of text and keeps the lines in call order, with errors
 * counted apart from warnings.
 */
#include "diagnostics.h"

namespace tarvpack {
namespace {

std::string Compose(const std::string& where, const char* kind, const std::string& message) {
    std::string text = where.empty() ? std::string() : where + ": ";
    return text + kind + message;
}

}  // namespace

void Diagnostics::Error(ExitCode code, const std::string& where, const std::string& message) {
    // Later errors leave the code alone, so kExitInput followed by kExitOutput still exits with 3.
    if (exitCode_ == kExitOk) exitCode_ = code;
    ++errors_;
    messages_.push_back(Compose(where, "error: ", message));
}

void Diagnostics::Warning(const std::string& where, const std::string& message) {
    messages_.push_back(Compose(where, "warning: ", message));
}

std::string Where(const std::string& file, int line) {
    return line > 0 ? file + ":" + std::to_string(line) : file;
}

}  // namespace tarvpack
