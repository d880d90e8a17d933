// RunLog: the plain-text log that /LOG asks for, for an administrator to read after a run. UTF-8
// with a byte order mark, one line per event with the time of day; texts arrive in the system
// code page and are converted. Lines are kept in memory and written in large pieces, after each
// failure and at the end; a log that cannot be written never stops the run. Lines may come from
// two threads (the wizard's and the install worker's).
#pragma once

#include <windows.h>

#include <string>

#include "text/bound_string.h"
#include "text/event_log.h"

namespace tarv {

class RunLog : public EventLog {
public:
    RunLog();
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Keeps the lines that come before Open in memory, for a run that learns its log's name (the
    // product's) only after its first events.
    void Collect() { collecting_ = true; }
    // Creates (or empties) the file and writes the byte order mark and the lines collected so
    // far. False when it cannot be created; the log then stays closed, drops what it collected and
    // every call does nothing.
    bool Open(const BoundString& path);
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    const BoundString& Path() const { return path_; }

    // One line: "hh:mm:ss.mmm " and the text.
    void Line(const BoundString& text) override;
    // A failure: the text, then the Windows error code and the system's message for it. Written
    // to the file at once, so that it survives whatever comes next.
    void Failure(const BoundString& text, unsigned long error) override;
    // Writes what is kept so far.
    void Flush() override;

    // "<temp folder>\<name> <yyyymmdd-hhmmss>.log", with the characters that a file name cannot
    // hold in `name` replaced by "_".
    static BoundString DefaultPath(const BoundString& name);

private:
    void Append(const BoundString& text, const std::string& tail, bool failure);
    void FlushLocked();

    CRITICAL_SECTION lock_;
    bool collecting_ = false;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    BoundString path_;
    std::string pending_;
};

// The system's message for a Windows error code, in UTF-8 without its line end ("" if none).
std::string WindowsErrorText(DWORD error);

// A text in the system code page as UTF-8.
std::string AnsiToUtf8(const BoundString& text);

}  // namespace tarv
