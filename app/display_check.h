// SPDX-License-Identifier: MIT
// Whether the toolkit can open a display. Qt aborts the process when its
// platform cannot start, so the tool asks first and explains instead.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace cut_app {

// Reads one environment variable; null when unset.
using EnvLookup = std::function<const char*(const char*)>;

// Empty when a display is usable: QT_QPA_PLATFORM names a platform that needs
// none (offscreen, vnc, ...) or one whose display answers; or, without it, the
// X display opens or a Wayland socket exists. Otherwise the reason.
//
// With `hold`, an X connection that answered is kept there instead of being
// closed at once: an X server that resets when its last client leaves would
// otherwise reset between this check and the toolkit's own connection, and
// the toolkit would abort. Release the hold once the toolkit is connected.
class DisplayHold {
public:
    DisplayHold() = default;
    ~DisplayHold();
    DisplayHold(const DisplayHold&) = delete;
    DisplayHold& operator=(const DisplayHold&) = delete;
    void Release();
    bool Holds() const { return connection_ != nullptr; }

private:
    friend bool XDisplayOpensInto(const char* display, DisplayHold* hold);
    void* library_ = nullptr;
    void* connection_ = nullptr;
    void (*disconnect_)(void*) = nullptr;
};

std::string DisplayProblem(const EnvLookup& env, DisplayHold* hold = nullptr);

}  // namespace cut_app
