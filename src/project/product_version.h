// Product versions compared as people read them: "2.10" is newer than "2.9". The setup uses it to
// tell an upgrade, a repair and a downgrade apart.
#pragma once

#include "text/bound_string.h"

namespace tarv {

// Compares two ProductVersion texts part by part, the parts separated by ".":
//   - two parts of digits only compare as numbers (leading zeros do not count: "07" is 7);
//   - any other pair of parts compares as text, byte by byte with a-z taken as A-Z ("2.0a" and
//     "2.0A" are the same version);
//   - a version that runs out of parts goes on with "0" parts, and an empty part is "0" ("2" is
//     "2.0" and "2.0.0"; "" is "0");
//   - blanks around the whole version are not part of it.
// Returns a negative number when `a` is older than `b`, 0 when they are the same version, a
// positive number when `a` is newer.
int CompareProductVersions(const BoundString& a, const BoundString& b);

}  // namespace tarv
