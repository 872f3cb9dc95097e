// The averaged chart reads SpectrumAverage, which the pump thread updates, only
// under the engine's lock: a writer thread stands in for the pump while the chart is
// drawn again and again (run under TSan to see a missing lock).
#include "plots/average_plot.h"
#include "support/test_engine.h"

#include "plot_test_support.h"

#include <atomic>
#include <mutex>
#include <thread>

using namespace tonalyx;
using namespace tonalyx::plots;

TEST(AveragePlotLocking, DrawsWhileThePumpUpdatesTheAverages) {
    PreparePlotState();
    SetTestLayout(TestEngine(), TestImageWidth, TestImageHeight);
    std::atomic<bool> stop{false};
    std::atomic<int> updates{0};
    std::thread pump([&] {
        float level = 1.0f;
        while (!stop.load()) {
            {
                std::lock_guard lock(TestEngine().lock);
                for (int k = 0; k < SpectrumRowSize; ++k) {
                    TestEngine().spectra.average[1][1][k] = level;
                    TestEngine().spectra.average[2][2][k] = level;
                }
                ++TestEngine().spectra.averageCount;
            }
            level = level > 30000.0f ? 1.0f : level * 2.0f;
            updates.fetch_add(1);
            std::this_thread::yield();
        }
    });
    QImage bitmap = CreateTestBitmap();
    for (int i = 0; i < 30; ++i) DrawSpecAverLn(TestEngine(), bitmap);
    stop.store(true);
    pump.join();
    EXPECT_GT(updates.load(), 0);
    // One copy is one block: source 1's left curve (lime) and source 2's right
    // curve (lime drawn half-way to the dark background, 0x1E7F00, on top of
    // it) lie on one and the same flat row.
    std::set<int> rows = RowsWithColor(bitmap, 300, 0x00FF00, 16, 403);
    rows.merge(RowsWithColor(bitmap, 300, 0x1E7F00, 16, 403));
    EXPECT_EQ(rows.size(), 1u);
}
