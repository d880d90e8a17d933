// Restarting Windows from the finish page. The frame calls it through a function object so that
// tests can put something harmless in its place.
#pragma once

#include <functional>

namespace tarv {

using RestartFunction = std::function<void()>;

// Enables the shutdown privilege of this process and restarts the computer, forced. Results are
// not checked: the wizard closes either way.
void RestartWindows();

}  // namespace tarv
