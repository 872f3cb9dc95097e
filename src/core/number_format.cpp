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
#include <string>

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

QChar DecimalSeparator() {
    return g_decimal;
}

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
    // Round once, halves away from zero, at the decimals asked for or the
    // sixth significant digit, whichever comes first; then pad with zeros.
    // The magnitude is printed with many more digits than kept (exact for a
    // double's expansion at these sizes), so the first dropped digit decides.
    const int keep = std::min(decimals, 5 - exponent);
    std::snprintf(buf, sizeof buf, "%.*f", keep + 40, std::fabs(value));
    std::string digits(buf);
    const std::size_t point = digits.find('.');
    const bool roundUp = digits[point + 1 + keep] >= '5';
    digits.resize(keep > 0 ? point + 1 + keep : point);
    if (roundUp) {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == '.') continue;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
        if (i < 0) digits.insert(digits.begin(), '1');
    }
    QString text = QString::fromLatin1(digits.c_str());
    if (decimals > keep) {
        if (keep == 0) text += QLatin1Char('.');
        text += QString(decimals - keep, QLatin1Char('0'));
    }
    // A value that rounds to zero is written without a sign.
    if (value < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        text.prepend(QLatin1Char('-'));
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
