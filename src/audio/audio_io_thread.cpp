// The audio I/O thread and its polling turn.
#include "audio_io_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

// One turn per 20 ms: capture reaches the analysis at most one turn after
// the device delivered it, and the playback stream holds a whole queued block
// ahead (system_wave_devices.cpp), far more than a turn.
constexpr std::chrono::milliseconds TurnPeriod{20};

void ShutdownAtExit() {
    AudioIoThread::Instance().Shutdown();
}

}  // namespace

AudioIoThread& AudioIoThread::Instance() {
    static AudioIoThread* thread = new AudioIoThread;  // lives to the end of the process
    return *thread;
}

AudioIoThread::AudioIoThread() {
    setObjectName(QStringLiteral("audio I/O"));
    start(QThread::TimeCriticalPriority);
    // Qt objects must go before the application does.
    qAddPostRoutine(&ShutdownAtExit);
}

void AudioIoThread::run() {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(TurnPeriod);
    QEventLoop loop;
    loop_ = &loop;
    timer_ = &timer;
    QObject::connect(&timer, &QTimer::timeout, &loop, [this] { Turn(); });
    {
        // From here on callers wake the loop; work handed over before that
        // is served now.
        std::lock_guard lock(workMutex_);
        awake_.store(true);
        ServePending();
    }
    if (!stopping_.load()) loop.exec();
    std::lock_guard lock(workMutex_);
    stopped_.store(true);
    ServePending();
}

void AudioIoThread::Wake() {
    // Queued to the thread's loop; the loop object lives for the thread's run.
    QMetaObject::invokeMethod(
        loop_, [this] { Turn(); }, Qt::QueuedConnection);
}

void AudioIoThread::Run(const std::function<void()>& work) {
    if (QThread::currentThread() == this) {
        work();
        return;
    }
    std::lock_guard caller(callerMutex_);
    std::unique_lock lock(workMutex_);
    if (stopped_.load()) {  // the thread has ended (process exit): run it here
        lock.unlock();
        work();
        return;
    }
    pending_ = &work;
    finished_ = false;
    if (awake_.load()) Wake();
    // An untimed wait: the thread serves pending work on every turn and once
    // more as it ends.
    workDone_.wait(lock, [this] { return finished_; });
}

void AudioIoThread::Add(PolledStream* stream) {
    streams_.push_back(stream);
}

void AudioIoThread::Remove(PolledStream* stream) {
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

void AudioIoThread::ServePending() {
    if (!pending_) return;
    (*pending_)();
    pending_ = nullptr;
    finished_ = true;
    workDone_.notify_all();
}

void AudioIoThread::Turn() {
    // Closing a Qt stream runs the thread's events, which may hold a queued
    // wake-up: that turn is left to the one running.
    if (inTurn_) return;
    inTurn_ = true;
    {
        std::lock_guard lock(workMutex_);
        ServePending();
    }
    for (PolledStream* stream : streams_) stream->Poll();
    inTurn_ = false;
    if (stopping_.load()) {
        loop_->quit();
        return;
    }
    // The timer runs only while there are streams to move.
    if (streams_.empty())
        timer_->stop();
    else if (!timer_->isActive())
        timer_->start();
}

void AudioIoThread::Shutdown() {
    if (stopped_.load() || !isRunning()) return;
    {
        std::lock_guard lock(workMutex_);
        stopping_.store(true);
        if (awake_.load()) Wake();
    }
    wait();
}
