// The audio I/O thread: a thread with its own Qt event loop that owns every
// system audio stream and, on a 20 ms timer that runs only while a stream is
// open, moves the samples of each one between Qt Multimedia and the queued
// buffers; handed-over work wakes it at once. Never takes AudioLock.
#pragma once

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// What the I/O thread polls on each turn.
class PolledStream {
  public:
    virtual ~PolledStream() = default;
    virtual void Poll() = 0;  // I/O thread
};

class AudioIoThread : private QThread {
  public:
    static AudioIoThread& Instance();

    // Runs `work` on the I/O thread at its next turn and waits for it (at
    // once when already there). UI thread; the I/O thread never waits for
    // the caller, so the caller may hold AudioLock.
    void Run(const std::function<void()>& work);

    // I/O thread: streams polled on each turn.
    void Add(PolledStream* stream);
    void Remove(PolledStream* stream);

    // Stops the thread; the Qt application calls it as it goes down.
    void Shutdown();

  private:
    AudioIoThread();
    void run() override;  // the thread: its timer and event loop
    void Turn();
    void Wake();          // queues a turn to the thread's loop (under workMutex_)
    void ServePending();  // under workMutex_

    // The hand-over of work from callers, with std primitives only, so that
    // every step is visible to the thread sanitizer.
    std::mutex callerMutex_;  // one caller at a time
    std::mutex workMutex_;
    std::condition_variable workDone_;
    const std::function<void()>* pending_ = nullptr;
    bool finished_ = false;

    std::atomic<bool> awake_{false};    // the loop below exists and takes wake-ups
    class QEventLoop* loop_ = nullptr;  // the thread's event loop
    class QTimer* timer_ = nullptr;     // its turn timer; I/O thread only
    bool inTurn_ = false;               // I/O thread only
    std::atomic<bool> stopping_{false};
    std::atomic<bool> stopped_{false};
    std::vector<PolledStream*> streams_;  // I/O thread only
};
