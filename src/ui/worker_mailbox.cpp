#include "ui/worker_mailbox.h"

#include <utility>

namespace tonalyx::ui {

WorkerMailbox::WorkerMailbox(QObject* parent, std::chrono::milliseconds every) : QObject(parent) {
    timer_.setInterval(every);
    connect(&timer_, &QTimer::timeout, this, &WorkerMailbox::Drain);
}

void WorkerMailbox::Open() { timer_.start(); }

void WorkerMailbox::Close() {
    timer_.stop();
    Drain();
}

void WorkerMailbox::Post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(work));
}

void WorkerMailbox::Drain() {
    // Taken out under the lock and run outside it, so a posted function may
    // post again or close the mailbox, and the worker never waits on the UI.
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready.swap(posted_);
    }
    for (auto& work : ready) work();
}

}  // namespace tonalyx::ui
