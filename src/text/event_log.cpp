/*
 * Builds log text from a printf-style format and hands it to the log's Line or Failure.
 * FormatLogLine, LogLine and LogFailure open the variable arguments, pass them to FormatLogLineV
 * and close them again. That function walks the format once, taking arguments in the order the
 * conversions appear, and writes integers through AppendNumber.
 */
#include "text/event_log.h"

#include <string>

namespace tarv {
namespace {

// Digits come out lowest first and are then appended in reverse. The division loop runs at least
// once, so 0 gives "0"; a 64-bit magnitude has at most 20 digits, which the buffer holds.
void AppendNumber(std::string& text, unsigned long long magnitude, bool negative) {
    char reversed[24];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) text += '-';
    while (n > 0) text += reversed[--n];
}

void AppendSigned(std::string& text, long long value) {
    const bool negative = value < 0;
    // Negating as unsigned also covers the lowest long long, whose magnitude 9223372036854775808
    // no long long can hold.
    AppendNumber(
        text,
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value),
        negative);
}

}  // namespace

BoundString FormatLogLineV(const char* format, va_list arguments) {
    std::string text;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            text += *p;
            continue;
        }
        const char* start = p;
        int longs = 0;
        while (p[1] == 'l' && longs < 2) {
            ++p;
            ++longs;
        }
        const char kind = *++p;
        if (kind == 's' && longs == 0) {
            const char* piece = va_arg(arguments, const char*);
            if (piece != nullptr) text += piece;
        } else if (kind == 'd') {
            // Only the chosen va_arg is evaluated, so one argument is taken, at the width the l's
            // state.
            AppendSigned(text, longs == 0   ? va_arg(arguments, int)
                               : longs == 1 ? va_arg(arguments, long)
                                            : va_arg(arguments, long long));
        } else if (kind == 'u') {
            AppendNumber(text,
                         longs == 0   ? va_arg(arguments, unsigned)
                         : longs == 1 ? va_arg(arguments, unsigned long)
                                      : va_arg(arguments, unsigned long long),
                         false);
        } else if (kind == '%' && longs == 0) {
            text += '%';
        } else {
            // Not ours: kept as written, so a stray percent sign never eats an argument.
            if (kind == '\0') --p;
            // For a format ending in "50%", the step back above leaves p on the percent sign, so
            // the loop's own increment lands on the terminator and not past it.
            text.append(start, static_cast<std::size_t>(p - start + 1));
        }
    }
    return BoundString(std::move(text));
}

BoundString FormatLogLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    BoundString text = FormatLogLineV(format, arguments);
    va_end(arguments);
    return text;
}

void LogLine(EventLog* log, const char* format, ...) {
    if (log == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    const BoundString text = FormatLogLineV(format, arguments);
    va_end(arguments);
    log->Line(text);
}

void LogFailure(EventLog* log, unsigned long error, const char* format, ...) {
    if (log == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    const BoundString text = FormatLogLineV(format, arguments);
    va_end(arguments);
    log->Failure(text, error);
}

}  // namespace tarv
