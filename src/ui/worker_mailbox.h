// Hands work from a window's worker thread to the UI thread: the worker posts
// functions, a timer on the UI thread runs them in the order posted. The
// hand-over is a std::mutex both threads take, so the data a posted function
// carries is plainly published to the UI thread (Qt's queued calls hand it
// over through the event queue's own locks, which a race detector cannot
// see). The timer runs only between Open() and Close(), so an idle window
// does not wake up.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace tonalyx::ui {

class WorkerMailbox : public QObject {
  public:
    explicit WorkerMailbox(QObject* parent,
                           std::chrono::milliseconds every = std::chrono::milliseconds(20));

    // UI thread: start and stop looking at the mailbox. Close() runs what
    // is still posted first.
    void Open();
    void Close();

    // Any thread: queue `work` for the UI thread.
    void Post(std::function<void()> work);

    // UI thread: run what has been posted (the timer calls it).
    void Drain();

  private:
    QTimer timer_;
    std::mutex mutex_;
    std::vector<std::function<void()>> posted_;  // guarded by mutex_
};

}  // namespace tonalyx::ui
