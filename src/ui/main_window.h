// The main window TFMain: the generator, playback, meter and recorder panels,
// the two display panels, the menus, the 100 ms display refresh and the 500 ms
// device watch. UI thread; its creation starts the block pump and its
// destruction stops it.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class LabeledEdit;
class PictureBox;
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
class StateImage;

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

class TFMain : public QMainWindow {
  public:
    // Builds the controls as designed, then runs FormCreate.
    explicit TFMain(QWidget* parent = nullptr);
    // FormDestroy: frees the panel bitmaps and stops the block pump.
    ~TFMain() override;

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

    // ---- Timers -------------------------------------------------------------
    void Timer100msTimer();
    void TimerStatusTimer();

    // ---- Panel states -----------------------------------------------------
    void ShowGeneratorMode();
    void ShowInputMode();
    void SetMeterUnitCaptions(bool inDb);

    // ---- Generator ----------------------------------------------------------
    void TrBarFr1Change();
    void TrBarFr2Change();
    void LabEditFr1Change();
    void LabEditFr2Change();
    // Enter or leaving a frequency box.
    void LabEditFr1Exit();
    void LabEditFr2Exit();
    void RBtnSineClick();
    void RBtnWhiteNoiseClick();
    void RBtnPulseClick();
    void TrBarTShiftChange();
    void TrBarP1WidthChange();
    void TrBarP2WidthChange();
    void ChBoxGeneratorClick();
    // Checks the waveform button of the waveform the generator plays, without
    // running its handler (a test may have switched the waveform).
    void ShowWaveform();

    // ---- Devices ------------------------------------------------------------
    void BtnWOutOpenClick();
    void CmbBoxAOutChange();
    void TrBarVolumeChange();
    void BtnAIn1OpenClick();
    void BtnAIn2OpenClick();
    void CmbBoxAin1Change();
    void CmbBoxAin2Change();
    // Opens the playback device and the two inputs on the devices with these
    // names, as choosing them in the lists and pressing Open does (an empty
    // name: that device is closed). Returns every name not found, as
    // "playback device 'NAME'" or "recording device 'NAME'" (those devices
    // stay as they were; the others open), else nothing.
    QStringList OpenDevicesByName(const QString& playback, const QString& input1,
                              const QString& input2);

    // ---- Display panels -----------------------------------------------------
    void TBarAX1Change();
    void TBarAX2Change();
    void TBarAY1Change();
    void TBarAY2Change();
    void TBarFX1Change();
    void TBarFX2Change();
    void TBarFY1Change();
    void TBarFY2Change();
    void ChBoxLn1Click();
    void ChBoxLn2Click();
    void ChBoxSplit1Click();
    void ChBoxSplit2Click();
    void ChBoxDBClick();
    void ChBoxPeak1Click();
    void ChBoxPeak2Click();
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
    void BtnRecordClick();
    void BrowseOutputFolder();
    void BtnFolderClick() { BrowseOutputFolder(); }
    void menuFolderClick() { BrowseOutputFolder(); }
    void BtnExplorerClick();
    void menuExplorerClick() { BtnExplorerClick(); }
    void menuConvertMP3Click();
    void menuExitClick();
    void menuSineSweepClick();
    void menuLocalizationClick();
    void menuAveragingClick();
    void menuLoopbackReportClick();
    void menuGlitchHuntClick();
    void menuPlaybackDeviceClick();
    void menuSoundDeviceClick();
    void menuColor1Click();
    // Options > Spectrum Window: the analyser's window, from the checked item.
    void menuSpectrumWindowClick();
    // Checks the item of the window in use.
    void ShowSpectrumWindow();
    void menuHelpContentsClick();
    void menuAboutClick();

    // ---- Controls, named as in the handlers ---------------------------------
    QFrame *PanelGenerator = nullptr, *PanelOutput = nullptr, *PanelMeter = nullptr,
           *PanelRecorder = nullptr, *PanelSignal1 = nullptr, *PanelSignal2 = nullptr;

    QLabel* LabGenerator = nullptr;
    QCheckBox* ChBoxGenerator = nullptr;
    QSlider *TrBarFr1 = nullptr, *TrBarFr2 = nullptr;
    LabeledEdit *LabEditFr1 = nullptr, *LabEditFr2 = nullptr;
    QGroupBox* GrBoxGenerator = nullptr;
    QRadioButton *RBtnSine = nullptr, *RBtnWhiteNoise = nullptr, *RBtnPulse = nullptr;
    QSlider *TrBarTShift = nullptr, *TrBarP1Width = nullptr, *TrBarP2Width = nullptr;
    LabeledEdit *LabEditTShift = nullptr, *LabEditP1Width = nullptr, *LabEditP2Width = nullptr;

    QLabel* LabWOutDevices = nullptr;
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
    LabeledEdit *LabEdit_Fr1 = nullptr, *LabEdit_Fr2 = nullptr;
    LabeledEdit *LabEditA1Fr1 = nullptr, *LabEditA1Fr2 = nullptr;
    LabeledEdit *LabEditA2Fr1 = nullptr, *LabEditA2Fr2 = nullptr;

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

    PictureBox *Image1 = nullptr, *Image2 = nullptr, *Image3 = nullptr, *Image4 = nullptr;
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

    QMenuBar* MainMenu1 = nullptr;
    QAction *menuFolder = nullptr, *menuExplorer = nullptr, *menuConvertMP3 = nullptr,
            *menuExit = nullptr;
    QAction *menuSineSweep = nullptr, *menuLocalization = nullptr, *menuAveraging = nullptr;
    QAction* menuLoopbackReport = nullptr;
    QAction* menuGlitchHunt = nullptr;
    QAction *menuPlaybackDevice = nullptr, *menuSoundDevice = nullptr, *menuColor1 = nullptr;
    QAction *menuWindowRectangular = nullptr, *menuWindowHann = nullptr,
            *menuWindowBlackmanHarris = nullptr;
    QAction *menuHelpContents = nullptr, *menuAbout = nullptr;

    QTimer *Timer100ms = nullptr, *TimerStatus = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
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
    void FrequencyTrackBarChange(int channel);
    void FrequencyEditChange(int channel);
    void FrequencyEditExit(int channel);
    void InputOpenClick(int input);
    void InputDeviceChange(int input);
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
    bool plotsReady_ = false;  // the bitmaps exist and the start values are set
    bool closed_ = false;
    bool destroyed_ = false;
    QString captionNote_;
};

extern TFMain* FMain;
