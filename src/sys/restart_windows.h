// Restarting Windows: from the setup's finish page, and from the uninstaller when files in use
// wait for the restart. Both call it through a function object so that tests can put something
// harmless in its place.
#pragma once

#include <functional>

namespace tarv {

using RestartFunction = std::function<void()>;

// Enables the shutdown privilege of this process and restarts the computer, forced. Results are
// not checked: the wizard closes either way.
void RestartWindows();

}  // namespace tarv
