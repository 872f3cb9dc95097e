// Waiting in tests for a condition rather than for a fixed time: a wait
// ends as soon as what it waits for has happened, and a loaded machine only
// makes it longer, up to its limit, instead of making it fail.
#pragma once

#include <chrono>
#include <thread>

// Polls `done` every `step` until it returns true or `limit` has passed;
// true when it held (it is checked once more at the limit).
template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(step);
    }
    return true;
}
