// The Tests > "Glitch Hunt..." window on the virtual devices, offscreen: the
// hunt runs on its worker while the window's event loop goes on; the events
// fill the list and are marked on the strip; a double-click hands the snippet
// to the desktop; Stop ends an open-ended hunt keeping its events; Save
// writes JSON or CSV through the dialog seam; bad values are refused in the
// status line.
#include "audio/audio_backend.h"
#include "audio/virtual/loopback_path_text.h"
#include "audio/virtual/virtual_loopback.h"
#include "core/dialogs.h"
#include "support/test_dialogs.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "ui/desktop_seam.h"
#include "ui/glitch_hunt_window.h"
#include "support/test_engine.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tonalyx::audio;
using namespace tonalyx::ui;

namespace {

// Between looks at the buffers the worker moves the virtual devices' clock
// by 50 ms.
void AdvanceVirtualClock() { VirtualLoopback().Advance(2205); }

class GlitchWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        tonalyx::ClearEngine(TestEngine());
        SetDecimalSeparator(TestEngine(), QLatin1Char('.'));  // as the main window does at start
        ASSERT_TRUE(folder.isValid());
        TestEngine().folders.outputFolder = folder.path();
        UseVirtualAudio(TestEngine(), true, VirtualClock::Manual);
        VirtualLoopback().Restore();
        TestEngine().SetDialogs(&dialogs);
        TestEngine().SetDesktop(&desktop);
    }
    void TearDown() override {
        TestEngine().SetDesktop(nullptr);
        TestEngine().SetDialogs(nullptr);
        VirtualLoopback().Restore();
        UseVirtualAudio(TestEngine(), false);
    }
    void SetPath(const char* text) {
        LoopbackPath path;
        QString error;
        ASSERT_TRUE(ParseLoopbackPath(QString::fromLatin1(text), &path, &error));
        VirtualLoopback().SetPath(0, path);
    }
    // Turns the event loop until `done` or a minute has passed.
    template <typename Done>
    static void TurnUntil(Done done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QTemporaryDir folder;
    TestDialogs dialogs;
    ScriptedDesktop desktop;
};

}  // namespace

TEST_F(GlitchWindow, HuntsOnItsWorkerListsMarksPlaysAndSaves) {
    SetPath("glitch=click@1:-20,drop@2:1");
    GlitchHuntWindow window(TestEngine(), nullptr);
    window.SetWaitForTests(AdvanceVirtualClock);
    ASSERT_EQ(window.CmbBoxInput->count(), 2);
    window.CmbBoxInput->setCurrentIndex(0);
    window.LabEditMinutes->setText(QStringLiteral("0.05"));  // 3 s of sound
    window.StartRun();
    ASSERT_TRUE(window.Running()) << window.LabStatus->text().toStdString();
    EXPECT_FALSE(window.BtnStart->isEnabled());
    EXPECT_TRUE(window.BtnStop->isEnabled());
    TurnUntil([&] { return !window.Running(); });
    ASSERT_FALSE(window.Running());
    ASSERT_TRUE(window.Results().ok) << window.Results().failure.toStdString();
    EXPECT_FALSE(window.Results().stopped);

    ASSERT_EQ(window.TableEvents->rowCount(), 2);
    EXPECT_EQ(window.TableEvents->item(0, 3)->text(), QStringLiteral("click"));
    EXPECT_EQ(window.TableEvents->item(1, 3)->text(), QStringLiteral("drop"));
    EXPECT_EQ(window.TableEvents->item(1, 5)->text(), QStringLiteral("1 frames"));
    EXPECT_TRUE(window.LabTone->text().contains(QStringLiteral("997.0")))
        << window.LabTone->text().toStdString();
    // Each event is a red line on the strip, at its time: 1 s and 2 s of 3.
    const QImage strip = window.StripImage();
    auto redAt = [&](int x) {
        for (int dx = -2; dx <= 2; ++dx)
            if (strip.pixelColor(x + dx, 5) == QColor(220, 0, 0)) return true;
        return false;
    };
    EXPECT_TRUE(redAt(strip.width() / 3));
    EXPECT_TRUE(redAt(2 * strip.width() / 3));
    EXPECT_FALSE(redAt(strip.width() / 2));

    window.OpenEventSnippet(1);
    ASSERT_EQ(desktop.openedUrls.size(), 1);
    EXPECT_TRUE(
        desktop.openedUrls[0].toLocalFile().endsWith(QStringLiteral("glitch-0002-drop.wav")));
    EXPECT_TRUE(QFile::exists(desktop.openedUrls[0].toLocalFile()));

    ASSERT_TRUE(window.BtnSave->isEnabled());
    const QString json = folder.filePath(QStringLiteral("saved.json"));
    const QString csv = folder.filePath(QStringLiteral("saved.csv"));
    dialogs.savePaths = {json, csv};
    dialogs.saveFilters = {QStringLiteral("JSON (*.json)"), QStringLiteral("CSV (*.csv)")};
    window.SaveResults();
    window.SaveResults();
    QFile jsonFile(json), csvFile(csv);
    ASSERT_TRUE(jsonFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(jsonFile.readAll()).object()["events"].toArray().size(), 2);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csvFile.readAll().startsWith("number,kind,"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join(' ').toStdString();
}

TEST_F(GlitchWindow, StopEndsAnOpenEndedHuntKeepingItsEvents) {
    SetPath("glitch=gap@0.5:20");
    GlitchHuntWindow window(TestEngine(), nullptr);
    window.SetWaitForTests(AdvanceVirtualClock);
    window.CmbBoxInput->setCurrentIndex(0);
    window.StartRun();  // no duration: until Stop
    ASSERT_TRUE(window.Running());
    TurnUntil([&] { return window.TableEvents->rowCount() > 0; });
    ASSERT_EQ(window.TableEvents->rowCount(), 1);
    window.StopHunt();
    TurnUntil([&] { return !window.Running(); });
    ASSERT_FALSE(window.Running());
    EXPECT_TRUE(window.Results().stopped);
    ASSERT_EQ(window.Results().events.size(), 1u);
    EXPECT_EQ(window.Results().events[0].kind, QStringLiteral("gap"));
    EXPECT_TRUE(window.BtnStart->isEnabled());
    EXPECT_FALSE(window.BtnStop->isEnabled());
}

TEST_F(GlitchWindow, BadValuesAreRefusedInTheStatusLine) {
    GlitchHuntWindow window(TestEngine(), nullptr);
    window.SetWaitForTests(AdvanceVirtualClock);
    const struct {
        const char* level;
        const char* minutes;
    } cases[] = {{"x", ""}, {"3", ""}, {"-6", "0"}, {"-6", "abc"}};
    for (const auto& c : cases) {
        window.LabEditLevel->setText(QString::fromLatin1(c.level));
        window.LabEditMinutes->setText(QString::fromLatin1(c.minutes));
        window.StartRun();
        EXPECT_FALSE(window.Running()) << c.level << " " << c.minutes;
        EXPECT_FALSE(window.LabStatus->text().isEmpty());
    }
    EXPECT_EQ(VirtualLoopback().Now(), 0);
}
