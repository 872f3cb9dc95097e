// The block format at a sample rate (see stream_format.h).
#include "stream_format.h"

#include "block_format.h"

#include <QStringList>

#include <algorithm>

namespace tonalyx {

namespace {

// The spectrum covers the audio band: its highest bin is the first at or
// above this frequency.
constexpr int64_t HighestBinAtLeastHz = 20000;
constexpr int64_t TenThousandths = 10000;  // 0.0001 Hz per unit of the bin width
constexpr int64_t MsDecimals = 10000000;   // msPerSample keeps seven decimals

}  // namespace

bool IsSupportedRate(uint32_t rate) {
    return std::find(SupportedRates.begin(), SupportedRates.end(), rate) != SupportedRates.end();
}

QString SupportedRatesText() {
    QStringList rates;
    for (const uint32_t rate : SupportedRates) rates << QString::number(rate);
    const QString last = rates.takeLast();
    return rates.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

StreamFormat FormatAtRate(uint32_t rate) {
    StreamFormat format;
    if (rate == 0) return format;
    format.sampleRate = rate;
    // A block is 0.1 s.
    format.blockFrames = static_cast<int32_t>(std::min<uint32_t>(rate / 10, SourceRowSize - 1));
    format.blockSamples = 2 * format.blockFrames;
    // rate / 4096 cut to four decimals, in whole 0.0001 Hz, so no rounding
    // of a double decides the cut.
    format.binWidthTenThousandths = std::max<int64_t>(int64_t{rate} * TenThousandths / FftSize, 1);
    format.binWidth = static_cast<double>(format.binWidthTenThousandths) / TenThousandths;
    const int64_t span = HighestBinAtLeastHz * TenThousandths;
    const int64_t firstAtOrAbove =
        (span + format.binWidthTenThousandths - 1) / format.binWidthTenThousandths;
    format.maxBin = static_cast<int32_t>(std::min<int64_t>(firstAtOrAbove, SpectrumRowSize - 1));
    // Cut in whole units of 1e-7 ms, so no rounding of a double decides it.
    format.msPerSample =
        static_cast<double>(1000 * MsDecimals / rate) / static_cast<double>(MsDecimals);
    return format;
}

}  // namespace tonalyx
