// The main window's creation, closing and destruction: the block pump is
// started under the engine's lock while the start values are set, the devices are
// listed and input 2 opened; at close the devices are closed and the settings
// written; at destruction the pump is stopped last.
#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/pump_steps.h"
#include "audio/recording_input.h"
#include "core/dialogs.h"
#include "core/number_format.h"
#include "core/periodic_timer.h"
#include "core/settings_store.h"
#include "core/engine.h"
#include "dsp/pump_steps.h"
#include "dsp/spectrum.h"
#include "files/recorder.h"
#include "ui/picture_box.h"
#include "plots/color_scheme.h"
#include "plots/panel_bitmaps.h"
#include "plots/panel_plots.h"
#include "plots/plot_cache.h"
#include "ui/bench_settings.h"
#include "ui/main_window.h"
#include "ui/state_images.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QMenuBar>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace tonalyx::audio;
using namespace tonalyx::dsp;
using namespace tonalyx::files;
using namespace tonalyx::plots;

namespace tonalyx::ui {

MainWindow::MainWindow(Engine& engine, QWidget* parent, uint32_t startRate)
    : QMainWindow(parent), engine_(engine), startRate_(startRate) {
    BuildControls();
    ConnectHandlers();
    FormCreate();
    // The designed size where the screen has room for it, else the screen's
    // free area; centred.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        const QSize designed =
            QSize(MainClientWidth, MainClientHeight + menuBar()->sizeHint().height());
        resize(designed.boundedTo(free.size()).expandedTo(minimumSizeHint()));
        move(free.center() - rect().center());
    }
    // The generator, display and window settings kept from the last run.
    volumeKept_ = RestoreBenchControls(engine_, *this);
}

MainWindow::~MainWindow() { FormDestroy(); }

void MainWindow::FormCreate() {
    // The four panel bitmaps.
    CreatePanelBitmaps(engine_);

    // Every subsystem hooks its steps into the pump before the pump runs.
    InstallDspPumpSteps(engine_);
    InstallAudioPumpSteps(engine_);
    InstallRecorderPumpSteps(engine_);

    // The rate every device runs at: the one the program was started with,
    // else the one kept from the last run, else 44100 (the virtual devices
    // are set to it). One the program does not run at (a JACK server's
    // 32000 Hz) is said, and the window runs at 44100: the devices are then
    // refused with their reason.
    keptRate_ = ReadKeptSampleRate();
    const uint32_t asked = startRate_ ? startRate_ : keptRate_;
    uint32_t rate = ChooseLiveRate(engine_, asked);
    QString rateError;
    if (!IsSupportedRate(rate)) {
        rateError = QStringLiteral("The devices run at %1 Hz; the program runs at %2 Hz.")
                        .arg(rate)
                        .arg(SupportedRatesText());
        rate = ChooseLiveRate(engine_, DefaultRate);
    }

    QString folderError;
    {
        // The pump's first tick waits here until every start value is set.
        std::lock_guard lock(engine_.lock);
        StartPumpTimer(engine_);

        // Output folder: the stored one, else the music folder, created
        // if missing; it is also the process's current directory.
        if (!QFileInfo(engine_.folders.outputFolder).isDir()) {
            engine_.folders.outputFolder = SpecialFolderPath(QStandardPaths::MusicLocation);
            if (!QFileInfo(engine_.folders.outputFolder).isDir() &&
                (engine_.folders.outputFolder.isEmpty() ||
                 !QDir().mkpath(engine_.folders.outputFolder)))
                folderError = "Can not create " + engine_.folders.outputFolder;
        }
        engine_.folders.oldFolder = engine_.folders.outputFolder;
        if (folderError.isEmpty()) QDir::setCurrent(engine_.folders.outputFolder);

        // Generator, scales, format and level start values, at the rate.
        SetStartValues(engine_);
        SetStreamRate(engine_, rate);
        ShowGeneratorMode();
        BuildBinTable(engine_);
        const QSize plots = PlotImageSize();
        ApplyColorScheme(engine_, plots.width(), plots.height());
        menuColor1->setChecked(engine_.display.colorScheme == 1);
    }
    // Without an output folder the window still runs with its start values;
    // recordings then fail with their own message.
    if (!folderError.isEmpty()) engine_.Dialogs().ShowMessage(folderError);
    if (!rateError.isEmpty()) engine_.Dialogs().ShowMessage(rateError);
    ShowSampleRate();

    // Recording devices: the ones kept from the last run, found again by
    // name; else (also when a kept device is gone) the first listed, which is
    // the system's default device.
    const KeptDevices kept = ReadKeptDevices(engine_);
    RefillInputLists();
    engine_.devices.inputDeviceCount = InputDeviceCountNow(engine_);
    inputIds_ = InputDeviceIdsNow(engine_);
    if (engine_.devices.inputDeviceCount >= 1) {
        engine_.devices.inputDevice1 = DeviceIndexByName(engine_.devices.inputNames, kept.input1);
        CmbBoxAin1->setCurrentIndex(engine_.devices.inputDevice1);
        engine_.devices.inputDevice2 = DeviceIndexByName(engine_.devices.inputNames, kept.input2);
        CmbBoxAin2->setCurrentIndex(engine_.devices.inputDevice2);
    }

    // Input 2 is opened at once.
    if (!engine_.devices.inputOpen[2]) {
        BtnAIn2Open->setText("Close");
        engine_.devices.inputDeviceCount = InputDeviceCountNow(engine_);
        inputIds_ = InputDeviceIdsNow(engine_);
        OpenInput(engine_, 2, engine_.devices.inputDevice2);
    }

    // Playback devices; the device itself stays closed.
    RefillOutputList();
    engine_.devices.outputDeviceCount = OutputDeviceCountNow(engine_);
    outputIds_ = OutputDeviceIdsNow(engine_);
    if (engine_.devices.outputDeviceCount >= 1) {
        engine_.devices.outputDevice = DeviceIndexByName(engine_.devices.outputNames, kept.output);
        CmbBoxAOut->setCurrentIndex(engine_.devices.outputDevice);
    }

    // Number format of the readouts; the caption.
    InitFormatSettings(engine_);
    SetCaptionNote(captionNote_);

    plotsReady_ = true;
    RefreshTimer->start();
    StatusTimer->start();
}

QSize MainWindow::PlotImageSize() const {
    QSize size = WaveformImage1->size();
    for (const PictureBox* image : {SpectrumImage1, WaveformImage2, SpectrumImage2})
        size = size.boundedTo(image->size());
    return size.expandedTo(QSize(1, 1));
}

void MainWindow::PanelImagesResized() {
    if (!plotsReady_ || destroyed_) return;
    const QSize plots = PlotImageSize();
    if (plots == plots::Panels(engine_).waveBitmap[1].size()) return;
    ApplyColorScheme(engine_, plots.width(), plots.height());
    ForgetPlotCaches(engine_);
    DrawPanel(1);
    DrawPanel(2);
}

void MainWindow::SetCaptionNote(const QString& note) {
    captionNote_ = note;
    setWindowTitle(note.isEmpty() ? QString("Tonalyx") : "Tonalyx - " + note);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    event->accept();
    if (OnClosed) OnClosed();
}

void MainWindow::FormCloseQuery() {
    if (closed_) return;
    closed_ = true;
    CloseDevices();
    // A failed write has shown its message; the window closes all the same.
    if (SaveSettings(engine_)) SaveBenchSettings(engine_, *this);
}

void MainWindow::CloseDevices() {
    RefreshTimer->stop();
    StatusTimer->stop();
    // A running recording is finished as its stop does, so the file is whole.
    if (FinishRecordingAtClose(engine_)) {
        BtnRecord->setText(RecordButtonCaption(engine_));
        ImageRecord->Show(StatePicture::RecOff);
    }
    CloseInput(engine_, 1);
    CloseInput(engine_, 2);
    CloseOutput(engine_);
}

void MainWindow::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // A window destroyed without being closed leaves no device open.
    if (!closed_) CloseDevices();
    for (PictureBox* box : {WaveformImage1, SpectrumImage1, WaveformImage2, SpectrumImage2})
        box->ShowBitmap(nullptr);
    FreePanelBitmaps(engine_);
    StopPumpTimer(engine_);
}

}  // namespace tonalyx::ui
