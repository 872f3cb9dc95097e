// The microphone localization window.
#include "localization_window.h"

#include "core/number_format.h"
#include "core/engine.h"
#include "measurements/localization.h"
#include "measurements/measurement_driver.h"
#include "ui/localization_pictures.h"

#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

using namespace tonalyx::measurements;

namespace tonalyx::ui {

namespace {
constexpr int PositionTimerMs = 100;

// A speed as short as it can be written: "340", "343,5" (locale separator).
QString SpeedText(float speed, QChar separator) {
    QString text = FixedText(speed, 4, separator);
    if (text.contains(separator)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(separator)) text.chop(1);
    }
    return text;
}

}  // namespace

LocalizationWindow::LocalizationWindow(Engine& engine, measurements::Localization& localization,
                                       measurements::MeasurementDriver& driver, QWidget* parent)
    : QWidget(parent, Qt::Window), engine_(engine), localization_(localization), driver_(driver) {
    setWindowTitle(QStringLiteral("Microphone Localization Test"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    resize(625, 338);

    auto* window = new QGridLayout(this);
    // The set-up across the top: loudspeakers, microphone, marks and pulses.
    auto* setup = new LocalizationSetupPicture(this);
    setup->setMinimumHeight(140);
    window->addWidget(setup, 0, 0, 1, 2);
    window->setRowStretch(0, 4);

    // The three values, bottom left.
    auto* values = new QGridLayout;
    values->addWidget(new QLabel(QStringLiteral("Pulse delay, ms"), this), 0, 0);
    EditPulseDelay = new QLineEdit(QStringLiteral("000"), this);
    EditPulseDelay->setReadOnly(true);
    QFont bold = EditPulseDelay->font();
    bold.setBold(true);
    EditPulseDelay->setFont(bold);
    values->addWidget(EditPulseDelay, 0, 1);

    LabVelocity = new QLabel(QStringLiteral("Speed of Sound, m/s "), this);
    LabEditVelocity = new QLineEdit(this);
    LabVelocity->setBuddy(LabEditVelocity);
    values->addWidget(LabVelocity, 1, 0);
    values->addWidget(LabEditVelocity, 1, 1);
    LabSpeedNote = new QLabel(this);
    LabSpeedNote->setObjectName(QStringLiteral("LabSpeedNote"));
    LabSpeedNote->setWordWrap(true);
    LabSpeedNote->setStyleSheet(QStringLiteral("color: #c00000"));
    LabSpeedNote->hide();
    values->addWidget(LabSpeedNote, 5, 0, 1, 2);

    LabXi = new QLabel(QStringLiteral("X (cm) ="), this);
    LabEditXi = new QLineEdit(this);
    LabEditXi->setReadOnly(true);
    QFont large = LabEditXi->font();
    large.setPointSize(large.pointSize() * 2);
    large.setBold(true);
    LabEditXi->setFont(large);
    values->addWidget(LabXi, 2, 0);
    values->addWidget(LabEditXi, 2, 1);
    values->setRowStretch(3, 1);
    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    values->addWidget(BtnClose, 4, 0, 1, 1, Qt::AlignLeft);
    for (QLineEdit* edit : {EditPulseDelay, LabEditVelocity, LabEditXi}) edit->setMaximumWidth(110);
    window->addLayout(values, 1, 0);

    // The speed of sound against temperature, bottom right, under its caption.
    auto* chart = new QVBoxLayout;
    auto* caption = new QLabel(
        QStringLiteral("The temperature dependence of the speed of a sound wave through dry air"),
        this);
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignCenter);
    chart->addWidget(caption);
    chart->addWidget(new SoundSpeedChart(this), 1);
    window->addLayout(chart, 1, 1);
    window->setColumnStretch(1, 1);
    window->setRowStretch(1, 5);

    PositionTimer = new QTimer(this);
    PositionTimer->setInterval(PositionTimerMs);

    connect(BtnClose, &QPushButton::clicked, this, [this] { CloseWindow(); });
    connect(PositionTimer, &QTimer::timeout, this, [this] { ShowMicrophonePosition(); });
    // The speed field shows the stored speed of sound from the start (not a
    // fixed "340" that would hide a stored value until the user edits it).
    LabEditVelocity->setText(
        SpeedText(engine_.measurements.soundSpeed, engine_.folders.decimalSeparator));
    connect(LabEditVelocity, &QLineEdit::textChanged, this, [this] { SpeedOfSoundTyped(); });
    connect(LabEditVelocity, &QLineEdit::editingFinished, this, [this] { SpeedOfSoundEntered(); });
}

void LocalizationWindow::FormShow() {
    PositionTimer->start();
    driver_.Run(localization_, measurements::SteadyClockMs());
}

void LocalizationWindow::FormClose() {
    PositionTimer->stop();
    driver_.Stop(localization_);
}

void LocalizationWindow::CloseWindow() { close(); }

void LocalizationWindow::ShowMicrophonePosition() {
    localization_.UpdateMicPosition();
    LabEditXi->setText(FixedText(localization_.MicPosition(), 0, engine_.folders.decimalSeparator));
}

void LocalizationWindow::SpeedOfSoundTyped() {
    if (ApplySoundSpeedText(engine_, LabEditVelocity->text())) LabSpeedNote->hide();
}

void LocalizationWindow::SpeedOfSoundEntered() {
    const QString text = LabEditVelocity->text();
    // A number was taken while typed (which hid the note); the field showing
    // the speed in use again after a refused text leaves the note standing.
    if (SoundSpeedFromText(text, engine_.folders.decimalSeparator)) return;
    // No message box: the reason shows under the field, and the field goes
    // back to the speed in use, which has not changed.
    {
        const QSignalBlocker quiet(LabEditVelocity);
        LabEditVelocity->setText(
            SpeedText(engine_.measurements.soundSpeed, engine_.folders.decimalSeparator));
    }
    LabSpeedNote->setText(
        SoundSpeedProblem(text, engine_.folders.decimalSeparator) +
        QStringLiteral(" The speed stays %1 m/s.")
            .arg(SpeedText(engine_.measurements.soundSpeed, engine_.folders.decimalSeparator)));
    LabSpeedNote->show();
}

void LocalizationWindow::ShowPulseDelay() {
    EditPulseDelay->setText(FixedText(PulseSpacingMs - engine_.measurements.pulseDelay, 2,
                                      engine_.folders.decimalSeparator));
}

void LocalizationWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void LocalizationWindow::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();  // hidden, not destroyed
}

}  // namespace tonalyx::ui
