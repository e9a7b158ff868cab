#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "app/display_check.h"

namespace {

namespace fs = std::filesystem;

TEST(DisplayCheck, AsksBeforeQtWouldAbort) {
    char pattern[] = "/tmp/ormel-disp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path run = pattern;
    // A Wayland compositor's socket is all the check looks for.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, (run / "wayland-7").c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    using Env = std::map<std::string, std::string>;
    const std::string runDir = run.string();
    const struct {
        Env env;
        const char* problem;  // part of the reason; "" when usable
    } cases[] = {
        {{{"QT_QPA_PLATFORM", "offscreen"}}, ""},
        {{{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, ""},
        {{{"QT_QPA_PLATFORM", "xcb;offscreen"}}, ""},
        {{}, "DISPLAY is not set and WAYLAND_DISPLAY is not set"},
        {{{"DISPLAY", ":97"}}, "the X display \":97\" cannot be opened"},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":97"}}, "QT_QPA_PLATFORM is \"xcb\" but the X display \":97\""},
        {{{"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", runDir}}, ""},
        {{{"WAYLAND_DISPLAY", (run / "wayland-7").string()}}, ""},
        {{{"WAYLAND_DISPLAY", "wayland-8"}, {"XDG_RUNTIME_DIR", runDir}}, "the Wayland socket \"wayland-8\" was not found"},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", runDir}}, "no Wayland socket"},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-7"}, {"XDG_RUNTIME_DIR", runDir}}, ""},
    };
    for (const auto& c : cases) {
        const std::string got = cut_app::DisplayProblem([&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        if (*c.problem == '\0') {
            EXPECT_EQ(got, "") << c.env.size();
        } else {
            EXPECT_NE(got.find(c.problem), std::string::npos) << got;
        }
    }
    ::close(fd);
    fs::remove_all(run);
}

}  // namespace
