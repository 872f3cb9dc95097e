// Handlers of the recorder panel's buttons and of the menu items: record,
// output folder, file manager, MP3 window, tests, sound settings, colour
// scheme, help and About. UI thread; no lock is held while a dialog shows.
#include "core/dialogs.h"
#include "core/settings_store.h"
#include "core/engine.h"
#include "core/number_format.h"
#include "ui/convert_mp3_window.h"
#include "files/result_export.h"
#include "files/recorder.h"
#include "ui/localization_window.h"
#include "ui/picture_box.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"
#include "ui/test_menu.h"
#include "ui/test_windows.h"
#include "plots/color_scheme.h"
#include "plots/plot_pictures.h"
#include "ui/about_window.h"
#include "ui/desktop_seam.h"
#include "ui/help_file.h"
#include "ui/help_window.h"
#include "ui/labeled_edit.h"
#include "ui/glitch_hunt_window.h"
#include "ui/loopback_report_window.h"
#include "ui/main_window.h"
#include "ui/sound_settings.h"
#include "ui/state_images.h"
#include "ui/window_places.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

using namespace tonalyx::files;
using namespace tonalyx::plots;

namespace tonalyx::ui {

namespace {

// The pump clears Recording itself when a write fails, so it is read under
// the lock.
bool RecordingRuns(Engine& engine) {
    std::lock_guard lock(engine.lock);
    return engine.recorder.recording;
}

}  // namespace

void MainWindow::StartOrStopRecording() {
    const RecordClickOutcome outcome = RecordButtonClick(
        engine_, RBtnGenerator->isChecked(), RBtnRecDev1->isChecked(), RBtnRecDev2->isChecked());
    BtnRecord->setText(RecordButtonCaption(engine_));
    EditFile->setText(RecordFileDisplayName(engine_));
    LabEditTime->setText(RecordLengthText(engine_));
    if (outcome == RecordClickOutcome::Started) ImageRecord->Show(StatePicture::RecOn);
    if (outcome == RecordClickOutcome::Stopped) ImageRecord->Show(StatePicture::RecOff);
}

void MainWindow::BrowseOutputFolder() {
    if (RecordingRuns(engine_)) return;
    engine_.folders.oldFolder = engine_.folders.outputFolder;
    if (const auto chosen =
            engine_.Dialogs().ChooseFolder("Browse For Folder", engine_.folders.outputFolder))
        engine_.folders.outputFolder = *chosen;
    if (engine_.folders.outputFolder != engine_.folders.oldFolder &&
        !engine_.folders.outputFolder.isEmpty()) {
        engine_.recorder.file.clear();
        QDir::setCurrent(engine_.folders.outputFolder);
    }
}

void MainWindow::ShowOutputFolder() {
    if (!QFileInfo(engine_.folders.outputFolder).isDir())
        engine_.folders.outputFolder = SpecialFolderPath(QStandardPaths::MusicLocation);
    if (!engine_.Desktop().OpenUrl(QUrl::fromLocalFile(engine_.folders.outputFolder)))
        engine_.Dialogs().ShowMessage("No file manager could be started to show the folder\r" +
                                      engine_.folders.outputFolder);
}

void MainWindow::OpenMp3Conversion() {
    if (Mp3Window) Mp3Window->exec();
}

void MainWindow::ExitProgram() { close(); }

void MainWindow::OpenSineSweep() {
    if (!testWindows_) return;
    PlaceTestWindow(&testWindows_->Sweep(), *this, 0);
    MenuSineSweep(engine_, *testWindows_);
    ShowWaveform();
}
void MainWindow::OpenLocalization() {
    if (!testWindows_) return;
    PlaceTestWindow(&testWindows_->Localization(), *this, 2);
    MenuLocalization(engine_, *testWindows_);
    ShowWaveform();
}
void MainWindow::OpenAveraging() {
    if (!testWindows_) return;
    PlaceTestWindow(&testWindows_->Average(), *this, 1);
    MenuAveraging(*testWindows_);
}
void MainWindow::OpenLoopbackReport() {
    LoopbackReportWindow* window = ReportWindow();
    if (!window->Running()) window->ListDevices();
    window->show();
    window->raise();
    window->activateWindow();
}

LoopbackReportWindow* MainWindow::ReportWindow() {
    if (!reportWindow_) reportWindow_ = new LoopbackReportWindow(engine_, this);
    return reportWindow_;
}

GlitchHuntWindow* MainWindow::HuntWindow() {
    if (!huntWindow_) huntWindow_ = new GlitchHuntWindow(engine_, this);
    return huntWindow_;
}

void MainWindow::OpenGlitchHunt() {
    GlitchHuntWindow* window = HuntWindow();
    if (!window->Running()) window->ListDevices();
    window->show();
    window->raise();
    window->activateWindow();
}

void MainWindow::OpenPlaybackSoundSettings() {
    if (!RecordingRuns(engine_)) OpenSoundSettings(engine_, SoundSettingsPage::Playback);
}

void MainWindow::OpenRecordingSoundSettings() {
    if (!RecordingRuns(engine_)) OpenSoundSettings(engine_, SoundSettingsPage::Capture);
}

void MainWindow::SwapColorScheme() {
    if (engine_.display.colorScheme == 1)
        engine_.display.colorScheme = 2;
    else if (engine_.display.colorScheme == 2)
        engine_.display.colorScheme = 1;
    const QSize plots = PlotImageSize();
    ApplyColorScheme(engine_, plots.width(), plots.height());
    menuColor1->setChecked(engine_.display.colorScheme == 1);
}

void MainWindow::OpenHelp() {
    // Without a browser or launcher the page is shown in a window of our own.
    const QString page = HelpFilePath();
    if (!engine_.Desktop().OpenUrl(QUrl::fromLocalFile(page))) ShowHelpWindow(page, this);
}

void MainWindow::OpenAbout() {
    if (AboutBox) AboutBox->exec();
}

void MainWindow::PlotContextMenu(int panel, bool waveform, QPoint at) {
    PictureBox* image = waveform ? (panel == 1 ? WaveformImage1 : WaveformImage2)
                                 : (panel == 1 ? SpectrumImage1 : SpectrumImage2);
    QMenu menu(this);
    QAction* save = menu.addAction("Save Picture...");
    if (menu.exec(image->mapToGlobal(at)) == save) SavePlotPicture(panel, waveform);
}

bool MainWindow::SavePlotPicture(int panel, bool waveform) {
    const QString name =
        QString("%1%2-%3").arg(waveform ? "Waveform" : "Spectrum").arg(panel).arg(TimeStampText());
    return SavePictureAs(
        engine_,
        [this, panel, waveform](int scale) {
            return RenderPanelPlot(engine_, panel, waveform, scale);
        },
        name);
}

}  // namespace tonalyx::ui
