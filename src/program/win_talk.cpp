#include "program/win_talk.h"

namespace tarv {

int Talk::Ask(const BoundString& text, UINT flags) const {
    if (silent_) return 0;
    return MessageBoxA(nullptr, text.CStr(), caption_.CStr(), flags | MB_SETFOREGROUND);
}

}  // namespace tarv
