// The microphone localization window.
#include "localization_window.h"

#include "core/number_format.h"
#include "core/state.h"
#include "measurements/localization.h"

#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

TFormPropagation* FormPropagation = nullptr;

namespace {
constexpr int PositionTimerMs = 100;

// A speed as short as it can be written: "340", "343,5" (locale separator).
QString SpeedText(float speed) {
    QString text = FixedText(speed, 4);
    const QChar separator = DecimalSeparator();
    if (text.contains(separator)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(separator)) text.chop(1);
    }
    return text;
}

QLabel* CenteredLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
}  // namespace

TFormPropagation::TFormPropagation(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Microphone Localization Test"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    resize(625, 338);

    auto* grid = new QGridLayout(this);
    // The set-up: two loudspeakers, the microphone on the line between them.
    grid->addWidget(CenteredLabel(QStringLiteral("Left"), this), 0, 0);
    grid->addWidget(CenteredLabel(QStringLiteral("Microphone"), this), 0, 2);
    grid->addWidget(CenteredLabel(QStringLiteral("Right"), this), 0, 4);
    grid->addWidget(CenteredLabel(QStringLiteral("-X"), this), 1, 1);
    grid->addWidget(CenteredLabel(QStringLiteral("0"), this), 1, 2);
    grid->addWidget(CenteredLabel(QStringLiteral("X"), this), 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Pulse delay, ms"), this), 2, 0, 1, 2);
    EditPulseDelay = new QLineEdit(QStringLiteral("000"), this);
    EditPulseDelay->setReadOnly(true);
    QFont bold = EditPulseDelay->font();
    bold.setBold(true);
    EditPulseDelay->setFont(bold);
    grid->addWidget(EditPulseDelay, 2, 2);

    LabVelocity = new QLabel(QStringLiteral("Speed of Sound, m/s "), this);
    LabEditVelocity = new QLineEdit(this);
    grid->addWidget(LabVelocity, 3, 0, 1, 2);
    grid->addWidget(LabEditVelocity, 3, 2);

    LabXi = new QLabel(QStringLiteral("X (cm) ="), this);
    LabEditXi = new QLineEdit(this);
    LabEditXi->setReadOnly(true);
    QFont large = LabEditXi->font();
    large.setPointSize(large.pointSize() * 2);
    large.setBold(true);
    LabEditXi->setFont(large);
    grid->addWidget(LabXi, 4, 0, 1, 2);
    grid->addWidget(LabEditXi, 4, 2);

    auto* caption = new QLabel(
        QStringLiteral("The temperature dependence of the speed of a sound wave through dry air"),
        this);
    caption->setWordWrap(true);
    grid->addWidget(caption, 2, 3, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("v = 331.3 * sqrt(1 + t / 273.15) m/s"), this), 3, 3,
                    1, 2);

    BtnClose = new QPushButton(QStringLiteral("Close"), this);
    grid->addWidget(BtnClose, 5, 4);

    Timer1 = new QTimer(this);
    Timer1->setInterval(PositionTimerMs);

    connect(BtnClose, &QPushButton::clicked, this, [this] { BtnCloseClick(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // The speed field shows the stored speed of sound from the start (not a
    // fixed "340" that would hide a stored value until the user edits it).
    LabEditVelocity->setText(SpeedText(SoundSpeed));
    connect(LabEditVelocity, &QLineEdit::textChanged, this, [this] { LabEditVelocityChange(); });
}

void TFormPropagation::FormShow() {
    Timer1->start();
    LocalizationOn = true;
}

void TFormPropagation::FormClose() {
    Timer1->stop();
    LocalizationOn = false;
}

void TFormPropagation::BtnCloseClick() {
    close();
}

void TFormPropagation::Timer1Timer() {
    UpdateMicPosition();
    LabEditXi->setText(FixedText(MicPosition, 0));
}

void TFormPropagation::LabEditVelocityChange() {
    ApplySoundSpeedText(LabEditVelocity->text());
}

void TFormPropagation::ShowPulseDelay() {
    EditPulseDelay->setText(FixedText(PulseSpacingMs - PulseDelay, 2));
}

void TFormPropagation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFormPropagation::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();  // hidden, not destroyed
}
