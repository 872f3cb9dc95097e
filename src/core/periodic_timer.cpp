#include "periodic_timer.h"

#include "block_pump.h"
#include "engine.h"

#include <pthread.h>

namespace tonalyx {

void PeriodicTimer::Start(Callback callback, std::chrono::milliseconds period, const char* name) {
    if (thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    thread_ =
        std::thread([this, callback = std::move(callback), period] { Run(callback, period); });
    if (name) pthread_setname_np(thread_.native_handle(), name);
}

void PeriodicTimer::Stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PeriodicTimer::Run(const Callback& callback, std::chrono::milliseconds period) {
    auto next = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (wake_.wait_until(lock, next, [this] { return stopping_; })) return;
        lock.unlock();
        callback();
        lock.lock();
        next += period;
        // A tick that came very late does not make the timer race to catch up.
        const auto now = std::chrono::steady_clock::now();
        if (next < now - period) next = now;
    }
}

void StartPumpTimer(Engine& engine) {
    engine.pumpTimer.Start([&engine] { BlockPump(engine); }, std::chrono::milliseconds(20),
                           "block pump");
}

void StopPumpTimer(Engine& engine) { engine.pumpTimer.Stop(); }

uint32_t MillisecondClock() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

}  // namespace tonalyx
