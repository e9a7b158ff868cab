// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "comm/send_task.h"
#include "platform/event.h"

namespace {

std::size_t Split(const std::string& s, std::size_t window) {
    return cut_core::PacketLength(reinterpret_cast<const std::uint8_t*>(s.data()), window);
}

TEST(PacketSplit, EndsOnLastSemicolonElseSpaceElseWholeWindow) {
    struct Case {
        std::string data;
        std::size_t window;
        std::size_t expected;
    } cases[] = {
        {"PU0,0;PD10,10;PD20,20;", 22, 22},  // a window ending on ';' goes whole
        {"PU0,0;PD10,10;PD20,20;", 20, 14},  // back to the last ';' inside the window
        {"PU0,0;PD10,10;PD20,20;", 5, 5},    // no ';' and no space: cut inside the command
        {"AB CD EF", 7, 6},                  // no ';': just after the last space
        {"A;B C", 5, 2},                     // ';' wins over a later space
        {"XYZ", 2, 2},
        {";", 1, 1},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Split(c.data, c.window), c.expected) << c.data << " / " << c.window;
    }
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    platform::Event e(true);
    EXPECT_FALSE(e.Wait(0));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    e.Reset();
    EXPECT_FALSE(e.Wait(5));
}

TEST(Event, AutoResetWakesOneWaitAndClears) {
    platform::Event e(false);
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, WaitForEitherReportsWhichAndPrefersTheFirst) {
    platform::Event exitEvent(true);
    platform::Event task(false);
    EXPECT_EQ(platform::WaitForEither(exitEvent, task, 5), -1);
    task.Set();
    EXPECT_EQ(platform::WaitForEither(exitEvent, task, 0), 1);
    EXPECT_EQ(platform::WaitForEither(exitEvent, task, 0), -1);  // auto reset consumed it
    task.Set();
    exitEvent.Set();
    EXPECT_EQ(platform::WaitForEither(exitEvent, task, 0), 0);
    EXPECT_TRUE(task.IsSet());  // the second was not consumed
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
    platform::Event a(true);
    platform::Event b(false);
    std::thread t([&] { b.Set(); });
    EXPECT_EQ(platform::WaitForEither(a, b), 1);
    t.join();
}

}  // namespace
