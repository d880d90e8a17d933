/*
 * Joins the stamp from decimal texts: MakeRunStamp reads the local clock once, so all parts belong
 * to the same moment, and FormatRunStamp pads and strings them together.
 */
#include "paths/run_stamp.h"

#include <windows.h>

#include "text/decimal.h"

namespace tarv {
namespace {

// Values are expected to be 0 to 99: 7 gives "07", 42 stays "42".
BoundString TwoDigits(int value) { return value < 10 ? "0" + DecimalText(value) : DecimalText(value); }

}  // namespace

BoundString FormatRunStamp(const RunStampTime& time) {
    return DecimalText(time.year) + TwoDigits(time.month) + TwoDigits(time.day) + TwoDigits(time.hour) +
           TwoDigits(time.minute) + TwoDigits(time.second) + DecimalText(time.milliseconds);
}

BoundString MakeRunStamp() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return FormatRunStamp(RunStampTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                                       now.wMilliseconds});
}

}  // namespace tarv
