// The main window's size and what its plots do under the mouse: it can be
// made as small as a 1024 x 600 screen allows and as large as any, the plots
// growing with it; a kept place off every screen comes back onto one; the
// readout, the wheel and peak hold; the desktop's dark theme.
#include "main_window_fixture.h"
#include "support/test_engine.h"

#include "ui/picture_box.h"
#include "plots/canvas.h"
#include "plots/panel_bitmaps.h"
#include "plots/panel_plots.h"
#include "plots/peak_hold.h"
#include "ui/window_places.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QWheelEvent>

using namespace tonalyx::plots;
using namespace tonalyx::ui;

namespace {

// Lets the layouts place the widgets after a resize.
void Settle(QWidget& w) {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    w.layout()->activate();
    QApplication::processEvents();
}

TEST_F(MainWindowTest, FitsA1024By600ScreenAndGrowsWithTheWindow) {
    CreateWindow();
    auto& w = *window;
    w.show();
    const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
    // Room for a title bar and a frame on a 1024 x 600 screen.
    EXPECT_LE(least.width(), 1014);
    EXPECT_LE(least.height(), 560);
    // The panels' rows fit the smallest client area the window allows, so
    // nothing is cut off at its right edge there.
    EXPECT_LE(w.centralWidget()->layout()->minimumSize().width(), MainMinimumClientWidth);

    w.resize(least);
    Settle(w);
    EXPECT_EQ(w.size(), least);
    for (QWidget* image :
         {static_cast<QWidget*>(w.WaveformImage1), static_cast<QWidget*>(w.SpectrumImage2)}) {
        EXPECT_GE(image->width(), MinimumPlotWidth);
        EXPECT_GE(image->height(), MinimumPlotHeight);
    }
    EXPECT_LE(w.PanelSignal2->geometry().right(), w.centralWidget()->width());
    EXPECT_EQ(tonalyx::plots::Panels(TestEngine()).waveBitmap[1].size(), w.PlotImageSize());
    EXPECT_EQ(TestEngine().display.plotRight, w.PlotImageSize().width() - 16);

    w.resize(1900, 1040);
    Settle(w);
    EXPECT_GT(w.WaveformImage1->width(), PanelImageWidth);
    EXPECT_GT(w.SpectrumImage1->height(), PanelImageHeight);
    EXPECT_EQ(tonalyx::plots::Panels(TestEngine()).waveBitmap[1].size(), w.PlotImageSize());
    EXPECT_EQ(tonalyx::plots::Panels(TestEngine()).specBitmap[2].size(), w.PlotImageSize());
    EXPECT_EQ(TestEngine().display.plotBottom, w.PlotImageSize().height() - 25);
}

TEST_F(MainWindowTest, KeptPlaceOffEveryScreenComesBackOntoOne) {
    CreateWindow();
    auto& w = *window;
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QPoint kept : {QPoint(-5000, -5000), QPoint(free.right() - 50, free.bottom() - 50),
                              QPoint(40000, 300)}) {
        ASSERT_TRUE(RestoreWindowPosition(&w, kept));
        const QRect place(w.pos(), w.frameGeometry().size());
        EXPECT_TRUE(free.contains(place.topLeft())) << kept.x() << "," << kept.y();
        if (place.width() <= free.width()) {
            EXPECT_LE(place.right(), free.right());
        }
        if (place.height() <= free.height()) {
            EXPECT_LE(place.bottom(), free.bottom());
        }
    }
}

TEST_F(MainWindowTest, ReadoutWheelAndPeakHoldOfThePlots) {
    CreateWindow();
    auto& w = *window;
    w.RefreshDisplay();

    // The readout names what lies under the pointer.
    QMouseEvent move(QEvent::MouseMove,
                     QPointF(TestEngine().display.plotLeft, TestEngine().display.plotTop),
                     QPointF(TestEngine().display.plotLeft, TestEngine().display.plotTop),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.SpectrumImage1, &move);
    EXPECT_EQ(w.LabReadout1->text(), QString("10.0 Hz, 0.0 dBFS"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.SpectrumImage1, &leave);
    EXPECT_TRUE(w.LabReadout1->text().isEmpty());

    // The wheel zooms the axis under it: over the plot area the time axis,
    // over the left margin the amplitude axis.
    const auto wheel = [](QWidget* target, QPoint at, int notches) {
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    wheel(w.WaveformImage1,
          QPoint(TestEngine().display.plotLeft + 100, TestEngine().display.plotMidRow), 1);
    EXPECT_EQ(w.TBarAX1->value(), 2);
    EXPECT_FLOAT_EQ(TestEngine().display.waveTimeScale[1], 5.0f);
    wheel(w.WaveformImage1, QPoint(5, TestEngine().display.plotMidRow), 2);
    EXPECT_EQ(w.TBarAY1->value(), 5);
    EXPECT_EQ(TestEngine().display.waveAmpScale[1], 20);
    // The log spectrum's axes are fixed.
    wheel(w.SpectrumImage1,
          QPoint(TestEngine().display.plotLeft + 100, TestEngine().display.plotMidRow), 1);
    EXPECT_EQ(w.TBarFX1->value(), 1);

    // Peak hold follows its box.
    w.ChBoxPeak2->setChecked(true);
    EXPECT_TRUE(tonalyx::plots::Panels(TestEngine()).peakHold[2]);
    EXPECT_FALSE(tonalyx::plots::Panels(TestEngine()).peakHold[1]);
    w.ChBoxPeak2->setChecked(false);
    EXPECT_FALSE(tonalyx::plots::Panels(TestEngine()).peakHold[2]);
}

// Under a dark desktop theme the panels take the desktop's colours, so that
// their text stays readable; the plots keep their own.
TEST_F(MainWindowTest, DarkDesktopThemeGivesDarkPanelsAndLegibleText) {
    const QPalette saved = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2a, 0x2e, 0x32));
    dark.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    dark.setColor(QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Button, QColor(0x31, 0x36, 0x3b));
    dark.setColor(QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc));
    QApplication::setPalette(dark);
    CreateWindow();
    auto& w = *window;
    for (QFrame* panel : {w.PanelGenerator, w.PanelMeter, w.PanelSignal1}) {
        const QColor back = panel->palette().color(QPalette::Window);
        const QColor text = panel->palette().color(QPalette::WindowText);
        EXPECT_LT(back.lightness(), 128) << panel->objectName().toStdString();
        EXPECT_GT(text.lightness() - back.lightness(), 150) << panel->objectName().toStdString();
    }
    w.RefreshDisplay();
    // The plot area keeps the plot's own background (the dark navy scheme).
    EXPECT_EQ(
        RgbToColor(tonalyx::plots::Panels(TestEngine())
                       .specBitmap[1]
                       .pixel(TestEngine().display.plotLeft + 3, TestEngine().display.plotTop + 3)),
        TestEngine().display.plotBackground);
    window->close();
    window.reset();
    QApplication::setPalette(saved);
}

}  // namespace
