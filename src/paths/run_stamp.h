// The run stamp: digits made from the local time at start-up, put in front of the names of the
// run's temp files so that two runs never share one.
#pragma once

#include "text/bound_string.h"

namespace tarv {

// A local time as GetLocalTime gives it.
struct RunStampTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// The year and the milliseconds with as many digits as they need, the other parts with two each
// (2004-05-01 03:49:42.007 gives "200405010349427").
BoundString FormatRunStamp(const RunStampTime& time);

// The stamp for the present local time. The caller keeps it for the whole run.
BoundString MakeRunStamp();

}  // namespace tarv
