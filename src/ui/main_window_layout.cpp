// The main window's controls as designed: six panels with their geometry,
// bevel and colour, the four plot images, every control with its caption,
// range and start value, and the menu bar. Signals are connected last, so the
// design values do not run any handler.
#include "ui/picture_box.h"
#include "core/stream_format.h"
#include "measurements/sine_sweep.h"
#include "plots/panel_bitmaps.h"
#include "ui/labeled_edit.h"
#include "ui/main_window.h"
#include "ui/state_images.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QTimer>

using namespace tonalyx::measurements;
using namespace tonalyx::plots;

namespace tonalyx::ui {

namespace {

// Applied with setPixelSize rather than as a point size, so the letters keep the same pixel height
// as the designed rectangles, which are in pixels too. A larger value has to be checked against
// the narrow boxes and captions below, as those do not grow with it.
constexpr int kFontPixels = 11;
// These two place only the vertical trackbars when they are created. The grid layout in
// BuildSignalPanel then takes over their geometry, so changing the numbers does not move anything
// in the finished window.
constexpr int kWaveTop = 5, kSpecTop = 342;  // designed places, pixels, in a display panel
constexpr int kRowHeight = 20;               // edit boxes, pixels
constexpr int kButtonHeight = 24;            // pixels

// PanelColor keeps red in its lowest byte, green in the next and blue in the third, while QColor
// takes red, green, blue in that order. A value of 0x00102030 would give red 0x30, green 0x20 and
// blue 0x10.
QColor PanelQColor() {
    return QColor(PanelColor & 0xFF, (PanelColor >> 8) & 0xFF, (PanelColor >> 16) & 0xFF);
}

QFont WindowFont() {
    QFont font;
    font.setFamilies({"Tahoma", "Liberation Sans", "Nimbus Sans", "DejaVu Sans"});
    font.setPixelSize(kFontPixels);
    return font;
}

QFont TitleFont() {
    QFont font = WindowFont();
    font.setBold(true);
    return font;
}

// Hands back the pointer with its own type, so a control can be created, named and stored in one
// expression. Qt copies the text of the name, so the caller may pass a pointer into a temporary
// string, as BuildSignalPanel does.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

// A dark desktop theme: the palette's window colour is dark.
bool DarkDesktop() { return QApplication::palette().color(QPalette::Window).lightness() < 128; }

// The panels have their own light grey under a light desktop theme; under a
// dark one they take the desktop's colours, whose text is made for them (the
// light grey would leave light text unreadable).
QFrame* MakePanel(QWidget* parent, const char* name, const QRect& bounds) {
    auto* panel = Named(new QFrame(parent), name);
    panel->setGeometry(bounds);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    // Without this the frame would not fill its own background, and the Window colour set below
    // would not be seen behind the controls.
    panel->setAutoFillBackground(true);
    if (!DarkDesktop()) {
        // Starts from the panel's present palette and changes two roles, so text and highlight
        // colours stay those of the desktop. Child controls inherit the result. The theme is
        // looked at once, while the panel is being built.
        QPalette colours = panel->palette();
        colours.setColor(QPalette::Window, PanelQColor());
        // A factor of 104 makes the buttons 4 % brighter than the panel, enough to set them off
        // from it.
        colours.setColor(QPalette::Button, PanelQColor().lighter(104));
        panel->setPalette(colours);
    }
    return panel;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& bounds,
                  bool title = false) {
    // The parent owns the label, as with the other Make functions here: callers may drop the
    // returned pointer, as BuildMeterPanel does for the "Frequency" heading, and the label still
    // lives as long as its panel.
    auto* label = Named(new QLabel(text, parent), name);
    label->setGeometry(bounds);
    if (title) label->setFont(TitleFont());
    return label;
}

QSlider* MakeTrackBar(QWidget* parent, const char* name, int minimum, int maximum, int position,
                      Qt::Orientation orientation, const QRect& bounds, int tickInterval = 0) {
    auto* bar = Named(new QSlider(orientation, parent), name);
    // The range has to come before the position. A new QSlider runs from 0 to 99 and clamps what
    // it is given, so a position above 99 set first would be cut to 99.
    bar->setRange(minimum, maximum);
    bar->setValue(position);
    bar->setSingleStep(1);
    // A page is a tenth of the range in whole steps: 1 to 275 gives 274 / 10 = 27. For the zoom
    // bars, 1 to 7 gives 6 / 10 = 0, and a page step of 0 would leave Page Up and Page Down
    // without effect, hence the lower limit of 1.
    bar->setPageStep(std::max(1, (maximum - minimum) / 10));
    // With the default interval of 0 the bar keeps Qt's setting of no ticks at all.
    if (tickInterval > 0) {
        bar->setTickInterval(tickInterval);
        bar->setTickPosition(orientation == Qt::Horizontal ? QSlider::TicksBelow
                                                           : QSlider::TicksRight);
    }
    // A vertical trackbar has its minimum at the top; its keys move the thumb
    // the way they point (Up toward the top, the smaller positions).
    if (orientation == Qt::Vertical) {
        bar->setInvertedAppearance(true);
        bar->setInvertedControls(true);
    }
    bar->setGeometry(bounds);
    return bar;
}

LabeledEdit* MakeLabeledEdit(QWidget* parent, const char* name, const QString& caption,
                             const QString& text, bool readOnly) {
    // No position is set here. The caller has to place both the box and its caption, either with
    // SetLabelWidth and SetBounds or with setGeometry and SetLabelGeometry.
    auto* edit = Named(new LabeledEdit(caption, parent), name);
    edit->setText(text);
    edit->setReadOnly(readOnly);
    // A read-only box drops out of the Tab order, so Tab goes on to controls that can be changed.
    // A click still gives it the focus, which lets the user select and copy the value.
    if (readOnly) edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QRect& bounds) {
    auto* button = Named(new QPushButton(caption, parent), name);
    // An empty rectangle is allowed for a button that a layout will place; BuildSignalPanel passes
    // {} for that reason.
    button->setGeometry(bounds);
    return button;
}

QLineEdit* MakeReadOnlyEdit(QWidget* parent, const char* name, const QString& text,
                            const QRect& bounds) {
    auto* edit = Named(new QLineEdit(text, parent), name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setGeometry(bounds);
    return edit;
}

}  // namespace

// Builds from the outside in: the columns, then the six panels, then their contents. The Build
// methods called below use the panel pointers as parents, so the panels must exist first. Run this
// before ConnectHandlers, which needs the controls, menu actions and timers stored here.
void MainWindow::BuildControls() {
    setObjectName("FMain");
    // Set before any child exists; controls created later inherit it. Menus are windows of their
    // own and do not, so BuildMenus sets the font on each of them again.
    setFont(WindowFont());

    // The window can be resized: the four panels on the left keep their
    // designed size (they scroll when the window is lower than they are),
    // the two display panels share the rest and their plots grow with them.
    auto* client = Named(new QWidget(this), "ClientArea");
    // The central widget's minimum size also limits how small the user can make the main window.
    client->setMinimumSize(MainMinimumClientWidth, MainMinimumClientHeight);
    setCentralWidget(client);
    auto* columns = new QHBoxLayout(client);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    // Created without a parent because setWidget below makes the scroll area its owner. The fixed
    // size is what makes the area scroll instead of squeezing the panels.
    auto* left = Named(new QWidget, "LeftPanels");
    left->setFixedSize(LeftColumnWidth, LeftColumnHeight);
    auto* scroll = Named(new QScrollArea(client), "LeftScroll");
    scroll->setWidget(left);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area is made wide enough for the column plus a vertical bar, so there is nothing
    // to scroll sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Room for the scroll bar is kept, so the column does not jump when it
    // comes and goes.
    scroll->setFixedWidth(LeftColumnWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    columns->addWidget(scroll);

    // Each of the four panels starts on the last pixel row of the one above it, so their one-pixel
    // borders fall together instead of forming a double line: this one covers rows 0 to 244 and
    // the next begins at 244. A change of one height therefore moves the tops of all panels below
    // it, and LeftColumnHeight has to follow.
    PanelGenerator = MakePanel(left, "PanelGenerator", {0, 0, 292, 245});
    PanelOutput = MakePanel(left, "PanelOutput", {0, 244, 292, 125});
    PanelMeter = MakePanel(left, "PanelMeter", {0, 368, 292, 143});
    PanelRecorder = MakePanel(left, "PanelRecorder", {0, 510, 292, 183});
    // The rectangles of the two display panels are starting values. Once they are in the column
    // layout, the equal stretch factors divide the width beside the scroll area between them.
    PanelSignal1 = MakePanel(client, "PanelSignal1", {292, 0, 521, 692});
    PanelSignal2 = MakePanel(client, "PanelSignal2", {813, 0, 522, 692});
    columns->addWidget(PanelSignal1, 1);
    columns->addWidget(PanelSignal2, 1);

    BuildGeneratorPanel();
    BuildOutputPanel();
    BuildMeterPanel();
    BuildRecorderPanel();
    BuildSignalPanel(1);
    BuildSignalPanel(2);
    BuildMenus();

    // Both timers are only created and given their period here, and neither is started.
    // ConnectHandlers attaches their handlers.
    RefreshTimer = Named(new QTimer(this), "Timer100ms");
    RefreshTimer->setInterval(100);
    StatusTimer = Named(new QTimer(this), "TimerStatus");
    StatusTimer->setInterval(SweepStepPeriodMs);
}

void MainWindow::BuildGeneratorPanel() {
    QWidget* p = PanelGenerator;
    LabGenerator = MakeLabel(p, "LabGenerator", "Generator", {10, 6, 150, 14}, true);
    // The switch between the generator and recording device 1 as panel 1's
    // source: without it, input 1 (whose controls hide while the generator
    // is on) could never be used from the window.
    ChBoxGenerator = Named(new QCheckBox("On", p), "ChBoxGenerator");
    ChBoxGenerator->setGeometry(236, 4, 48, 18);
    // Agrees with the start state described for panel 1: the generator is its source until the
    // user clears the box.
    ChBoxGenerator->setChecked(true);
    ChBoxGenerator->setToolTip(
        "Checked: panel 1 shows the generator. Unchecked: the generator stops and panel 1 "
        "shows recording device 1 (input 1)");

    constexpr int kEditWidth = 64;
    // The row runs from x = 10 to x = 282. Taking off the 64 pixel box and 4 pixels between it and
    // the caption leaves 282 - 10 - 64 - 4 = 204 for the text. Both frequency rows use it, so
    // their boxes line up.
    constexpr int kCaptionWidth = 282 - 10 - kEditWidth - 4;
    LeftFrequencyEdit =
        MakeLabeledEdit(p, "LabEditFr1", "Sine Frequency  (Left),  Hz ", "10", false);
    LeftFrequencyEdit->setAlignment(Qt::AlignRight);
    LeftFrequencyEdit->SetLabelWidth(kCaptionWidth);
    LeftFrequencyEdit->SetBounds(10, 26, kEditWidth, kRowHeight, LabeledEdit::LabelSide::Left);
    // Positions 1 to 275 are steps and not hertz: position 1 stands beside a box that starts at
    // "10". Since no handler runs yet, nothing matches the two here, so a new start frequency has
    // to be entered in both places. The same holds for the right channel.
    TrBarFr1 = MakeTrackBar(p, "TrBarFr1", 1, 275, 1, Qt::Horizontal, {6, 48, 280, 20});

    RightFrequencyEdit =
        MakeLabeledEdit(p, "LabEditFr2", "Sine Frequency (Right), Hz ", "10", false);
    RightFrequencyEdit->setAlignment(Qt::AlignRight);
    RightFrequencyEdit->SetLabelWidth(kCaptionWidth);
    RightFrequencyEdit->SetBounds(10, 72, kEditWidth, kRowHeight, LabeledEdit::LabelSide::Left);
    TrBarFr2 = MakeTrackBar(p, "TrBarFr2", 1, 275, 1, Qt::Horizontal, {6, 94, 280, 20});

    GrBoxGenerator = Named(new QGroupBox("Waveform", p), "GrBoxGenerator");
    GrBoxGenerator->setGeometry(8, 118, 276, 42);
    // The group box is the parent of all three buttons, and Qt makes radio buttons with the same
    // parent exclude each other. Placed directly on the panel they would form one group with any
    // other radio buttons there.
    RBtnSine = Named(new QRadioButton("Sine", GrBoxGenerator), "RBtnSine");
    RBtnSine->setGeometry(10, 18, 60, 18);
    RBtnSine->setChecked(true);
    RBtnWhiteNoise = Named(new QRadioButton("White Noise", GrBoxGenerator), "RBtnWhiteNoise");
    RBtnWhiteNoise->setGeometry(78, 18, 96, 18);
    RBtnPulse = Named(new QRadioButton("Short Pulses", GrBoxGenerator), "RBtnPulse");
    RBtnPulse->setGeometry(176, 18, 96, 18);

    // Pulse rows: caption, trackbar, read-only value in ms.
    struct PulseRow {
        // The addresses of the window's own pointer fields, through which the loop below stores
        // the controls it creates. A row with the wrong address would overwrite another control's
        // field and leave its own unset.
        QSlider** bar;
        LabeledEdit** edit;
        const char* barName;
        const char* editName;
        const char* caption;
        int minimum, maximum, tick;
    };
    // The minimum is also the start position, so the shift begins at 0 and both pulse widths at 1.
    // The value boxes start empty, since no handler runs while the window is being built.
    const PulseRow rows[] = {
        {&TrBarTShift, &LabEditTShift, "TrBarTShift", "LabEditTShift", "Pulse Shift, ms", 0, 100,
         10},
        {&TrBarP1Width, &LabEditP1Width, "TrBarP1Width", "LabEditP1Width",
         "Pulse Width  (Left), ms", 1, 20, 1},
        {&TrBarP2Width, &LabEditP2Width, "TrBarP2Width", "LabEditP2Width",
         "Pulse Width (Right), ms", 1, 20, 1},
    };
    // With a step of 25 the rows stand at 166, 191 and 216. The last one ends at 236, inside the
    // panel's height of 245, so a fourth row would not fit.
    int y = 166;
    for (const PulseRow& row : rows) {
        *row.edit = MakeLabeledEdit(p, row.editName, row.caption, "", true);
        (*row.edit)->setAlignment(Qt::AlignRight);
        (*row.edit)->setGeometry(228, y, 54, kRowHeight);
        (*row.edit)->SetLabelGeometry({10, y + 3, 122, 14});
        *row.bar = MakeTrackBar(p, row.barName, row.minimum, row.maximum, row.minimum,
                                Qt::Horizontal, {132, y, 92, kRowHeight});
        y += 25;
    }
}

void MainWindow::BuildOutputPanel() {
    QWidget* p = PanelOutput;
    LabWOutDevices = MakeLabel(p, "LabWOutDevices", "Playback Device", {10, 8, 200, 14}, true);
    // Every device runs at this rate (Options > Sample Rate).
    LabSampleRate = MakeLabel(p, "LabSampleRate", "44100 Hz", {150, 8, 104, 14});
    LabSampleRate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabSampleRate->setToolTip(
        "The sample rate of the playback device and both inputs (Options > Sample Rate)");
    ImageIsAOut = Named(new StateImage(p, stateImages_), "ImageIsAOut");
    ImageIsAOut->move(262, 5);
    CmbBoxAOut = Named(new QComboBox(p), "CmbBoxAOut");
    CmbBoxAOut->setGeometry(10, 32, 194, 22);
    BtnWOutOpen = MakeButton(p, "BtnWOutOpen", "Open", {210, 31, 72, kButtonHeight});
    // The volume bar below starts at 0, the lowest position of a 16-bit range. Its tick distance
    // of 6554 is a tenth of 65535 rounded up, so one page step of 6553 moves the thumb by about
    // one tick.
    LabVolume = MakeLabel(p, "LabVolume", "Volume", {10, 66, 120, 14});
    TrBarVolume =
        MakeTrackBar(p, "TrBarVolume", 0, 65535, 0, Qt::Horizontal, {6, 84, 280, 26}, 6554);
}

void MainWindow::BuildMeterPanel() {
    QWidget* p = PanelMeter;
    LabMeter = MakeLabel(p, "LabMeter", "Level Meter", {10, 8, 150, 14}, true);
    ChBoxDB = Named(new QCheckBox("dB", p), "ChBoxDB");
    ChBoxDB->setGeometry(236, 6, 48, 18);
    // Checked to agree with the "dB" captions that the level boxes below are created with.
    ChBoxDB->setChecked(true);

    constexpr int kHeaderY = 40;
    // Left edges of the three columns, shared by the headings and the boxes under them so that
    // they stay aligned.
    constexpr int kFreqX = 10, kSource1X = 118, kSource2X = 200, kReadoutWidth = 54;
    MakeLabel(p, "LabFrequency", "Frequency", {kFreqX, kHeaderY, 100, 14});
    LabGenerator1 = MakeLabel(p, "LabGenerator1", "Generator", {kSource1X, kHeaderY, 80, 14});
    LabRecDev = MakeLabel(p, "LabRecDev", "Recording Device", {kSource2X, kHeaderY, 90, 14});

    // One box of the meter grid. As in the pulse rows, the first member is the address of the
    // window field to fill. The column comes from x, and row 0 is the left channel and row 1 the
    // right.
    struct Readout {
        LabeledEdit** edit;
        const char* name;
        const char* caption;
        int x, row;
    };
    const Readout readouts[] = {
        {&MeterLeftFrequency, "LabEdit_Fr1", "Hz  Left", kFreqX, 0},
        {&MeterInput1LeftLevel, "LabEditA1Fr1", "dB", kSource1X, 0},
        {&MeterInput2LeftLevel, "LabEditA2Fr1", "dB", kSource2X, 0},
        {&MeterRightFrequency, "LabEdit_Fr2", "Hz  Right", kFreqX, 1},
        {&MeterInput1RightLevel, "LabEditA1Fr2", "dB", kSource1X, 1},
        {&MeterInput2RightLevel, "LabEditA2Fr2", "dB", kSource2X, 1},
    };
    // The rows stand at 60 and 60 + 34 = 94, and the second ends at 116, above the message line at
    // 122. Captions get 50 pixels in the frequency column and 20 in the level columns. In the
    // first column 10 + 54 + 50 = 114, which leaves little before the next one at 118, so a longer
    // caption needs the columns moved.
    for (const Readout& r : readouts) {
        *r.edit = MakeLabeledEdit(p, r.name, r.caption, "", true);
        (*r.edit)->setAlignment(Qt::AlignRight);
        (*r.edit)->SetLabelWidth(r.x == kFreqX ? 50 : 20);
        (*r.edit)->SetBounds(r.x, 60 + r.row * 34, kReadoutWidth, 22, LabeledEdit::LabelSide::Right,
                             3);
    }
    // Its line below the readouts is reserved even while it is hidden, so showing it does not move
    // or cover any other control.
    LabInputLost = MakeLabel(p, "LabInputLost", "", {kFreqX, 122, 270, 14});
    LabInputLost->setStyleSheet("color: #c00000");
    LabInputLost->hide();
}

void MainWindow::BuildRecorderPanel() {
    QWidget* p = PanelRecorder;
    LabRecorder = MakeLabel(p, "LabRecorder", "Recorder", {10, 8, 150, 14}, true);
    ImageRecord = Named(new StateImage(p, stateImages_), "ImageRecord");
    ImageRecord->move(262, 5);

    GrBoxSource = Named(new QGroupBox("Source", p), "GrBoxSource");
    GrBoxSource->setGeometry(8, 28, 276, 42);
    RBtnGenerator = Named(new QRadioButton("1-Generator", GrBoxSource), "RBtnGenerator");
    RBtnGenerator->setGeometry(10, 18, 92, 18);
    RBtnRecDev1 = Named(new QRadioButton("RDev 1", GrBoxSource), "RBtnRecDev1");
    RBtnRecDev1->setGeometry(214, 18, 58, 18);
    // This button lies on the area of the next one, which spans x = 104 to 272 while this one
    // spans 214 to 272. Showing both at once needs a narrower RBtnRecDev2.
    RBtnRecDev1->setVisible(false);
    RBtnRecDev2 = Named(new QRadioButton("2-Recording Device ", GrBoxSource), "RBtnRecDev2");
    RBtnRecDev2->setGeometry(104, 18, 168, 18);
    // The buttons start disabled and none is checked, so no source counts as chosen until other
    // code enables and checks one.
    for (QRadioButton* source : {RBtnGenerator, RBtnRecDev1, RBtnRecDev2})
        source->setEnabled(false);

    BtnRecord = MakeButton(p, "BtnRecord", "Record", {10, 78, 76, kButtonHeight});
    LabEditTime = MakeLabeledEdit(p, "LabEditTime", "Length", "", true);
    LabEditTime->setAlignment(Qt::AlignCenter);
    LabEditTime->SetLabelWidth(36);
    LabEditTime->SetBounds(94, 79, 58, 22, LabeledEdit::LabelSide::Left, 2);
    EditFile = MakeReadOnlyEdit(p, "EditFile", "", {196, 79, 86, 22});
    EditFile->setToolTip("Last recording");

    LabFolder = MakeLabel(p, "LabFolder", "Output Folder", {10, 110, 200, 14});
    // Read-only, so the path can be copied from it but not typed into it; a change of folder goes
    // through the button or the menu entry.
    EditFolder = MakeReadOnlyEdit(p, "EditFolder", "C:\\", {10, 126, 272, 22});
    BtnFolder = MakeButton(p, "BtnFolder", "Folder", {10, 154, 76, kButtonHeight});
    BtnExplorer = MakeButton(p, "BtnExplorer", "Open Folder", {92, 154, 90, kButtonHeight});
}

// Builds one display panel from local pointers and stores them in that panel's fields at the end.
// Call it with 1 or 2 and after the panels exist: any value other than 1 selects panel 2, yet the
// number itself goes into the object names.
void MainWindow::BuildSignalPanel(int panel) {
    const bool first = panel == 1;
    QWidget* p = first ? PanelSignal1 : PanelSignal2;
    // Joins a stem and the panel number, so "TBarAY" becomes "TBarAY1" or "TBarAY2". The result is
    // a temporary, and the pointer from constData is valid only until the end of the statement
    // that uses it. That is enough because the object name is copied; do not keep the pointer in a
    // variable.
    const auto name = [panel](const char* stem) {
        return QString("%1%2").arg(stem).arg(panel).toLatin1();
    };

    // The two plots take what the panel has beside its rows of controls;
    // the vertical zoom trackbars stand beside them as high as they are.
    auto* wave = Named(new PictureBox(p), first ? "Image1" : "Image3");
    // The plots are numbered across both panels, 1 and 2 in the first and 3 and 4 in the second,
    // so their names cannot come from the name helper.
    auto* spectrum = Named(new PictureBox(p), first ? "Image2" : "Image4");
    for (PictureBox* image : {wave, spectrum}) {
        // The minimum keeps the layout from shrinking a plot away, and the expanding policy lets
        // it take the room that the control rows leave.
        image->setMinimumSize(MinimumPlotWidth, MinimumPlotHeight);
        image->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        image->resize(PanelImageWidth, PanelImageHeight);
        // Attached after the starting size has been set. All four plots run the same handler,
        // which is not told which of them changed.
        image->OnResize = [this] { PanelImagesResized(); };
    }

    // The vertical bars have position 1 at the top, so the start value 7 is the bottom end, 100 %
    // full scale by the hint below. The time and frequency bars start at 1, their left end. The
    // panel thus opens with the least magnification in all four directions.
    auto* ay = MakeTrackBar(p, name("TBarAY").constData(), 1, 7, 7, Qt::Vertical,
                            {4, kWaveTop, 24, PanelImageHeight}, 1);
    ay->setToolTip("Waveform amplitude: full scale 1 % (top) to 100 % (bottom)");
    auto* ax =
        MakeTrackBar(p, name("TBarAX").constData(), 1, 7, 1, Qt::Horizontal, {26, 309, 220, 26}, 1);
    ax->setToolTip("Waveform time: 10 ms (left) to 0.1 ms (right) per division");
    // The trackbars give way first when the window is narrow, so the row
    // never pushes the panel wider than the window.
    ax->setMinimumWidth(140);
    ax->setMaximumWidth(220);
    auto* split = Named(new QCheckBox("Split Channels", p), name("ChBoxSplit").constData());

    auto* fy = MakeTrackBar(p, name("TBarFY").constData(), 1, 7, 7, Qt::Vertical,
                            {4, kSpecTop, 24, PanelImageHeight}, 1);
    fy->setToolTip("Linear spectrum amplitude: full scale 1 % (top) to 100 % (bottom)");
    auto* fx =
        MakeTrackBar(p, name("TBarFX").constData(), 1, 5, 1, Qt::Horizontal, {26, 644, 160, 24}, 1);
    fx->setToolTip("Linear spectrum span: 20 kHz (left) to 1 kHz (right)");
    fx->setMinimumWidth(120);
    fx->setMaximumWidth(160);
    auto* peak = Named(new QCheckBox("Peak Hold", p), name("ChBoxPeak").constData());
    peak->setToolTip("Keeps the highest level of every bin since the box was checked");
    auto* ln = Named(new QCheckBox("Ln", p), name("ChBoxLn").constData());
    ln->setChecked(true);
    ln->setToolTip("dB spectrum on a logarithmic frequency axis");

    auto* devices = Named(new QComboBox(p), name("CmbBoxAin").constData());
    devices->setMinimumWidth(120);
    devices->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* open = MakeButton(p, first ? "BtnAIn1Open" : "BtnAIn2Open", "Open", {});
    // A fixed size keeps the layout from stretching the button, and its width does not depend on
    // its caption.
    open->setFixedSize(72, kButtonHeight);
    auto* lamp = Named(new StateImage(p, stateImages_), first ? "ImageIsAIn1" : "ImageIsAIn2");
    // What lies under the mouse pointer in either plot.
    auto* readout = Named(new QLabel(p), name("LabReadout").constData());
    // Room for the text is held even while the label is empty, so the device list beside it does
    // not change width when short readings come and go.
    readout->setMinimumWidth(90);
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Installing the grid on the panel hands it the geometry of the controls added below, which
    // replaces the rectangles given at creation. Column 0 holds the two vertical bars and column 1
    // everything else. The rows are waveform, its controls, spectrum, its controls, and the input
    // device.
    auto* grid = new QGridLayout(p);
    grid->setContentsMargins(2, 4, 8, 2);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(2);
    grid->addWidget(ay, 0, 0);
    grid->addWidget(wave, 0, 1);
    auto* waveRow = new QHBoxLayout;
    waveRow->addWidget(ax);
    // The empty stretch takes the spare width, which keeps the trackbar at the left and the check
    // box at the right edge of the plot.
    waveRow->addStretch(1);
    waveRow->addWidget(split);
    grid->addLayout(waveRow, 1, 1);
    grid->addWidget(fy, 2, 0);
    grid->addWidget(spectrum, 2, 1);
    auto* spectrumRow = new QHBoxLayout;
    spectrumRow->addWidget(fx);
    spectrumRow->addStretch(1);
    spectrumRow->addWidget(peak);
    spectrumRow->addWidget(ln);
    grid->addLayout(spectrumRow, 3, 1);
    auto* deviceRow = new QHBoxLayout;
    QLabel* generatorLabel = nullptr;
    if (first) {
        // Seen only while the device list of input 1 is hidden.
        generatorLabel = MakeLabel(p, "LabGenerator2", "Generator", {});
        deviceRow->addWidget(generatorLabel);
    }
    // The list alone has a stretch factor, so it takes the width left by the button, lamp and
    // readout. A hidden widget takes no room in a layout, so the generator label and the list can
    // stand in for each other.
    deviceRow->addWidget(devices, 1);
    deviceRow->addWidget(open);
    deviceRow->addWidget(lamp);
    deviceRow->addWidget(readout);
    grid->addLayout(deviceRow, 4, 1);
    // Only the two plot rows and the plot column stretch. Extra height is split evenly between
    // waveform and spectrum, and extra width goes to the plots, while the control rows keep their
    // natural height.
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);

    // The panel's fields get their values only here, so code above must use the locals. A control
    // added to the panel needs a line in both branches, or the field of one panel stays unset.
    if (first) {
        WaveformImage1 = wave, SpectrumImage1 = spectrum, TBarAY1 = ay, TBarAX1 = ax, TBarFY1 = fy,
        TBarFX1 = fx;
        ChBoxSplit1 = split, ChBoxLn1 = ln, ChBoxPeak1 = peak, CmbBoxAin1 = devices;
        BtnAIn1Open = open, ImageIsAIn1 = lamp, LabReadout1 = readout;
        LabGenerator2 = generatorLabel;
    } else {
        WaveformImage2 = wave, SpectrumImage2 = spectrum, TBarAY2 = ay, TBarAX2 = ax, TBarFY2 = fy,
        TBarFX2 = fx;
        ChBoxSplit2 = split, ChBoxLn2 = ln, ChBoxPeak2 = peak, CmbBoxAin2 = devices;
        BtnAIn2Open = open, ImageIsAIn2 = lamp, LabReadout2 = readout;
    }
}

void MainWindow::BuildMenus() {
    MainMenuBar = menuBar();
    MainMenuBar->setObjectName("MainMenu1");
    MainMenuBar->setFont(WindowFont());
    // The menu creates and owns the action; the window's field is just a reference to it. The
    // object name is set apart from the caption, so a caption can be reworded without affecting
    // code that looks the action up by name.
    const auto item = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };

    QMenu* file = MainMenuBar->addMenu("&File");
    file->setObjectName("menuFile");
    file->setFont(WindowFont());
    menuFolder = item(file, "menuFolder", "&Output Folder...");
    menuExplorer = item(file, "menuExplorer", "Open &Folder");
    file->addSeparator();
    menuConvertMP3 = item(file, "menuConvertMP3", "&Convert to MP3...");
    file->addSeparator();
    menuExit = item(file, "menuExit", "E&xit");
    menuExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* tests = MainMenuBar->addMenu("&Tests");
    tests->setObjectName("menuTests");
    tests->setFont(WindowFont());
    menuSineSweep = item(tests, "menuSineSweep", "&Sine Sweep Test...");
    menuLocalization = item(tests, "menuLocalization", "Microphone &Localization Test...");
    tests->addSeparator();
    menuAveraging = item(tests, "menuAveraging", "Spectrum &Averaging Function...");
    tests->addSeparator();
    menuLoopbackReport = item(tests, "menuLoopbackReport", "Loopback &Report...");
    menuGlitchHunt = item(tests, "menuGlitchHunt", "&Glitch Hunt...");

    QMenu* options = MainMenuBar->addMenu("&Options");
    options->setObjectName("menuOptions");
    options->setFont(WindowFont());
    menuPlaybackDevice = item(options, "menuPlaybackDevice", "&Playback Device...");
    menuSoundDevice = item(options, "menuSoundDevice", "&Recording Device...");
    options->addSeparator();
    menuColor1 = item(options, "menuColor1", "&Dark Background");
    menuColor1->setCheckable(true);  // checked by FormCreate to match ColorScheme
    QMenu* windows = options->addMenu("Spectrum &Window");
    windows->setObjectName("menuSpectrumWindow");
    windows->setFont(WindowFont());
    menuWindowRectangular = item(windows, "menuWindowRectangular", "&Rectangular (no window)");
    menuWindowHann = item(windows, "menuWindowHann", "&Hann");
    menuWindowBlackmanHarris = item(windows, "menuWindowBlackmanHarris", "&Blackman-Harris");
    // An action group is exclusive by default, so checking one window function clears the other
    // two. The group belongs to the submenu and is deleted with it.
    auto* windowGroup = new QActionGroup(windows);
    for (QAction* choice : {menuWindowRectangular, menuWindowHann, menuWindowBlackmanHarris}) {
        choice->setCheckable(true);
        windowGroup->addAction(choice);
    }
    menuWindowRectangular->setChecked(true);
    QMenu* rates = options->addMenu("Sample &Rate");
    rates->setObjectName("menuSampleRateList");
    rates->setFont(WindowFont());
    auto* rateGroup = new QActionGroup(rates);
    // menuSampleRate runs parallel to SupportedRates, so the array must have room for every entry.
    // For a rate of 44100 the action is named "menuSampleRate44100" and captioned "44100 Hz", and
    // it carries the number as data, which saves a handler from parsing the caption.
    for (size_t i = 0; i < SupportedRates.size(); ++i) {
        const QString name = QStringLiteral("menuSampleRate%1").arg(SupportedRates[i]);
        menuSampleRate[i] = rates->addAction(QStringLiteral("%1 Hz").arg(SupportedRates[i]));
        menuSampleRate[i]->setObjectName(name);
        menuSampleRate[i]->setCheckable(true);
        menuSampleRate[i]->setData(SupportedRates[i]);
        rateGroup->addAction(menuSampleRate[i]);
    }
    // Marks the first supported rate, so the list must not be empty. The mark alone applies no
    // rate, as no handler is connected yet.
    menuSampleRate[0]->setChecked(true);

    QMenu* help = MainMenuBar->addMenu("&Help");
    help->setObjectName("menuHelp");
    help->setFont(WindowFont());
    menuHelpContents = item(help, "menuHelpContents", "&Help Contents");
    menuHelpContents->setShortcut(QKeySequence(Qt::Key_F1));
    menuAbout = item(help, "menuAbout", "&About");
}

// Run this once, after BuildControls. A second call would add a second connection for each signal,
// and every handler would then run twice per event. The handlers take no arguments and Qt drops
// the values the signals carry, so a handler has to read the state from the control itself.
void MainWindow::ConnectHandlers() {
    const auto onMove = [this](QSlider* bar, void (MainWindow::*handler)()) {
        // valueChanged also comes when code moves the bar, not just the user. A handler that sets
        // another connected control therefore starts that control's handler as well. Qt sends the
        // signal only for a real change, so such a chain ends once the values agree.
        connect(bar, &QSlider::valueChanged, this, handler);
    };
    const auto onEdit = [this](QLineEdit* edit, void (MainWindow::*handler)()) {
        // Sent after every keystroke and also when code sets the text, so the handler must cope
        // with half-typed input such as an empty box.
        connect(edit, &QLineEdit::textChanged, this, handler);
    };
    // A radio button's handler runs when it becomes checked.
    const auto onChecked = [this](QRadioButton* button, void (MainWindow::*handler)()) {
        // Choosing White Noise while Sine is checked sends toggled twice, false from Sine and true
        // from White Noise. Without the test below ChooseSine would run as well.
        connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            if (checked) (this->*handler)();
        });
    };
    const auto onToggle = [this](QCheckBox* box, void (MainWindow::*handler)()) {
        // Runs on checking and on clearing, and also when code changes the box.
        connect(box, &QCheckBox::toggled, this, handler);
    };
    const auto onClick = [this](QPushButton* button, void (MainWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this, handler);
    };
    // A combo box's handler runs when the user picks an entry.
    const auto onPick = [this](QComboBox* box, void (MainWindow::*handler)()) {
        // activated is not sent when code fills the list or sets its current entry, so refreshing
        // the devices does not count as a choice. It is sent even if the user picks the entry that
        // was already selected.
        connect(box, &QComboBox::activated, this, handler);
    };
    const auto onMenu = [this](QAction* action, void (MainWindow::*handler)()) {
        // triggered comes from the user's choice or shortcut and not from setChecked, so code can
        // set a check mark without running the handler.
        connect(action, &QAction::triggered, this, handler);
    };

    onMove(TrBarFr1, &MainWindow::LeftFrequencySliderMoved);
    onMove(TrBarFr2, &MainWindow::RightFrequencySliderMoved);
    onEdit(LeftFrequencyEdit, &MainWindow::LeftFrequencyTyped);
    onEdit(RightFrequencyEdit, &MainWindow::RightFrequencyTyped);
    // Complements textChanged above: editingFinished comes when the user presses Enter or leaves
    // the box, at which point the number is complete.
    connect(LeftFrequencyEdit, &QLineEdit::editingFinished, this,
            &MainWindow::LeftFrequencyEntered);
    connect(RightFrequencyEdit, &QLineEdit::editingFinished, this,
            &MainWindow::RightFrequencyEntered);
    onChecked(RBtnSine, &MainWindow::ChooseSine);
    onChecked(RBtnWhiteNoise, &MainWindow::ChooseWhiteNoise);
    onChecked(RBtnPulse, &MainWindow::ChoosePulses);
    onMove(TrBarTShift, &MainWindow::PulseShiftSliderMoved);
    onMove(TrBarP1Width, &MainWindow::LeftPulseWidthSliderMoved);
    onMove(TrBarP2Width, &MainWindow::RightPulseWidthSliderMoved);
    onToggle(ChBoxGenerator, &MainWindow::SwitchGenerator);

    onClick(BtnWOutOpen, &MainWindow::OpenOrClosePlayback);
    onPick(CmbBoxAOut, &MainWindow::PlaybackDeviceChosen);
    onMove(TrBarVolume, &MainWindow::VolumeSliderMoved);
    onClick(BtnAIn1Open, &MainWindow::OpenOrCloseInput1);
    onClick(BtnAIn2Open, &MainWindow::OpenOrCloseInput2);
    onPick(CmbBoxAin1, &MainWindow::Input1DeviceChosen);
    onPick(CmbBoxAin2, &MainWindow::Input2DeviceChosen);

    onMove(TBarAX1, &MainWindow::WaveformTimeZoom1Moved);
    onMove(TBarAX2, &MainWindow::WaveformTimeZoom2Moved);
    onMove(TBarAY1, &MainWindow::WaveformLevelZoom1Moved);
    onMove(TBarAY2, &MainWindow::WaveformLevelZoom2Moved);
    onMove(TBarFX1, &MainWindow::SpectrumFrequencyZoom1Moved);
    onMove(TBarFX2, &MainWindow::SpectrumFrequencyZoom2Moved);
    onMove(TBarFY1, &MainWindow::SpectrumLevelZoom1Moved);
    onMove(TBarFY2, &MainWindow::SpectrumLevelZoom2Moved);
    onToggle(ChBoxLn1, &MainWindow::SwitchLogSpectrum1);
    onToggle(ChBoxLn2, &MainWindow::SwitchLogSpectrum2);
    onToggle(ChBoxSplit1, &MainWindow::SwitchSplitChannels1);
    onToggle(ChBoxSplit2, &MainWindow::SwitchSplitChannels2);
    onToggle(ChBoxDB, &MainWindow::SwitchMeterDb);
    onToggle(ChBoxPeak1, &MainWindow::SwitchPeakHold1);
    onToggle(ChBoxPeak2, &MainWindow::SwitchPeakHold2);
    ConnectPlotMouse();

    // The recorder's source buttons get no handler in this method, unlike the waveform buttons, so
    // their state has to be read when it is needed.
    onClick(BtnRecord, &MainWindow::StartOrStopRecording);
    onClick(BtnFolder, &MainWindow::ChooseOutputFolder);
    onClick(BtnExplorer, &MainWindow::ShowOutputFolder);

    onMenu(menuFolder, &MainWindow::ChooseOutputFolderFromMenu);
    onMenu(menuExplorer, &MainWindow::ShowOutputFolderFromMenu);
    onMenu(menuConvertMP3, &MainWindow::OpenMp3Conversion);
    onMenu(menuExit, &MainWindow::ExitProgram);
    onMenu(menuSineSweep, &MainWindow::OpenSineSweep);
    onMenu(menuLocalization, &MainWindow::OpenLocalization);
    onMenu(menuAveraging, &MainWindow::OpenAveraging);
    onMenu(menuLoopbackReport, &MainWindow::OpenLoopbackReport);
    onMenu(menuGlitchHunt, &MainWindow::OpenGlitchHunt);
    onMenu(menuPlaybackDevice, &MainWindow::OpenPlaybackSoundSettings);
    onMenu(menuSoundDevice, &MainWindow::OpenRecordingSoundSettings);
    onMenu(menuColor1, &MainWindow::SwapColorScheme);
    // The three entries share one handler. The group has already moved the check mark when
    // triggered arrives, so the handler can tell the choice from the checked action.
    onMenu(menuWindowRectangular, &MainWindow::ChooseSpectrumWindow);
    onMenu(menuWindowHann, &MainWindow::ChooseSpectrumWindow);
    onMenu(menuWindowBlackmanHarris, &MainWindow::ChooseSpectrumWindow);
    // Goes over the whole array, so it relies on BuildMenus having filled every element; the array
    // and SupportedRates must have the same length.
    for (QAction* rate : menuSampleRate) onMenu(rate, &MainWindow::ChooseSampleRate);
    onMenu(menuHelpContents, &MainWindow::OpenHelp);
    onMenu(menuAbout, &MainWindow::OpenAbout);

    // Both handlers run in the window's own thread between other events, so a slow one delays
    // drawing and input. The timers repeat at their period once they are started.
    connect(RefreshTimer, &QTimer::timeout, this, &MainWindow::RefreshDisplay);
    connect(StatusTimer, &QTimer::timeout, this, &MainWindow::WatchDevicesAndStatus);
}

}  // namespace tonalyx::ui
