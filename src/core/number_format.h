// Number-to-text conversion for every readout and exported table: fixed-point
// text with an exact number of decimals and the decimal separator of the
// system locale, which each engine captures once at start (its
// folders.decimalSeparator). The conversions run on any thread; the
// separators are set on the UI thread before they are used.
#pragma once

#include <QChar>
#include <QString>

#include <optional>

namespace tonalyx {

class Engine;

// The separators numbers and tables are written with: the locale's decimal
// separator and the list separator that goes with it, as an engine captured
// them (its folders.decimalSeparator and folders.listSeparator). Runs on
// other threads (the loopback report, the glitch hunt) carry a copy.
struct NumberFormat {
    QChar decimal = QLatin1Char('.');
    QChar list = QLatin1Char(',');
};
NumberFormat NumberFormatOf(const Engine& engine);

// Captures the system locale's decimal separator into the engine and sets its
// ListSeparator (";" where the decimal separator is ",", else ",").
void InitFormatSettings(Engine& engine);
// For tests and for start-up under a chosen locale: the engine uses
// `separator` from now on.
void SetDecimalSeparator(Engine& engine, QChar separator);

// `value` with exactly `decimals` decimals, rounded once to the nearest with
// halves away from zero, at those decimals or at six significant digits,
// whichever keeps fewer (a fixed format of precision 6). A value with more
// than six digits before the decimal point is written in exponent form.
// `decimal` is the decimal separator written.
QString FixedText(double value, int decimals, QChar decimal);

// A number typed into a box: the locale's decimal separator `decimal` is
// taken, and so is a point where it cannot be a thousands separator (under a
// decimal comma "343.5" is 343.5, while "1.000" could be 1 or 1000 and is
// refused). `problem` says in one line why a text is no number (shown beside
// the box).
struct TypedNumber {
    std::optional<double> value;
    QString problem;
};
TypedNumber ReadTypedNumber(const QString& text, QChar decimal);

// Local date and time as "2017-03-05-T-09-07-02".
QString TimeStampText();

}  // namespace tonalyx
