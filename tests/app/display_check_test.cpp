// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "app/display_check.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

namespace fs = std::filesystem;

TEST(DisplayCheck, AsksBeforeQtWouldAbort) {
    const test_support::TempDir dir("ormel-disp");
    const fs::path& run = dir.Path();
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
}

// The check's connection to a real X server is held until released: a
// server that resets when its last client leaves (Xvfb's default) then never
// sees a moment without clients between the check and the toolkit.
TEST(DisplayCheck, AnAnsweringXDisplayIsHeldUntilReleased) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb not installed";
    int displayPipe[2];
    ASSERT_EQ(::pipe(displayPipe), 0);
    const pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        ::close(displayPipe[0]);
        const std::string fd = std::to_string(displayPipe[1]);
        // -noreset: the test checks the hold itself, not a server's reset race.
        ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0", "320x240x24",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(displayPipe[1]);
    // Xvfb writes its display number as it starts.
    std::string number;
    char c = 0;
    while (::read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(displayPipe[0]);
    ASSERT_FALSE(number.empty());
    const std::string display = ":" + number;
    auto env = [&](const char* name) -> const char* { return std::strcmp(name, "DISPLAY") == 0 ? display.c_str() : nullptr; };
    // The server takes clients a moment after it names its display: wait for
    // the first answer (an answer is the event; each try is a real connect).
    cut_app::DisplayHold hold;
    ASSERT_TRUE(test_support::WaitFor([&] { return cut_app::DisplayProblem(env, &hold).empty(); }));
    EXPECT_EQ(cut_app::DisplayProblem(env, &hold), "");
    EXPECT_TRUE(hold.Holds());
    hold.Release();
    EXPECT_FALSE(hold.Holds());
    // Without a hold the check closes its connection itself.
    EXPECT_EQ(cut_app::DisplayProblem(env), "");
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
}

}  // namespace
