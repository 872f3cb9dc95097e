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
    return Recording;
}

}  // namespace

void TFMain::BtnRecordClick() {
    const RecordClickOutcome outcome = RecordButtonClick(
        RBtnGenerator->isChecked(), RBtnRecDev1->isChecked(), RBtnRecDev2->isChecked());
    BtnRecord->setText(RecordButtonCaption());
    EditFile->setText(RecordFileDisplayName());
    LabEditTime->setText(RecordLengthText());
    if (outcome == RecordClickOutcome::Started) ImageRecord->Show(StatePicture::RecOn);
    if (outcome == RecordClickOutcome::Stopped) ImageRecord->Show(StatePicture::RecOff);
}

void TFMain::BrowseOutputFolder() {
    if (RecordingRuns()) return;
    OldFolder = OutputFolder;
    if (const auto chosen = Dialogs().ChooseFolder("Browse For Folder", OutputFolder))
        OutputFolder = *chosen;
    if (OutputFolder != OldFolder && !OutputFolder.isEmpty()) {
        RecFile.clear();
        QDir::setCurrent(OutputFolder);
    }
}

void TFMain::BtnExplorerClick() {
    if (!QFileInfo(OutputFolder).isDir())
        OutputFolder = SpecialFolderPath(QStandardPaths::MusicLocation);
    if (!Desktop().OpenUrl(QUrl::fromLocalFile(OutputFolder)))
        Dialogs().ShowMessage("No file manager could be started to show the folder\r" +
                              OutputFolder);
}

void TFMain::menuConvertMP3Click() {
    if (FConvertMP3) FConvertMP3->exec();
}

void TFMain::menuExitClick() {
    close();
}

void TFMain::menuSineSweepClick() {
    PlaceTestWindow(FormSineTest, *this, 0);
    MenuSineSweep();
    ShowWaveform();
}
void TFMain::menuLocalizationClick() {
    PlaceTestWindow(FormPropagation, *this, 2);
    MenuLocalization();
    ShowWaveform();
}
void TFMain::menuAveragingClick() {
    PlaceTestWindow(FSpectrumAverage, *this, 1);
    MenuAveraging();
}
void TFMain::menuLoopbackReportClick() {
    TFormLoopbackReport* window = LoopbackReportWindow(this);
    if (!window->Running()) window->ListDevices();
    window->show();
    window->raise();
    window->activateWindow();
}

void TFMain::menuGlitchHuntClick() {
    TFormGlitchHunt* window = GlitchHuntWindow(this);
    if (!window->Running()) window->ListDevices();
    window->show();
    window->raise();
    window->activateWindow();
}

void TFMain::menuPlaybackDeviceClick() {
    if (!RecordingRuns()) OpenSoundSettings(SoundSettingsPage::Playback);
}

void TFMain::menuSoundDeviceClick() {
    if (!RecordingRuns()) OpenSoundSettings(SoundSettingsPage::Recording);
}

void TFMain::menuColor1Click() {
    if (ColorScheme == 1)
        ColorScheme = 2;
    else if (ColorScheme == 2)
        ColorScheme = 1;
    const QSize plots = PlotImageSize();
    ApplyColorScheme(plots.width(), plots.height());
    menuColor1->setChecked(ColorScheme == 1);
}

void TFMain::menuHelpContentsClick() {
    // Without a browser or launcher the page is shown in a window of our own.
    const QString page = HelpFilePath();
    if (!Desktop().OpenUrl(QUrl::fromLocalFile(page))) ShowHelpWindow(page, this);
}

void TFMain::menuAboutClick() {
    if (FormAbout) FormAbout->exec();
}

void TFMain::PlotContextMenu(int panel, bool waveform, QPoint at) {
    PictureBox* image = waveform ? (panel == 1 ? Image1 : Image3) : (panel == 1 ? Image2 : Image4);
    QMenu menu(this);
    QAction* save = menu.addAction("Save Picture...");
    if (menu.exec(image->mapToGlobal(at)) == save) SavePlotPicture(panel, waveform);
}

bool TFMain::SavePlotPicture(int panel, bool waveform) {
    const QString name = QString("%1%2-%3")
                             .arg(waveform ? "Waveform" : "Spectrum")
                             .arg(panel)
                             .arg(TimeStampText());
    return SavePictureAs(
        [panel, waveform](int scale) { return RenderPanelPlot(panel, waveform, scale); }, name);
}
