// A periodic timer thread: calls a plain function every period on a thread of
// its own (steady clock, sleep_until), never two calls at once, and never
// again once Stop() has returned (it joins the thread).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tonalyx {

class Engine;

class PeriodicTimer {
  public:
    // Called on the timer's thread; made once at Start, so a tick allocates
    // nothing of its own.
    using Callback = std::function<void()>;

    PeriodicTimer() = default;
    ~PeriodicTimer() { Stop(); }
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    // Starts calling `callback` every `period`, the first call one period
    // from now. Does nothing if already running. `name` (at most 15
    // characters) names the thread for the system's tools.
    void Start(Callback callback, std::chrono::milliseconds period, const char* name = nullptr);
    // Stops the timer and waits for a running call to end. Safe to call
    // when not running; must not be called from the callback itself.
    void Stop();
    bool Running() const { return thread_.joinable(); }

  private:
    void Run(const Callback& callback, std::chrono::milliseconds period);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

// The engine's pump timer (engine.pumpTimer): `StartPumpTimer` begins calling
// BlockPump(engine) every 20 ms; `StopPumpTimer` ends it (no tick starts after
// it returns). UI thread; the engine outlives its timer (the engine stops it
// when it goes).
void StartPumpTimer(Engine& engine);
void StopPumpTimer(Engine& engine);

// Milliseconds from the steady clock, as a wrapping 32-bit count.
uint32_t MillisecondClock();

}  // namespace tonalyx
