// EventLog: where a run writes down what it did, one line per event, for an administrator to read
// afterwards. The portable parts (the payload reader) and the Win32 parts report through it; the
// programs' run log is the one implementation. Texts are in the system code page.
#pragma once

#include <cstdarg>

#include "text/bound_string.h"

// Log lines are written as formats so that the many log calls stay small in the programs; the
// compiler checks each format against its arguments.
#if defined(__MINGW32__)
#define TARV_LOG_FORMAT(format_index, first_arg) __attribute__((format(gnu_printf, format_index, first_arg)))
#else
#define TARV_LOG_FORMAT(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#endif

namespace tarv {

class EventLog {
public:
    virtual void Line(const BoundString& text) = 0;
    // A failure with the system's error code for it (0 when none is known).
    virtual void Failure(const BoundString& text, unsigned long error) = 0;
    // Writes what is kept so far: before the computer restarts.
    virtual void Flush() = 0;

protected:
    ~EventLog() = default;
};

// The text of a format, by hand (the programs carry no formatted printing): %s takes a C string,
// %d and %u an int and an unsigned, %ld and %lu a long and an unsigned long, %lld and %llu their
// long long forms, %% a percent sign. Anything else is copied as it stands.
BoundString FormatLogLine(const char* format, ...) TARV_LOG_FORMAT(1, 2);
BoundString FormatLogLineV(const char* format, va_list arguments);

// A line (a failure with its system error code) in `log`; nothing when `log` is null, and then the
// format is not even read.
void LogLine(EventLog* log, const char* format, ...) TARV_LOG_FORMAT(2, 3);
void LogFailure(EventLog* log, unsigned long error, const char* format, ...) TARV_LOG_FORMAT(3, 4);

}  // namespace tarv
