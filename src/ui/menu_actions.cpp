// Handlers of the recorder panel's buttons and of the menu items: record,
// output folder, file manager, MP3 window, tests, sound settings, colour
// scheme, help and About. UI thread; no lock is held while a dialog shows.
#include "core/audio_lock.h"
#include "core/dialogs.h"
#include "core/settings_store.h"
#include "core/state.h"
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

namespace {

// The pump clears Recording itself when a write fails, so it is read under
// the lock.
bool RecordingRuns() {
    std::lock_guard lock(AudioLock);
    return CurrentEngine().recorder.recording;
}

}  // namespace

void MainWindow::StartOrStopRecording() {
    const RecordClickOutcome outcome = RecordButtonClick(
        RBtnGenerator->isChecked(), RBtnRecDev1->isChecked(), RBtnRecDev2->isChecked());
    BtnRecord->setText(RecordButtonCaption());
    EditFile->setText(RecordFileDisplayName());
    LabEditTime->setText(RecordLengthText());
    if (outcome == RecordClickOutcome::Started) ImageRecord->Show(StatePicture::RecOn);
    if (outcome == RecordClickOutcome::Stopped) ImageRecord->Show(StatePicture::RecOff);
}

void MainWindow::BrowseOutputFolder() {
    Engine& engine = CurrentEngine();
    if (RecordingRuns()) return;
    engine.folders.oldFolder = engine.folders.outputFolder;
    if (const auto chosen =
            Dialogs().ChooseFolder("Browse For Folder", engine.folders.outputFolder))
        engine.folders.outputFolder = *chosen;
    if (engine.folders.outputFolder != engine.folders.oldFolder &&
        !engine.folders.outputFolder.isEmpty()) {
        engine.recorder.file.clear();
        QDir::setCurrent(engine.folders.outputFolder);
    }
}

void MainWindow::ShowOutputFolder() {
    Engine& engine = CurrentEngine();
    if (!QFileInfo(engine.folders.outputFolder).isDir())
        engine.folders.outputFolder = SpecialFolderPath(QStandardPaths::MusicLocation);
    if (!Desktop().OpenUrl(QUrl::fromLocalFile(engine.folders.outputFolder)))
        Dialogs().ShowMessage("No file manager could be started to show the folder\r" +
                              engine.folders.outputFolder);
}

void MainWindow::OpenMp3Conversion() {
    if (TheMp3Window) TheMp3Window->exec();
}

void MainWindow::ExitProgram() { close(); }

void MainWindow::OpenSineSweep() {
    if (!testWindows_) return;
    PlaceTestWindow(&testWindows_->Sweep(), *this, 0);
    MenuSineSweep(*testWindows_);
    ShowWaveform();
}
void MainWindow::OpenLocalization() {
    if (!testWindows_) return;
    PlaceTestWindow(&testWindows_->Localization(), *this, 2);
    MenuLocalization(*testWindows_);
    ShowWaveform();
}
void MainWindow::OpenAveraging() {
    if (!testWindows_) return;
    PlaceTestWindow(&testWindows_->Average(), *this, 1);
    MenuAveraging(*testWindows_);
}
void MainWindow::OpenLoopbackReport() {
    LoopbackReportWindow* window = LoopbackReportWindowOf(this);
    if (!window->Running()) window->ListDevices();
    window->show();
    window->raise();
    window->activateWindow();
}

void MainWindow::OpenGlitchHunt() {
    GlitchHuntWindow* window = GlitchHuntWindowOf(this);
    if (!window->Running()) window->ListDevices();
    window->show();
    window->raise();
    window->activateWindow();
}

void MainWindow::OpenPlaybackSoundSettings() {
    if (!RecordingRuns()) OpenSoundSettings(SoundSettingsPage::Playback);
}

void MainWindow::OpenRecordingSoundSettings() {
    if (!RecordingRuns()) OpenSoundSettings(SoundSettingsPage::Capture);
}

void MainWindow::SwapColorScheme() {
    Engine& engine = CurrentEngine();
    if (engine.display.colorScheme == 1)
        engine.display.colorScheme = 2;
    else if (engine.display.colorScheme == 2)
        engine.display.colorScheme = 1;
    const QSize plots = PlotImageSize();
    ApplyColorScheme(plots.width(), plots.height());
    menuColor1->setChecked(engine.display.colorScheme == 1);
}

void MainWindow::OpenHelp() {
    // Without a browser or launcher the page is shown in a window of our own.
    const QString page = HelpFilePath();
    if (!Desktop().OpenUrl(QUrl::fromLocalFile(page))) ShowHelpWindow(page, this);
}

void MainWindow::OpenAbout() {
    if (TheAboutWindow) TheAboutWindow->exec();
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
        [panel, waveform](int scale) { return RenderPanelPlot(panel, waveform, scale); }, name);
}
