// The recording length as hh:mm:ss for the recorder panel. UI thread.
#include "recorder.h"

#include <cmath>

namespace tonalyx::files {

namespace {

// Decimal text cut to its first two characters, with a leading "0" below 10.
QString TwoDigits(long long value) {
    QString text = QString::number(value).left(2);
    if (value < 10) text.prepend(QLatin1Char('0'));
    return text;
}

}  // namespace

QString FormatRecordLength(double seconds) {
    long long h = static_cast<long long>(std::trunc(seconds / 3600.0));
    long long m = static_cast<long long>(std::trunc((seconds - h * 3600.0) / 60.0));
    long long s = static_cast<long long>(std::nearbyint(seconds - h * 3600.0 - m * 60.0));
    if (s == 60) {
        s = 0;
        ++m;
        if (m == 60) {
            m = 0;
            ++h;
        }
    }
    return TwoDigits(h) + QLatin1Char(':') + TwoDigits(m) + QLatin1Char(':') + TwoDigits(s);
}

}  // namespace tonalyx::files
