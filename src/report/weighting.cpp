// A-weighting from its four poles, BS.468 from the standard's rational
// approximation of the curve.
#include "report/weighting.h"

#include <cmath>

namespace tonalyx::report {

namespace {

// IEC 61672-1 A-weighting: the pole frequencies f1..f4 of its analogue
// response, normalised to 0 dB at 1 kHz.
double AResponse(double hz) {
    constexpr double F1 = 20.598997, F2 = 107.65265, F3 = 737.86223, F4 = 12194.217;
    const double f2 = hz * hz;
    return F4 * F4 * f2 * f2 /
           ((f2 + F1 * F1) * std::sqrt((f2 + F2 * F2) * (f2 + F3 * F3)) * (f2 + F4 * F4));
}

// ITU-R BS.468-4 weighting network, as the amplitude response of its
// published polynomial form (1 kHz reads +0.0 dB after the 18.2 dB offset).
double Bs468Response(double f) {
    const double h1 = -4.737338981378384e-24 * std::pow(f, 6) +
                      2.043828333606125e-15 * std::pow(f, 4) - 1.363894795463638e-7 * f * f + 1.0;
    const double h2 = 1.306612257412824e-19 * std::pow(f, 5) -
                      2.118150887518656e-11 * std::pow(f, 3) + 5.559488023498642e-4 * f;
    return 1.246332637532143e-4 * f / std::sqrt(h1 * h1 + h2 * h2);
}

}  // namespace

QString WeightingOptionName(Weighting weighting) {
    switch (weighting) {
        case Weighting::A:
            return QStringLiteral("a");
        case Weighting::Ccir2k:
            return QStringLiteral("ccir");
        case Weighting::None:
            return QStringLiteral("none");
    }
    return {};
}

bool ParseWeighting(const QString& text, Weighting* weighting) {
    for (Weighting w : {Weighting::A, Weighting::Ccir2k, Weighting::None}) {
        if (text.compare(WeightingOptionName(w), Qt::CaseInsensitive) == 0) {
            *weighting = w;
            return true;
        }
    }
    return false;
}

QString WeightingLabel(Weighting weighting) {
    switch (weighting) {
        case Weighting::A:
            return QStringLiteral("A-weighted");
        case Weighting::Ccir2k:
            return QStringLiteral("CCIR-2k weighted");
        case Weighting::None:
            return QStringLiteral("unweighted");
    }
    return {};
}

QString WeightingStandard(Weighting weighting) {
    switch (weighting) {
        case Weighting::A:
            return QStringLiteral("IEC 61672-1 A-weighting");
        case Weighting::Ccir2k:
            return QStringLiteral(
                "ITU-R BS.468-4 weighting referred to 2 kHz (CCIR-2k), rms detector");
        case Weighting::None:
            return QString();
    }
    return {};
}

double WeightingPower(Weighting weighting, double hz) {
    switch (weighting) {
        case Weighting::A: {
            const double gain = AResponse(hz) / AResponse(1000.0);
            return gain * gain;
        }
        case Weighting::Ccir2k: {
            const double gain = Bs468Response(hz) / Bs468Response(2000.0);
            return gain * gain;
        }
        case Weighting::None:
            return 1.0;
    }
    return 1.0;
}

double WeightingDb(Weighting weighting, double hz) {
    return 10.0 * std::log10(WeightingPower(weighting, hz));
}

}  // namespace tonalyx::report
