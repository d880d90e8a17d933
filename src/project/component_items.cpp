#include "project/component_items.h"

namespace tarv {

ComponentAction ComponentActionOf(const BoundString& item) {
    const int dot = item.ReverseFind('.');
    // Without a dot the whole item but its first character stands for the extension, so only a
    // four-character name such as "xexe" matches.
    const BoundString extension = (dot > 0 ? item.Mid(dot + 1) : item.Mid(2)).Upper();
    if (extension == "OCX" || extension == "DLL") return ComponentAction::kRegister;
    if (extension == "EXE") return ComponentAction::kRun;
    return ComponentAction::kOpen;
}

}  // namespace tarv
