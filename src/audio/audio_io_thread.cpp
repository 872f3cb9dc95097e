// The audio I/O thread and its polling turn.
#include "audio_io_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

constexpr std::chrono::milliseconds TurnPeriod{5};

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
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, &loop, [this, &loop] {
        Turn();
        if (stopping_.load()) loop.quit();
    });
    timer.start(TurnPeriod);
    loop.exec();
    std::lock_guard lock(workMutex_);
    stopped_.store(true);
    ServePending();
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
    {
        std::lock_guard lock(workMutex_);
        ServePending();
    }
    for (PolledStream* stream : streams_) stream->Poll();
}

void AudioIoThread::Shutdown() {
    if (stopped_.load() || !isRunning()) return;
    stopping_.store(true);
    wait();
}
