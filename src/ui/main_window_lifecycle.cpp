// The main window's creation, closing and destruction: the block pump is
// started under AudioLock while the start values are set, the devices are
// listed and input 2 opened; at close the devices are closed and the settings
// written; at destruction the pump is stopped last.
#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/pump_steps.h"
#include "audio/recording_input.h"
#include "core/audio_lock.h"
#include "core/dialogs.h"
#include "core/number_format.h"
#include "core/periodic_timer.h"
#include "core/settings_store.h"
#include "core/state.h"
#include "dsp/pump_steps.h"
#include "dsp/spectrum.h"
#include "files/recorder.h"
#include "ui/picture_box.h"
#include "plots/color_scheme.h"
#include "plots/panel_bitmaps.h"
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

MainWindow* TheMainWindow = nullptr;

MainWindow::MainWindow(QWidget* parent, uint32_t startRate)
    : QMainWindow(parent), startRate_(startRate) {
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
    volumeKept_ = RestoreBenchControls(*this);
}

MainWindow::~MainWindow() { FormDestroy(); }

void MainWindow::FormCreate() {
    Engine& engine = CurrentEngine();
    // The four panel bitmaps.
    CreatePanelBitmaps();

    // Every subsystem hooks its steps into the pump before the pump runs.
    InstallDspPumpSteps();
    InstallAudioPumpSteps();
    InstallRecorderPumpSteps();

    // The rate every device runs at: the one the program was started with,
    // else the one kept from the last run, else 44100 (the virtual devices
    // are set to it). One the program does not run at (a JACK server's
    // 32000 Hz) is said, and the window runs at 44100: the devices are then
    // refused with their reason.
    keptRate_ = ReadKeptSampleRate();
    const uint32_t asked = startRate_ ? startRate_ : keptRate_;
    uint32_t rate = ChooseLiveRate(asked);
    QString rateError;
    if (!tonalyx::IsSupportedRate(rate)) {
        rateError = QStringLiteral("The devices run at %1 Hz; the program runs at %2 Hz.")
                        .arg(rate)
                        .arg(tonalyx::SupportedRatesText());
        rate = ChooseLiveRate(tonalyx::DefaultRate);
    }

    QString folderError;
    {
        // The pump's first tick waits here until every start value is set.
        std::lock_guard lock(AudioLock);
        StartPumpTimer();

        // Output folder: the stored one, else the music folder, created
        // if missing; it is also the process's current directory.
        if (!QFileInfo(engine.folders.outputFolder).isDir()) {
            engine.folders.outputFolder = SpecialFolderPath(QStandardPaths::MusicLocation);
            if (!QFileInfo(engine.folders.outputFolder).isDir() &&
                (engine.folders.outputFolder.isEmpty() ||
                 !QDir().mkpath(engine.folders.outputFolder)))
                folderError = "Can not create " + engine.folders.outputFolder;
        }
        engine.folders.oldFolder = engine.folders.outputFolder;
        if (folderError.isEmpty()) QDir::setCurrent(engine.folders.outputFolder);

        // Generator, scales, format and level start values, at the rate.
        SetStartValues();
        tonalyx::SetStreamRate(engine, rate);
        ShowGeneratorMode();
        BuildBinTable();
        const QSize plots = PlotImageSize();
        ApplyColorScheme(plots.width(), plots.height());
        menuColor1->setChecked(engine.display.colorScheme == 1);
    }
    // Without an output folder the window still runs with its start values;
    // recordings then fail with their own message.
    if (!folderError.isEmpty()) Dialogs().ShowMessage(folderError);
    if (!rateError.isEmpty()) Dialogs().ShowMessage(rateError);
    ShowSampleRate();

    // Recording devices: the ones kept from the last run, found again by
    // name; else (also when a kept device is gone) the first listed, which is
    // the system's default device.
    const KeptDevices kept = ReadKeptDevices();
    RefillInputLists();
    engine.devices.inputDeviceCount = InputDeviceCountNow();
    inputIds_ = InputDeviceIdsNow();
    if (engine.devices.inputDeviceCount >= 1) {
        engine.devices.inputDevice1 = DeviceIndexByName(InputDeviceNames, kept.input1);
        CmbBoxAin1->setCurrentIndex(engine.devices.inputDevice1);
        engine.devices.inputDevice2 = DeviceIndexByName(InputDeviceNames, kept.input2);
        CmbBoxAin2->setCurrentIndex(engine.devices.inputDevice2);
    }

    // Input 2 is opened at once.
    if (!engine.devices.inputOpen[2]) {
        BtnAIn2Open->setText("Close");
        engine.devices.inputDeviceCount = InputDeviceCountNow();
        inputIds_ = InputDeviceIdsNow();
        OpenInput(2, engine.devices.inputDevice2);
    }

    // Playback devices; the device itself stays closed.
    RefillOutputList();
    engine.devices.outputDeviceCount = OutputDeviceCountNow();
    outputIds_ = OutputDeviceIdsNow();
    if (engine.devices.outputDeviceCount >= 1) {
        engine.devices.outputDevice = DeviceIndexByName(OutputDeviceNames, kept.output);
        CmbBoxAOut->setCurrentIndex(engine.devices.outputDevice);
    }

    // Number format of the readouts; the caption.
    InitFormatSettings();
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
    if (plots == WaveBitmap[1].size()) return;
    ApplyColorScheme(plots.width(), plots.height());
    ForgetPlotCaches();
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
    if (SaveSettings()) SaveBenchSettings(*this);
}

void MainWindow::CloseDevices() {
    RefreshTimer->stop();
    StatusTimer->stop();
    // A running recording is finished as its stop does, so the file is whole.
    if (FinishRecordingAtClose()) {
        BtnRecord->setText(RecordButtonCaption());
        ImageRecord->Show(StatePicture::RecOff);
    }
    CloseInput(1);
    CloseInput(2);
    CloseOutput();
}

void MainWindow::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // A window destroyed without being closed leaves no device open.
    if (!closed_) CloseDevices();
    for (PictureBox* box : {WaveformImage1, SpectrumImage1, WaveformImage2, SpectrumImage2})
        box->ShowBitmap(nullptr);
    FreePanelBitmaps();
    StopPumpTimer();
}
