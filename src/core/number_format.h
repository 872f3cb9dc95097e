// Number-to-text conversion for every readout and exported table: fixed-point
// text with an exact number of decimals and the decimal separator of the
// system locale, captured once at start. UI thread.
#pragma once

#include <QChar>
#include <QString>

#include <optional>

// Captures the system locale's decimal separator and sets ListSeparator
// (";" where the decimal separator is ",", else ",").
void InitFormatSettings();
// For tests and for start-up under a chosen locale: use `separator` from now on.
void SetDecimalSeparator(QChar separator);
QChar DecimalSeparator();

// `value` with exactly `decimals` decimals, rounded once to the nearest with
// halves away from zero, at those decimals or at six significant digits,
// whichever keeps fewer (a fixed format of precision 6). A value with more
// than six digits before the decimal point is written in exponent form.
QString FixedText(double value, int decimals);

// A number typed into a box: the locale's decimal separator is taken, and
// so is a point where it cannot be a thousands separator (under a decimal
// comma "343.5" is 343.5, while "1.000" could be 1 or 1000 and is refused).
// `problem` says in one line why a text is no number (shown beside the box).
struct TypedNumber {
    std::optional<double> value;
    QString problem;
};
TypedNumber ReadTypedNumber(const QString& text);

// Local date and time as "2017-03-05-T-09-07-02".
QString TimeStampText();
