// The periodic timer on its own thread: ticks arrive, never overlap, and none
// runs after Stop() has returned.
#include "core/periodic_timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tonalyx;

namespace {

std::atomic<int> g_ticks{0};
std::atomic<int> g_inside{0};
std::atomic<bool> g_overlap{false};

// A tick that takes most of its 5 ms period, so that an overlap would show.
void SlowTick() {
    if (g_inside.fetch_add(1) != 0) g_overlap = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    g_ticks.fetch_add(1);
    g_inside.fetch_sub(1);
}

TEST(PeriodicTimer, TicksWithoutOverlapAndStopsForGood) {
    PeriodicTimer timer;
    timer.Start(&SlowTick, std::chrono::milliseconds(5));
    while (g_ticks.load() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer.Stop();
    EXPECT_FALSE(timer.Running());
    EXPECT_EQ(g_inside.load(), 0);  // Stop waited for the running tick
    const int after = g_ticks.load();
    // Ten periods in which no tick may come: the wait is the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(g_ticks.load(), after);
    EXPECT_FALSE(g_overlap.load());
}

TEST(PeriodicTimer, StopWithoutStartAndRestart) {
    PeriodicTimer timer;
    timer.Stop();
    g_ticks = 0;
    timer.Start(&SlowTick, std::chrono::milliseconds(5));
    while (g_ticks.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer.Stop();
    timer.Start(&SlowTick, std::chrono::milliseconds(5));
    while (g_ticks.load() < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer.Stop();
    EXPECT_FALSE(timer.Running());
}

}  // namespace
