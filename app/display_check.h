// Whether the toolkit can open a display. Qt aborts the process when its
// platform cannot start, so the tool asks first and explains instead.
#pragma once

#include <functional>
#include <string>

namespace cut_app {

// Reads one environment variable; null when unset.
using EnvLookup = std::function<const char*(const char*)>;

// Empty when a display is usable: QT_QPA_PLATFORM names a platform that needs
// none (offscreen, vnc, ...) or one whose display answers; or, without it, the
// X display opens or a Wayland socket exists. Otherwise the reason.
std::string DisplayProblem(const EnvLookup& env);

}  // namespace cut_app
