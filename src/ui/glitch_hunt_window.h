// Tests > "Glitch Hunt...": picks the playback and recording devices, the
// tone's frequency and level and how long to hunt (or until Stop), runs the
// glitch hunt on a worker thread (the main window's panels pause meanwhile),
// and shows the residual over time with the events marked, the list of
// events (a double-click plays the snippet, or opens the folder of the
// files), the tone's live level and frequency, and saves the results as JSON
// or CSV. UI thread; the hunt runs on the worker.
#pragma once

#include "core/engine.h"

#include "measurements/glitch_run.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tonalyx::ui {

class MainWindow;
class WorkerMailbox;

class GlitchHuntWindow : public QWidget {
    Q_OBJECT

  public:
    // A child window of `main` (none: a window of its own) on `engine`.
    GlitchHuntWindow(Engine& engine, MainWindow* main);
    ~GlitchHuntWindow() override;

    void ListDevices();
    bool Running() const { return worker_.joinable(); }
    const measurements::GlitchRunResults& Results() const { return results_; }
    // Events shown so far (also while the hunt runs).
    const std::vector<measurements::GlitchRecord>& Events() const { return events_; }

    // Tests: what the worker calls between looks at the buffers.
    void SetWaitForTests(std::function<void()> wait) { waitForTests_ = std::move(wait); }

    void StartRun();
    void StopHunt();
    void SaveResults();
    void OpenEventSnippet(int row);
    // The residual strip as drawn last, with the events marked.
    QImage StripImage() const;

    QComboBox *CmbBoxOutput = nullptr, *CmbBoxInput = nullptr, *CmbBoxFrequency = nullptr;
    QLineEdit *LabEditLevel = nullptr, *LabEditMinutes = nullptr;
    QPushButton *BtnStart = nullptr, *BtnStop = nullptr, *BtnSave = nullptr;
    QLabel* LabStatus = nullptr;   // time, events, worst residual
    QLabel* LabTone = nullptr;     // the live level and frequency
    QLabel* ImageStrip = nullptr;  // the residual over time
    QTableWidget* TableEvents = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void ShowProgress(const measurements::GlitchRunProgress& p);
    void AddEvent(const measurements::GlitchRecord& r);
    void Finished(const measurements::GlitchRunResults& results);
    void DrawStrip();
    void PauseMainWindow();
    void ResumeMainWindow();

    Engine& engine_;
    MainWindow* main_;
    std::function<void()> waitForTests_;
    WorkerMailbox* mailbox_;  // the worker's reports on their way to the UI thread
    std::thread worker_;
    std::atomic<bool> stop_{false};
    bool reopenPlayback_ = false;
    bool reopenInput_[3] = {};
    measurements::GlitchRunResults results_;
    std::vector<measurements::GlitchRecord> events_;
    std::vector<float> strip_;  // peaks, full scale 1.0
    int64_t stripFramesPerPoint_ = 1;
    int64_t stripOffset_ = 0;  // the run's frame of point 0
    int64_t runFrames_ = 0;    // the run's length so far
};

}  // namespace tonalyx::ui
