// Lobe power against the noise beside it, with its chi-square statistics.
#include "report/noise_bounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonalyx::report {

namespace {

// The standard normal quantile (Acklam's rational approximation, relative
// error below 1.2e-9).
double NormalQuantile(double p) {
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,
                               -2.759285104469687e+02, 1.383577518672690e+02,
                               -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02,
                               -1.556989798598866e+02, 6.680131188771972e+01,
                               -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01,
                               -2.400758277161838e+00, -2.549732539343734e+00,
                               4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    const double low = 0.02425;
    if (p < low) {
        const double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    if (p > 1 - low) return -NormalQuantile(1 - p);
    const double q = p - 0.5, r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

// Variance of the sum of `bins` neighbouring noise bins' powers, in units of
// the squared mean per bin.
double LobeNoiseVarianceFactor(int bins) {
    double sum = 0.0;
    for (int m = -(bins - 1); m <= bins - 1; ++m)
        sum += (bins - std::abs(m)) * ReportWindowBinCorrelation(m);
    return sum;
}

}  // namespace

double ChiSquareQuantileOverDof(double probability, double dof) {
    const double z = NormalQuantile(probability);
    const double h = 2.0 / (9.0 * dof);
    const double v = 1.0 - h + z * std::sqrt(h);
    return std::max(0.0, v * v * v);
}

double ProductPower::UpperBound() const {
    const double z = NormalQuantile(BoundConfidence);
    const double least =
        noise * ChiSquareQuantileOverDof(1.0 - BoundConfidence, dof) - z * noiseSpread;
    const double hidden =
        noise * (ChiSquareQuantileOverDof(BoundConfidence, dof) - 1.0) + z * noiseSpread;
    const double cross = z * std::sqrt(crossPerPower * std::max(0.0, lobe - noise));
    return std::max(lobe - least + cross, hidden);
}

ProductPower MeasureProduct(const PowerSpectrum& spectrum, double hz, int lobe) {
    ProductPower p;
    const int bins = 2 * lobe + 1;
    double effective = 0.0;
    const double perBin = spectrum.NoiseBeside(hz, lobe, &effective);
    p.lobe = spectrum.TonePower(hz, lobe, false);
    p.noise = perBin * bins;
    p.noiseSpread = effective > 0.0 ? p.noise / std::sqrt(effective) : 0.0;
    p.power = std::max(0.0, p.lobe - p.noise);
    const double spread = LobeNoiseVarianceFactor(bins);  // in squared bins
    p.dof = 2.0 * bins * bins / spread;
    p.crossPerPower = 2.0 * perBin * ReportWindowCrossFactor();
    p.silent = p.lobe == 0.0 && p.noise == 0.0;
    const double z = NormalQuantile(ProductRiseConfidence);
    p.rises =
        !p.silent && p.lobe > p.noise * ChiSquareQuantileOverDof(ProductRiseConfidence, p.dof) +
                                  z * p.noiseSpread;
    // The noise's own spread in the lobe, the estimate of it, and the cross
    // term of the product with the noise.
    p.variance =
        perBin * perBin * spread + p.noiseSpread * p.noiseSpread + p.crossPerPower * p.power;
    return p;
}

ProductPower CombineProducts(std::span<const ProductPower> products) {
    ProductPower sum;
    sum.dof = 0.0;
    sum.silent = true;
    double spread = 0.0;
    for (const ProductPower& p : products) {
        sum.power += p.power;
        sum.lobe += p.lobe;
        sum.noise += p.noise;
        sum.dof += p.dof;
        sum.variance += p.variance;
        spread += p.noiseSpread * p.noiseSpread;
        sum.crossPerPower = std::max(sum.crossPerPower, p.crossPerPower);
        sum.silent = sum.silent && p.silent;
    }
    if (products.empty()) sum.dof = 2.0;
    sum.noiseSpread = std::sqrt(spread);
    sum.rises = !sum.silent &&
                sum.lobe > sum.noise * ChiSquareQuantileOverDof(ProductRiseConfidence, sum.dof) +
                               NormalQuantile(ProductRiseConfidence) * sum.noiseSpread;
    return sum;
}

std::optional<double> PowerUncertaintyDb(double power, double variance) {
    if (power <= 0.0) return std::nullopt;
    const double z = NormalQuantile(0.5 + BoundConfidence / 2.0);
    const double relative = z * std::sqrt(variance) / power;
    // The wider side of the interval: below, a share near 1 is unbounded in dB.
    const double db =
        relative < 1.0 ? -10.0 * std::log10(1.0 - relative) : 10.0 * std::log10(1.0 + relative);
    if (db <= StatedUncertaintyDb) return std::nullopt;
    return db;
}

Measured PowerRatioDb(const ProductPower& product, double referencePower) {
    if (product.silent) return Measured::Silence();
    if (!product.rises || product.power <= 0.0)
        return Measured::UpperBound(10.0 * std::log10(product.UpperBound() / referencePower));
    Measured m = Measured::Value(10.0 * std::log10(product.power / referencePower));
    m.uncertaintyDb = PowerUncertaintyDb(product.power, product.variance);
    return m;
}

Measured AmplitudeSumDb(std::span<const ProductPower> products, double referenceAmplitude) {
    double measured = 0.0, bounded = 0.0, spread = 0.0;
    bool silent = true;
    for (const ProductPower& p : products) {
        silent = silent && p.silent;
        if (p.silent) continue;
        if (p.rises && p.power > 0.0) {
            const double amplitude = std::sqrt(2.0 * p.power);
            measured += amplitude;
            // a = sqrt(2P): var(a) = var(P) / (2P).
            spread += p.variance / (2.0 * p.power);
        } else {
            bounded += std::sqrt(2.0 * p.UpperBound());
        }
    }
    if (silent) return Measured::Silence();
    const double total = measured + bounded;
    if (measured == 0.0 || AmplitudeDb(total / measured) > StatedUncertaintyDb)
        return Measured::UpperBound(AmplitudeDb(total / referenceAmplitude));
    Measured m = Measured::Value(AmplitudeDb(measured / referenceAmplitude));
    const double z = NormalQuantile(0.5 + BoundConfidence / 2.0);
    const double relative = z * std::sqrt(spread) / measured;
    const double db = relative < 1.0 ? -AmplitudeDb(1.0 - relative) : AmplitudeDb(1.0 + relative);
    if (db > StatedUncertaintyDb) m.uncertaintyDb = db;
    return m;
}

Measured RootSumSquareDb(std::span<const Measured> parts) {
    double measured = 0.0, bounded = 0.0, spread = 0.0;
    bool silent = true;
    for (const Measured& part : parts) {
        if (part.bound == FigureBound::Silent) continue;
        silent = false;
        const double power = std::pow(10.0, part.db / 10.0);
        if (part.bound == FigureBound::Upper) {
            bounded += power;
        } else {
            measured += power;
            // A relative spread r (in dB: u) of an amplitude is 2r in power.
            const double u = part.uncertaintyDb.value_or(0.0);
            const double r = std::pow(10.0, u / 20.0) - 1.0;
            spread += (2.0 * r * power) * (2.0 * r * power);
        }
    }
    if (silent) return Measured::Silence();
    const double total = measured + bounded;
    if (measured == 0.0 || 10.0 * std::log10(total / measured) > StatedUncertaintyDb)
        return Measured::UpperBound(10.0 * std::log10(total));
    Measured m = Measured::Value(10.0 * std::log10(measured));
    const double relative = std::sqrt(spread) / measured;
    const double db =
        relative < 1.0 ? -10.0 * std::log10(1.0 - relative) : 10.0 * std::log10(1.0 + relative);
    if (db > StatedUncertaintyDb) m.uncertaintyDb = db;
    return m;
}

}  // namespace tonalyx::report
