// RunLog: the plain-text log that /LOG asks for, for an administrator to read after a run. UTF-8
// with a byte order mark, one line per event with the time of day; texts arrive in the system
// code page and are converted. Lines are kept in memory and written in large pieces, and at the
// end; a log that cannot be written never stops the run.
#pragma once

#include <windows.h>

#include <string>

#include "text/bound_string.h"

namespace tarv {

class RunLog {
public:
    RunLog() = default;
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Creates (or empties) the file and writes the byte order mark. False when it cannot be
    // created; the log then stays closed and every call does nothing.
    bool Open(const BoundString& path);
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    const BoundString& Path() const { return path_; }

    // One line: "hh:mm:ss.mmm " and the text.
    void Line(const BoundString& text);
    // A failure: the text, then the Windows error code and the system's message for it.
    void Failure(const BoundString& text, DWORD error);
    // Writes what is kept so far.
    void Flush();

    // "<temp folder>\<name> <yyyymmdd-hhmmss>.log", with the characters that a file name cannot
    // hold in `name` replaced by "_".
    static BoundString DefaultPath(const BoundString& name);

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    BoundString path_;
    std::string pending_;
};

// The system's message for a Windows error code, in UTF-8 without its line end ("" if none).
std::string WindowsErrorText(DWORD error);

// A text in the system code page as UTF-8.
std::string AnsiToUtf8(const BoundString& text);

}  // namespace tarv
