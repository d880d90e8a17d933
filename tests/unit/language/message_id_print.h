// Lets GoogleTest print a MessageId as its number in failure messages.
#pragma once

#include <ostream>

#include "text/message_id.h"

namespace tarv {

inline void PrintTo(MessageId id, std::ostream* os) { *os << "MessageId " << static_cast<unsigned>(id); }

}  // namespace tarv
