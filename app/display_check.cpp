// SPDX-License-Identifier: MIT
#include "app/display_check.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <string_view>
#include <vector>

namespace cut_app {
namespace {

}  // namespace

// Connects to the X server the way Qt's xcb platform will; libxcb is loaded
// at run time so a build without it still links. A connection that answered
// goes to `hold` when there is one.
bool XDisplayOpensInto(const char* display, DisplayHold* hold) {
    // A null or empty display name fails before the library is loaded. RTLD_LOCAL keeps the
    // library's symbols out of the global namespace.
    if (!display || !*display) return false;
    void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(lib, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(lib, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "xcb_disconnect"));
    bool ok = false;
    // If any of the three symbols is missing, nothing is connected, the library is closed and the
    // result is false.
    if (connect && hasError && disconnect) {
        // A failed connection is still an object to release.
        void* c = connect(display, nullptr);
        // xcb_connection_has_error returns 0 only for a usable connection.
        ok = c && hasError(c) == 0;
        // Whatever the hold already had is released first, then it takes the library handle, the
        // connection and the disconnect function together. Returning here skips the dlclose below,
        // which would unload the code that disconnect_ points to.
        if (ok && hold) {
            hold->Release();
            hold->library_ = lib;
            hold->connection_ = c;
            hold->disconnect_ = disconnect;
            return true;
        }
        if (c) disconnect(c);
    }
    dlclose(lib);
    return ok;
}

DisplayHold::~DisplayHold() { Release(); }

// The connection is disconnected before the library is closed, because disconnect_ points into
// that library. Clearing the fields makes a second call, such as the destructor's, do nothing.
void DisplayHold::Release() {
    if (connection_) disconnect_(connection_);
    if (library_) dlclose(library_);
    connection_ = library_ = nullptr;
    disconnect_ = nullptr;
}

namespace {

// Without requireVariable, an unset WAYLAND_DISPLAY falls back to "wayland-0". A relative name is
// resolved under XDG_RUNTIME_DIR, which must be absolute; for example, "wayland-1" with
// "/run/user/5" checks "/run/user/5/wayland-1". Only a socket counts, not a plain file.
bool WaylandSocketExists(const EnvLookup& env, bool requireVariable) {
    const char* name = env("WAYLAND_DISPLAY");
    if (!name || !*name) {
        if (requireVariable) return false;
        name = "wayland-0";
    }
    std::string path = name;
    if (path.front() != '/') {
        const char* runtime = env("XDG_RUNTIME_DIR");
        if (!runtime || *runtime != '/') return false;
        path = std::string(runtime) + "/" + path;
    }
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// For example, "wayland;xcb:foo=1;;" gives {"wayland", "xcb"}. Empty items and the options after
// ':' are dropped.
std::vector<std::string> SplitPlatforms(std::string_view list) {
    std::vector<std::string> names;
    while (!list.empty()) {
        const std::size_t semi = list.find(';');
        std::string_view item = list.substr(0, semi);
        // "name:option=value" carries options after the name.
        item = item.substr(0, item.find(':'));
        if (!item.empty()) names.emplace_back(item);
        if (semi == std::string_view::npos) break;
        list.remove_prefix(semi + 1);
    }
    return names;
}

std::string WhyNoX(const EnvLookup& env) {
    const char* display = env("DISPLAY");
    if (!display || !*display) return "DISPLAY is not set";
    return std::string("the X display \"") + display + "\" cannot be opened";
}

}  // namespace

// Names are tried in their listed order, and the first usable one ends the check. The first name
// that is neither xcb nor wayland-prefixed is accepted without probing, so no later name is tried.
// Without QT_QPA_PLATFORM, X is tried first and may fill `hold`; after that, a Wayland socket
// counts only when WAYLAND_DISPLAY is set.
std::string DisplayProblem(const EnvLookup& env, DisplayHold* hold) {
    if (const char* platform = env("QT_QPA_PLATFORM"); platform && *platform) {
        const std::vector<std::string> names = SplitPlatforms(platform);
        for (const std::string& name : names) {
            if (name == "xcb") {
                if (XDisplayOpensInto(env("DISPLAY"), hold)) return {};
            } else if (name.rfind("wayland", 0) == 0) {
                if (WaylandSocketExists(env, false)) return {};
            } else {
                // offscreen, minimal, vnc, eglfs, linuxfb: nothing to ask from here.
                return {};
            }
        }
        return std::string("QT_QPA_PLATFORM is \"") + platform + "\" but " + WhyNoX(env) +
               " and no Wayland socket was found";
    }
    if (XDisplayOpensInto(env("DISPLAY"), hold) || WaylandSocketExists(env, true)) return {};
    const char* wayland = env("WAYLAND_DISPLAY");
    if (wayland && *wayland) return WhyNoX(env) + " and the Wayland socket \"" + wayland + "\" was not found";
    return WhyNoX(env) + " and WAYLAND_DISPLAY is not set";
}

}  // namespace cut_app
