#include "number_format.h"

#include "state.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
QChar g_decimal = QLatin1Char('.');
}

void InitFormatSettings() {
    SetDecimalSeparator(QLocale::system().decimalPoint().at(0));
}

void SetDecimalSeparator(QChar separator) {
    g_decimal = separator;
    ListSeparator = (separator == QLatin1Char(',')) ? QLatin1Char(';') : QLatin1Char(',');
}

QChar DecimalSeparator() { return g_decimal; }

QString FixedText(double value, int decimals) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    decimals = std::clamp(decimals, 0, 18);

    char buf[400];
    // Six significant digits decide how many integer digits there are.
    std::snprintf(buf, sizeof buf, "%.5e", value);
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    if (exponent >= 6) {
        // Too many digits before the point: exponent form, six significant digits.
        std::snprintf(buf, sizeof buf, "%.5E", value);
        QString text = QString::fromLatin1(buf);
        return text.replace(QLatin1Char('.'), g_decimal);
    }
    // Round once, at the decimals asked for or the sixth significant digit,
    // whichever comes first; then pad with zeros.
    const int keep = std::min(decimals, 5 - exponent);
    std::snprintf(buf, sizeof buf, "%.*f", keep, value);
    QString text = QString::fromLatin1(buf);
    if (decimals > keep) {
        if (keep == 0) text += QLatin1Char('.');
        text += QString(decimals - keep, QLatin1Char('0'));
    }
    // A value that rounds to zero is written without a sign.
    if (text.startsWith(QLatin1Char('-')) &&
        text.indexOf(QRegularExpression(QStringLiteral("[1-9]"))) < 0)
        text.remove(0, 1);
    return text.replace(QLatin1Char('.'), g_decimal);
}

QString TimeStampText() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QString::number(d.year()) + '-' + two(d.month()) + '-' + two(d.day()) + "-T-" +
           two(t.hour()) + '-' + two(t.minute()) + '-' + two(t.second());
}
