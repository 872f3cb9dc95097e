// Reading the virtual loopback's path from its text form.
#include "loopback_path_text.h"

#include <QStringList>

#include <cmath>
#include <optional>
#include <vector>

namespace tonalyx::audio {

namespace {

// "crosstalk2-5": from channel 2 into channel 5 (from 1); false for
// anything else.
bool PairCrosstalkName(const QString& name, int* from, int* to) {
    if (!name.startsWith(QLatin1String("crosstalk"))) return false;
    const QStringList pair = name.mid(9).split(QLatin1Char('-'));
    if (pair.size() != 2) return false;
    bool ok1 = false, ok2 = false;
    *from = pair[0].toInt(&ok1);
    *to = pair[1].toInt(&ok2);
    return ok1 && ok2;
}

}  // namespace

bool ParseLoopbackPath(const QString& text, LoopbackPath* path, QString* error) {
    LoopbackPath p;
    std::optional<double> everyPair;  // crosstalk=, linear
    struct Pair {
        int from, to;
        double linear;
    };
    std::vector<Pair> pairs;  // crosstalkI-J=
    bool filterSet = false;
    bool inGlitches = false;  // items with no '=' after glitch= are more glitches
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int eq = item.indexOf(QLatin1Char('='));
        const QString name = item.left(eq).trimmed();
        if (name == QLatin1String("glitch") || (inGlitches && eq < 0)) {
            inGlitches = true;
            if (!ParseInjectedFault(eq < 0 ? item : item.mid(eq + 1), &p.faults, error))
                return false;
            continue;
        }
        inGlitches = false;
        bool ok = eq > 0;
        const double value = ok ? item.mid(eq + 1).trimmed().toDouble(&ok) : 0.0;
        if (!ok || !std::isfinite(value)) {
            *error = QStringLiteral("'%1' is not NAME=NUMBER").arg(item.trimmed());
            return false;
        }
        auto inRange = [&](double low, double high) {
            if (value >= low && value <= high) return true;
            *error = QStringLiteral("%1 must lie from %2 to %3").arg(name).arg(low).arg(high);
            return false;
        };
        const double linear = std::pow(10.0, value / 20.0);
        int from = 0, to = 0;
        if (name == QLatin1String("channels")) {
            if (!inRange(1, MaxVirtualChannels)) return false;
            if (value != std::floor(value)) {
                *error = QStringLiteral("channels must be a whole number");
                return false;
            }
            p.channels = static_cast<int>(value);
        } else if (PairCrosstalkName(name, &from, &to)) {
            if (!inRange(-200, 0)) return false;
            if (from < 1 || to < 1 || from > MaxVirtualChannels || to > MaxVirtualChannels ||
                from == to) {
                *error = QStringLiteral("%1 must name two different channels from 1 to %2")
                             .arg(name)
                             .arg(MaxVirtualChannels);
                return false;
            }
            pairs.push_back({from - 1, to - 1, linear});
        } else if (name == QLatin1String("gain")) {
            if (!inRange(-120, 40)) return false;
            p.gain[0] = p.gain[1] = linear;
        } else if (name == QLatin1String("delay")) {
            if (!inRange(0, MaxLoopbackDelayFrames)) return false;
            // Whole frames, and a part of one read between frames.
            const double whole = std::floor(value);
            p.delayFrames[0] = p.delayFrames[1] = static_cast<int>(whole);
            p.delayFraction = value - whole < 1e-9 ? 0.0 : value - whole;
        } else if (name == QLatin1String("lowpass") || name == QLatin1String("highpass")) {
            if (!inRange(1, 22049)) return false;
            if (filterSet) {
                *error = QStringLiteral("only one of lowpass and highpass can be given");
                return false;
            }
            filterSet = true;
            p.filter = name == QLatin1String("lowpass") ? LoopbackPath::Filter::LowPass
                                                        : LoopbackPath::Filter::HighPass;
            p.cornerHz = value;
        } else if (name == QLatin1String("h2")) {
            if (!inRange(-200, 0)) return false;
            p.h2 = 2.0 * linear;
        } else if (name == QLatin1String("h3")) {
            if (!inRange(-200, 0)) return false;
            p.h3 = 4.0 * linear;
        } else if (name == QLatin1String("noise")) {
            if (!inRange(-200, 0)) return false;
            p.noiseRms = linear / std::sqrt(2.0) * 32768.0;
        } else if (name == QLatin1String("crosstalk")) {
            if (!inRange(-200, 0)) return false;
            p.crosstalk = linear;
            everyPair = linear;
        } else if (name == QLatin1String("drift")) {
            if (!inRange(-10000, 10000)) return false;
            p.clockRatio = 1.0 / (1.0 + value * 1e-6);
        } else if (name == QLatin1String("resample")) {
            if (!inRange(8000, 192000)) return false;
            p.resampleHz = value;
        } else if (name == QLatin1String("drop")) {
            if (!inRange(0, 1e9)) return false;
            p.dropAt = static_cast<int64_t>(value);
        } else {
            *error = QStringLiteral("unknown path setting '%1'").arg(name);
            return false;
        }
    }
    // Other than stereo: crosstalk= between every pair, crosstalkI-J= for one.
    for (int j = 0; j < MaxVirtualChannels; ++j)
        for (int c = 0; c < MaxVirtualChannels; ++c)
            p.channelCrosstalk[j][c] = j != c && everyPair ? *everyPair : 0.0;
    for (const Pair& pair : pairs) {
        if (pair.from >= p.channels || pair.to >= p.channels) {
            *error = QStringLiteral("crosstalk%1-%2 names a channel beyond channels=%3")
                         .arg(pair.from + 1)
                         .arg(pair.to + 1)
                         .arg(p.channels);
            return false;
        }
        if (p.channels == 2) {
            *error = QStringLiteral("crosstalk%1-%2 needs channels= other than 2 (use crosstalk=)")
                         .arg(pair.from + 1)
                         .arg(pair.to + 1);
            return false;
        }
        p.channelCrosstalk[pair.from][pair.to] = pair.linear;
    }
    *path = p;
    return true;
}

}  // namespace tonalyx::audio
