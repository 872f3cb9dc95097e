// Command-line options and the Qt dialog seam (a real message box, closed by
// a timer, so no test waits on it).
#include "ui/program_start.h"
#include "ui/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tonalyx::ui;

namespace {

struct OptionsCase {
    QStringList arguments;
    bool virtualAudio;
    const char* screenshot;
    double seconds;
    bool error;
};

class Options : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(Options, AreReadAsGiven) {
    const OptionsCase& c = GetParam();
    const ProgramOptions options = ParseProgramOptions(c.arguments);
    EXPECT_EQ(options.virtualAudio, c.virtualAudio);
    EXPECT_EQ(options.screenshotFile, QString(c.screenshot));
    EXPECT_DOUBLE_EQ(options.screenshotSeconds, c.seconds);
    EXPECT_EQ(!options.error.isEmpty(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Options,
    ::testing::Values(
        OptionsCase{{}, false, "", 2.0, false},
        OptionsCase{{"--virtual-audio"}, true, "", 2.0, false},
        OptionsCase{{"--screenshot", "a.png"}, false, "a.png", 2.0, false},
        OptionsCase{{"--screenshot", "a.png", "0.5", "--virtual-audio"}, true, "a.png", 0.5, false},
        OptionsCase{{"--virtual-audio", "--screenshot", "b.png"}, true, "b.png", 2.0, false},
        OptionsCase{{"--screenshot"}, false, "", 2.0, true},
        OptionsCase{{"--screenshot", "a.png", "-1"}, false, "a.png", 2.0, true},
        OptionsCase{{"--loud"}, false, "", 2.0, true}));

TEST(QtDialogs, CarriageReturnsBecomeLineBreaks) {
    EXPECT_EQ(MessageBoxText("Number of Input Audio Devices\rhas changed!"),
              QString("Number of Input Audio Devices\nhas changed!"));
    EXPECT_EQ(MessageBoxText("a\r\nb\rc"), QString("a\nb\nc"));
    EXPECT_EQ(MessageBoxText("plain"), QString("plain"));
}

// Answers the next modal box from the event loop and records its text.
void AnswerNextBox(QMessageBox::StandardButton answer, QString* shownText) {
    QTimer::singleShot(50, [answer, shownText] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        *shownText = box->text();
        box->button(answer) ? box->button(answer)->click() : box->accept();
    });
}

TEST(QtDialogs, ShowsMessagesAndQuestionsAsRealBoxes) {
    QtDialogs dialogs;
    QString shown;
    AnswerNextBox(QMessageBox::Ok, &shown);
    dialogs.ShowMessage("Playback device is not opened!\rContinue?");
    EXPECT_EQ(shown, QString("Playback device is not opened!\nContinue?"));

    AnswerNextBox(QMessageBox::No, &shown);
    EXPECT_FALSE(dialogs.Confirm("Go on?"));
    AnswerNextBox(QMessageBox::Yes, &shown);
    EXPECT_TRUE(dialogs.Confirm("Go on?"));
    EXPECT_EQ(shown, QString("Go on?"));
}

}  // namespace
