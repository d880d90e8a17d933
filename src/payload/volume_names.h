// The name of a set's volume files: volume n (2, 3, ...) is "Setup<n>.Cab", beside the setup file
// or wherever the user says it is. The packer writes them under this name, the setup looks for it.
#pragma once

#include <cstdint>

#include "text/bound_string.h"
#include "text/decimal.h"

namespace tarv {

inline BoundString VolumeFileName(int32_t number) { return BoundString("Setup") + DecimalText(number) + ".Cab"; }

}  // namespace tarv
