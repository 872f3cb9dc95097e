// Work posted from a worker thread reaches the UI thread in order, with the
// data it carries, only while the mailbox is open; closing runs what is left.
#include "ui/worker_mailbox.h"

#include "support/wait_until.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using tonalyx::ui::WorkerMailbox;

namespace {

void PumpEventsUntil(const std::function<bool()>& done) {
    WaitUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return done();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1));
}

}  // namespace

TEST(WorkerMailbox, RunsAWorkersPostsOnTheUiThreadInTheirOrder) {
    QObject owner;
    auto* mailbox = new WorkerMailbox(&owner, std::chrono::milliseconds(1));
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<int> seen;
    std::vector<int> lengths;
    bool allOnUiThread = true;
    mailbox->Open();
    std::thread worker([&] {
        for (int k = 0; k < 500; ++k) {
            std::vector<int> carried(static_cast<size_t>(k % 7), k);
            mailbox->Post([&, k, carried] {
                allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
                seen.push_back(k);
                lengths.push_back(static_cast<int>(carried.size()));
            });
            if (k % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    PumpEventsUntil([&] { return seen.size() == 500; });
    worker.join();
    mailbox->Close();
    ASSERT_EQ(seen.size(), 500u);
    EXPECT_TRUE(allOnUiThread);
    for (int k = 0; k < 500; ++k) {
        EXPECT_EQ(seen[static_cast<size_t>(k)], k);
        EXPECT_EQ(lengths[static_cast<size_t>(k)], k % 7);
    }
}

TEST(WorkerMailbox, LooksOnlyWhileOpenAndClosingRunsWhatIsLeft) {
    QObject owner;
    auto* mailbox = new WorkerMailbox(&owner, std::chrono::milliseconds(1));
    int runs = 0;
    mailbox->Post([&] { ++runs; });
    for (int k = 0; k < 20; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(runs, 0);  // never opened: no timer looks

    mailbox->Open();
    PumpEventsUntil([&] { return runs == 1; });
    EXPECT_EQ(runs, 1);

    // Work that posts more and closes the mailbox on its way: the rest still runs.
    mailbox->Post([&] {
        ++runs;
        mailbox->Post([&] { ++runs; });
        mailbox->Close();
    });
    PumpEventsUntil([&] { return runs == 3; });
    EXPECT_EQ(runs, 3);
    mailbox->Post([&] { ++runs; });
    for (int k = 0; k < 20; ++k) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(runs, 3);  // closed
    mailbox->Close();
    EXPECT_EQ(runs, 4);
}
