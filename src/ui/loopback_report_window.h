// Tests > "Loopback Report...": picks the playback and recording devices, the
// sample rate and format and the level, runs the loopback report on a worker thread (the main
// window's panels pause and its playback device is closed meanwhile), shows progress, the summary
// table and the plots, and saves the report folder. UI thread; the report itself runs on the
// worker.
#pragma once

#include "core/engine.h"

#include "report/duplex_run.h"
#include "report/report_results.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <thread>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace tonalyx::ui {

class MainWindow;
class WorkerMailbox;

class LoopbackReportWindow : public QWidget {
    Q_OBJECT

  public:
    // A child window of `main` (none: a window of its own) on `engine`.
    LoopbackReportWindow(Engine& engine, MainWindow* main);
    ~LoopbackReportWindow() override;

    // Refills the device boxes from the layer in use.
    void ListDevices();
    bool Running() const { return worker_.joinable(); }
    const report::ReportResults& Results() const { return results_; }

    // Tests: what the worker calls between looks at the buffers (they
    // advance the virtual devices' clock there).
    void SetWaitForTests(std::function<void()> wait) { waitForTests_ = std::move(wait); }

    void StartRun();
    void SaveResults();

    QComboBox *CmbBoxOutput = nullptr, *CmbBoxInput = nullptr;
    // 44100, 48000 or 96000 Hz; 16-bit, 24-bit or 32-bit float.
    QComboBox *CmbBoxRate = nullptr, *CmbBoxFormat = nullptr;
    QLineEdit* LabEditLevel = nullptr;
    // A limits file (TOML) the figures are held to; empty for none.
    QLineEdit* LabEditLimits = nullptr;
    QPushButton *BtnStart = nullptr, *BtnSave = nullptr;
    QProgressBar* ProgressReport = nullptr;
    QLabel* LabStatus = nullptr;
    QTableWidget* TableSummary = nullptr;
    QTabWidget* TabPlots = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Finished(const report::ReportResults& results);
    void ShowResults();

    Engine& engine_;
    MainWindow* main_;
    std::function<void()> waitForTests_;
    WorkerMailbox* mailbox_;  // the worker's reports on their way to the UI thread
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool reopenPlayback_ = false;
    bool reopenInput_[3] = {};  // inputs 1 and 2 open before the run
    report::ReportResults results_;
};

}  // namespace tonalyx::ui
