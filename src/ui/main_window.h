// The main window: the generator, playback, meter and recorder panels,
// the two display panels, the menus, the 100 ms display refresh and the 500 ms
// device watch. UI thread; its creation starts the block pump and its
// destruction stops it.
#pragma once

#include "core/engine.h"
#include "ui/state_images.h"

#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTimer;

namespace tonalyx::ui {

class AboutWindow;
class GlitchHuntWindow;
class LabeledEdit;
class LoopbackReportWindow;
class Mp3ConversionWindow;
class PictureBox;
class TestWindows;

// Client area of the main window as designed, in pixels: its size at a start
// with nothing kept, where the screen has room for it.
inline constexpr int MainClientWidth = 1336;
inline constexpr int MainClientHeight = 696;
// The smallest client area: the window with its menu bar and frame fits a
// 1024 x 600 screen.
inline constexpr int MainMinimumClientWidth = 990;
inline constexpr int MainMinimumClientHeight = 500;
// The column of the generator, playback, meter and recorder panels.
inline constexpr int LeftColumnWidth = 292;
inline constexpr int LeftColumnHeight = 693;
// The smallest plot image of a display panel.
inline constexpr int MinimumPlotWidth = 300;
inline constexpr int MinimumPlotHeight = 180;
// Background of the six panels: 14015459 = 0x00D5DBE3 (red 227, green 219, blue 213).
inline constexpr uint32_t PanelColor = 14015459;

class MainWindow : public QMainWindow {
  public:
    // Builds the controls as designed, then runs FormCreate, on `engine`
    // (the program's), which outlives the window. `startRate`: the rate every
    // device runs at from the start (the program's --rate, a JACK server's);
    // 0 takes the kept one, else 44100.
    explicit MainWindow(Engine& engine, QWidget* parent = nullptr, uint32_t startRate = 0);
    // FormDestroy: frees the panel bitmaps and stops the block pump.
    ~MainWindow() override;

    // ---- Creation and closing ---------------------------------------------
    void FormCreate();
    // Finishes a running recording, closes input 1, input 2 and the playback
    // device, writes the settings. The window closes whatever the outcome.
    void FormCloseQuery();
    void FormDestroy();
    // Text added to the caption, e.g. that the virtual devices are in use.
    void SetCaptionNote(const QString& note);
    // Runs once the window has handled its close, after FormCloseQuery and
    // any message it showed have finished (the program ends here).
    std::function<void()> OnClosed;

    // The test windows the "Tests" menu opens and the timers step (they
    // outlive the window); none: the menu items and the steps do nothing.
    void UseTestWindows(TestWindows* windows) { testWindows_ = windows; }
    TestWindows* Tests() const { return testWindows_; }

    // ---- Timers -------------------------------------------------------------
    // The 100 ms refresh timer: snapshots, plots, readouts, test windows.
    void RefreshDisplay();
    // The 500 ms status timer: device lists, indicators, the sweep step.
    void WatchDevicesAndStatus();

    // ---- Panel states -----------------------------------------------------
    void ShowGeneratorMode();
    void ShowInputMode();
    void SetMeterUnitCaptions(bool inDb);

    // ---- Generator ----------------------------------------------------------
    void LeftFrequencySliderMoved();
    void RightFrequencySliderMoved();
    void LeftFrequencyTyped();
    void RightFrequencyTyped();
    // Enter or leaving a frequency box.
    void LeftFrequencyEntered();
    void RightFrequencyEntered();
    void ChooseSine();
    void ChooseWhiteNoise();
    void ChoosePulses();
    void PulseShiftSliderMoved();
    void LeftPulseWidthSliderMoved();
    void RightPulseWidthSliderMoved();
    void SwitchGenerator();
    // Checks the waveform button of the waveform the generator plays, without
    // running its handler (a test may have switched the waveform).
    void ShowWaveform();

    // ---- Devices ------------------------------------------------------------
    void OpenOrClosePlayback();
    void PlaybackDeviceChosen();
    void VolumeSliderMoved();
    void OpenOrCloseInput1();
    void OpenOrCloseInput2();
    void Input1DeviceChosen();
    void Input2DeviceChosen();
    // Opens the playback device and the two inputs on the devices with these
    // names, as choosing them in the lists and pressing Open does (an empty
    // name: that device is closed). Returns every name not found, as
    // "playback device 'NAME'" or "recording device 'NAME'" (those devices
    // stay as they were; the others open), else nothing.
    QStringList OpenDevicesByName(const QString& playback, const QString& input1,
                                  const QString& input2);

    // ---- Display panels -----------------------------------------------------
    void WaveformTimeZoom1Moved();
    void WaveformTimeZoom2Moved();
    void WaveformLevelZoom1Moved();
    void WaveformLevelZoom2Moved();
    void SpectrumFrequencyZoom1Moved();
    void SpectrumFrequencyZoom2Moved();
    void SpectrumLevelZoom1Moved();
    void SpectrumLevelZoom2Moved();
    void SwitchLogSpectrum1();
    void SwitchLogSpectrum2();
    void SwitchSplitChannels1();
    void SwitchSplitChannels2();
    void SwitchMeterDb();
    void SwitchPeakHold1();
    void SwitchPeakHold2();
    // The mouse over a plot image: the readout under the pointer, the wheel's
    // zoom, and the plot's menu (saving its picture).
    void ShowPlotReadout(int panel, bool waveform, QPoint at);
    bool PlotWheel(int panel, bool waveform, QPoint at, int steps);
    void PlotContextMenu(int panel, bool waveform, QPoint at);
    // "Save Picture..." of a plot's menu: BMP or PNG at the plot's size, or
    // PNG at twice its size. True when a file was written.
    bool SavePlotPicture(int panel, bool waveform);
    // The plot images changed size: the four plot bitmaps and the plot area
    // follow, and the plots are drawn again.
    void PanelImagesResized();
    // The size the four plot images share (the smallest of them).
    QSize PlotImageSize() const;

    // ---- Recorder, folder and menus -------------------------------------------
    void StartOrStopRecording();
    void BrowseOutputFolder();
    void ChooseOutputFolder() { BrowseOutputFolder(); }
    void ChooseOutputFolderFromMenu() { BrowseOutputFolder(); }
    void ShowOutputFolder();
    void ShowOutputFolderFromMenu() { ShowOutputFolder(); }
    void OpenMp3Conversion();
    void ExitProgram();
    void OpenSineSweep();
    void OpenLocalization();
    void OpenAveraging();
    void OpenLoopbackReport();
    void OpenGlitchHunt();
    void OpenPlaybackSoundSettings();
    void OpenRecordingSoundSettings();
    void SwapColorScheme();
    // Options > Spectrum Window: the analyser's window, from the checked item.
    void ChooseSpectrumWindow();
    // Checks the item of the window in use.
    void ShowSpectrumWindow();
    // Options > Sample Rate: the rate of the item checked.
    void ChooseSampleRate();
    // Runs every device at `rate` from now on: the open devices close and
    // open again at it (a device that does not take it is refused with its
    // message), the spectra and averages of the old rate are cleared. Refused
    // with a message while a recording, the sine sweep or the averaging runs;
    // false then, or for a rate the program does not run at.
    bool ChangeSampleRate(uint32_t rate);
    // The rate's label and menu item follow the engine's rate.
    void ShowSampleRate();
    // The rate to keep for the next start: the kept one read at this start,
    // or the one chosen since; 0 for none.
    uint32_t KeptSampleRate() const { return keptRate_; }
    void OpenHelp();
    void OpenAbout();

    // ---- Controls, named as in the handlers ---------------------------------
    QFrame *PanelGenerator = nullptr, *PanelOutput = nullptr, *PanelMeter = nullptr,
           *PanelRecorder = nullptr, *PanelSignal1 = nullptr, *PanelSignal2 = nullptr;

    QLabel* LabGenerator = nullptr;
    QCheckBox* ChBoxGenerator = nullptr;
    QSlider *TrBarFr1 = nullptr, *TrBarFr2 = nullptr;
    LabeledEdit *LeftFrequencyEdit = nullptr, *RightFrequencyEdit = nullptr;
    QGroupBox* GrBoxGenerator = nullptr;
    QRadioButton *RBtnSine = nullptr, *RBtnWhiteNoise = nullptr, *RBtnPulse = nullptr;
    QSlider *TrBarTShift = nullptr, *TrBarP1Width = nullptr, *TrBarP2Width = nullptr;
    LabeledEdit *LabEditTShift = nullptr, *LabEditP1Width = nullptr, *LabEditP2Width = nullptr;

    QLabel* LabWOutDevices = nullptr;
    // The rate every device runs at, e.g. "44100 Hz".
    QLabel* LabSampleRate = nullptr;
    QComboBox* CmbBoxAOut = nullptr;
    QPushButton* BtnWOutOpen = nullptr;
    StateImage* ImageIsAOut = nullptr;
    QLabel* LabVolume = nullptr;
    QSlider* TrBarVolume = nullptr;

    QLabel* LabMeter = nullptr;
    QCheckBox* ChBoxDB = nullptr;
    QLabel *LabGenerator1 = nullptr, *LabRecDev = nullptr;
    // Shown while captured input is being lost (the pump held up too long).
    QLabel* LabInputLost = nullptr;
    LabeledEdit *MeterLeftFrequency = nullptr, *MeterRightFrequency = nullptr;
    LabeledEdit *MeterInput1LeftLevel = nullptr, *MeterInput1RightLevel = nullptr;
    LabeledEdit *MeterInput2LeftLevel = nullptr, *MeterInput2RightLevel = nullptr;

    QLabel* LabRecorder = nullptr;
    StateImage* ImageRecord = nullptr;
    QGroupBox* GrBoxSource = nullptr;
    QRadioButton *RBtnGenerator = nullptr, *RBtnRecDev1 = nullptr, *RBtnRecDev2 = nullptr;
    QPushButton* BtnRecord = nullptr;
    LabeledEdit* LabEditTime = nullptr;
    QLineEdit* EditFile = nullptr;
    QLabel* LabFolder = nullptr;
    QLineEdit* EditFolder = nullptr;
    QPushButton *BtnFolder = nullptr, *BtnExplorer = nullptr;

    PictureBox *WaveformImage1 = nullptr, *SpectrumImage1 = nullptr, *WaveformImage2 = nullptr,
               *SpectrumImage2 = nullptr;
    QSlider *TBarAX1 = nullptr, *TBarAX2 = nullptr, *TBarAY1 = nullptr, *TBarAY2 = nullptr;
    QSlider *TBarFX1 = nullptr, *TBarFX2 = nullptr, *TBarFY1 = nullptr, *TBarFY2 = nullptr;
    QCheckBox *ChBoxLn1 = nullptr, *ChBoxLn2 = nullptr;
    QCheckBox *ChBoxSplit1 = nullptr, *ChBoxSplit2 = nullptr;
    QCheckBox *ChBoxPeak1 = nullptr, *ChBoxPeak2 = nullptr;
    // The value under the mouse pointer in a plot of the panel.
    QLabel *LabReadout1 = nullptr, *LabReadout2 = nullptr;
    QLabel* LabGenerator2 = nullptr;
    QComboBox *CmbBoxAin1 = nullptr, *CmbBoxAin2 = nullptr;
    QPushButton *BtnAIn1Open = nullptr, *BtnAIn2Open = nullptr;
    StateImage *ImageIsAIn1 = nullptr, *ImageIsAIn2 = nullptr;

    QMenuBar* MainMenuBar = nullptr;
    QAction *menuFolder = nullptr, *menuExplorer = nullptr, *menuConvertMP3 = nullptr,
            *menuExit = nullptr;
    QAction *menuSineSweep = nullptr, *menuLocalization = nullptr, *menuAveraging = nullptr;
    QAction* menuLoopbackReport = nullptr;
    QAction* menuGlitchHunt = nullptr;
    QAction *menuPlaybackDevice = nullptr, *menuSoundDevice = nullptr, *menuColor1 = nullptr;
    QAction *menuWindowRectangular = nullptr, *menuWindowHann = nullptr,
            *menuWindowBlackmanHarris = nullptr;
    // Options > Sample Rate: one item per rate the program runs at, in the
    // order of SupportedRates.
    QAction* menuSampleRate[4] = {};
    QAction *menuHelpContents = nullptr, *menuAbout = nullptr;

    QTimer *RefreshTimer = nullptr, *StatusTimer = nullptr;

    // The hidden windows the menus open, made by the program after this one
    // (children of it); none in a window made alone (tests).
    AboutWindow* AboutBox = nullptr;
    Mp3ConversionWindow* Mp3Window = nullptr;
    // The loopback report and glitch hunt windows, made when first opened.
    LoopbackReportWindow* ReportWindow();
    GlitchHuntWindow* HuntWindow();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    Engine& engine_;
    // The indicators' pictures, made once with the window.
    StateImages stateImages_;
    // Made when first opened; children of this window.
    LoopbackReportWindow* reportWindow_ = nullptr;
    GlitchHuntWindow* huntWindow_ = nullptr;

    // Layout (main_window_layout.cpp).
    void BuildControls();
    void BuildGeneratorPanel();
    void BuildOutputPanel();
    void BuildMeterPanel();
    void BuildRecorderPanel();
    void BuildSignalPanel(int panel);
    void BuildMenus();
    void ConnectHandlers();
    void ConnectPlotMouse();

    // Shared steps of the handlers.
    void FrequencySliderMoved(int channel);
    void FrequencyTyped(int channel);
    void FrequencyEntered(int channel);
    void OpenOrCloseInput(int input);
    void InputDeviceChosen(int input);
    void OpenPlaybackDevice();
    void RefillInputLists();
    void RefillOutputList();
    void ShowInputState(int input);
    void DrawPanel(int panel);
    void ShowMeterReadouts(int source);
    void CloseDevices();

    // The negative frequency text last reported, per box: told once.
    QString reportedFreqText_[2];
    // A playback volume was kept from the last run: the first open of the
    // playback device sets the device to the trackbar instead of reading it.
    bool volumeKept_ = false;

    void ShowInputLoss();

    // The device lists the watch last saw, by id: a swap of devices between
    // two ticks changes them even when the counts stay.
    QStringList inputIds_, outputIds_;
    int64_t lostSeen_ = 0;       // InputLostFrames of both inputs at the last tick
    int ticksSinceLoss_ = 1000;  // status ticks since input was last lost
    bool plotsReady_ = false;    // the bitmaps exist and the start values are set
    uint32_t startRate_ = 0;     // as constructed; 0: the kept rate
    uint32_t keptRate_ = 0;      // see KeptSampleRate
    TestWindows* testWindows_ = nullptr;
    bool closed_ = false;
    bool destroyed_ = false;
    QString captionNote_;
};

}  // namespace tonalyx::ui
