#include "number_format.h"

#include "engine.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tonalyx {

void InitFormatSettings(Engine& engine) {
    SetDecimalSeparator(engine, QLocale::system().decimalPoint().at(0));
}

void SetDecimalSeparator(Engine& engine, QChar separator) {
    engine.folders.decimalSeparator = separator;
    engine.folders.listSeparator =
        (separator == QLatin1Char(',')) ? QLatin1Char(';') : QLatin1Char(',');
}

NumberFormat NumberFormatOf(const Engine& engine) {
    return {engine.folders.decimalSeparator, engine.folders.listSeparator};
}

TypedNumber ReadTypedNumber(const QString& typed, QChar decimal) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) return {std::nullopt, QStringLiteral("Type a number.")};
    const QChar point = QLatin1Char('.');
    const QChar comma = QLatin1Char(',');
    // The separator in the text: the locale's, or a point.
    QString number = text;
    const qsizetype points = text.count(point), commas = text.count(comma);
    if (decimal == comma) {
        if (points > 0 && commas > 0)
            return {std::nullopt,
                    QStringLiteral("'%1' has both ',' and '.': write one decimal sign.").arg(text)};
        if (points == 1) {
            // "1.000" or "12.500": a point before three digits may group
            // thousands, as the locale writes them.
            const qsizetype at = text.indexOf(point);
            const QString after = text.mid(at + 1);
            const bool grouping =
                after.size() == 3 && at >= 1 &&
                std::all_of(after.begin(), after.end(), [](QChar c) { return c.isDigit(); });
            if (grouping)
                return {
                    std::nullopt,
                    QStringLiteral("'%1' could be read two ways: write the decimal sign as ','.")
                        .arg(text)};
        }
        number.replace(comma, point);
    } else if (commas > 0) {
        return {std::nullopt,
                QStringLiteral("'%1': the decimal sign here is '%2'.").arg(text, QString(decimal))};
    }
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(number, &ok);
    if (!ok || !std::isfinite(value))
        return {std::nullopt, QStringLiteral("'%1' is not a number.").arg(text)};
    return {value, QString()};
}

QString FixedText(double value, int decimals, QChar decimal) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    decimals = std::clamp(decimals, 0, 18);

    // std::to_chars never looks at the C library's locale: the digits always
    // come with a '.', which is swapped for the captured separator at the end.
    char buf[1200];
    // Six significant digits decide how many integer digits there are.
    char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 5).ptr;
    const char* e = std::find(buf, end, 'e');
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);
    if (exponent >= 6) {
        // Too many digits before the point: exponent form, six significant digits.
        QString text = QString::fromLatin1(buf, end - buf).toUpper();
        return text.replace(QLatin1Char('.'), decimal);
    }
    // Round once, halves away from zero, at the decimals asked for or the
    // sixth significant digit, whichever comes first; then pad with zeros.
    // The magnitude is written with every digit of its exact binary value
    // (a double below 2^53 has at most 53 - binary exponent fraction digits),
    // so the first dropped digit alone decides.
    const int keep = std::min(decimals, 5 - exponent);
    int binaryExponent = 0;
    std::frexp(value, &binaryExponent);
    const int exact = std::clamp(53 - binaryExponent, keep + 1, 1100);
    end =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, exact).ptr;
    const char* point = std::find(buf, end, '.');
    const bool roundUp = point[1 + keep] >= '5';
    int length = static_cast<int>((keep > 0 ? point + 1 + keep : point) - buf);
    if (roundUp) {
        int i = length - 1;
        for (; i >= 0; --i) {
            if (buf[i] == '.') continue;
            if (buf[i] == '9') {
                buf[i] = '0';
            } else {
                ++buf[i];
                break;
            }
        }
        if (i < 0) {
            std::memmove(buf + 1, buf, static_cast<std::size_t>(length));
            buf[0] = '1';
            ++length;
        }
    }
    // A value that rounds to zero is written without a sign.
    const bool negative =
        value < 0 && std::any_of(buf, buf + length, [](char c) { return c >= '1' && c <= '9'; });
    QString text;
    text.reserve(length + decimals + 3);
    if (negative) text += QLatin1Char('-');
    for (int i = 0; i < length; ++i) text += buf[i] == '.' ? decimal : QChar(QLatin1Char(buf[i]));
    if (decimals > keep) {
        if (keep == 0) text += decimal;
        text += QString(decimals - keep, QLatin1Char('0'));
    }
    return text;
}

QString TimeStampText() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return QString::number(d.year()) + '-' + two(d.month()) + '-' + two(d.day()) + "-T-" +
           two(t.hour()) + '-' + two(t.minute()) + '-' + two(t.second());
}

}  // namespace tonalyx
