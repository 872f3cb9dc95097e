// Played history and the captured frame through the path model.
#include "loopback_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonalyx::audio {

namespace {
constexpr double PolyFullScale = 32768.0;  // the polynomial's full scale 1.0, in sample units
}  // namespace

void WarmSincTable();

void PlayedHistory::Clear() {
    for (auto& frame : frames_) std::fill(std::begin(frame), std::end(frame), int16_t{0});
    written_ = 0;
}

void PlayedHistory::Put(int16_t left, int16_t right) {
    const int16_t frame[2] = {left, right};
    Put(frame, 2);
}

void PlayedHistory::Put(const int16_t* frame, int channels) {
    int16_t* into = frames_[written_ % HistoryFrames];
    for (int c = 0; c < MaxVirtualChannels; ++c) into[c] = c < channels ? frame[c] : 0;
    ++written_;
}

int16_t PlayedHistory::At(int ch, int64_t t) const {
    if (t < 0 || t >= written_ || t < written_ - HistoryFrames) return 0;
    return frames_[t % HistoryFrames][ch];
}

int16_t ToSample(double value) {
    return static_cast<int16_t>(std::clamp(std::nearbyint(value), -32768.0, 32767.0));
}

void LoopbackPathState::Reset(const LoopbackPath& path, uint32_t devicesRate) {
    path_ = path;
    // A path that converts the rate: the capture takes what was played at
    // the devices' rate as if it came at resampleHz.
    if (path_.resampleHz > 0.0) path_.clockRatio *= devicesRate / path_.resampleHz;
    droppedFrames_ = devicesRate / 10;
    for (int c = 0; c < 2; ++c) {
        path_.delayFrames[c] = std::clamp(path_.delayFrames[c], 0, MaxLoopbackDelayFrames);
        path_.delayFromLeft[c] = std::clamp(path_.delayFromLeft[c], 0, MaxLoopbackDelayFrames);
        path_.delayFromRight[c] = std::clamp(path_.delayFromRight[c], 0, MaxLoopbackDelayFrames);
        x1_[c] = y1_[c] = 0.0;
    }
    // Bilinear transform of a first-order section with the corner prewarped,
    // so the response is exactly 1/sqrt(2) at cornerHz.
    const double rate = devicesRate;
    const double corner = std::clamp(path_.cornerHz, 1e-3, 0.499 * rate);
    const double k = std::tan(std::numbers::pi * corner / rate);
    a1_ = (k - 1.0) / (k + 1.0);
    switch (path_.filter) {
        case LoopbackPath::Filter::LowPass:
            b0_ = b1_ = k / (1.0 + k);
            break;
        case LoopbackPath::Filter::HighPass:
            b0_ = 1.0 / (1.0 + k);
            b1_ = -b0_;
            break;
        case LoopbackPath::Filter::None:
            b0_ = 1.0;
            b1_ = a1_ = 0.0;
            break;
    }
    noise_.seed(path_.noiseSeed);
    gaussian_.reset();
    origin_ = -1;
    path_.delayFraction = std::clamp(path_.delayFraction, 0.0, 1.0);
    faults_.Reset(path_.faults, rate, 2, 32768.0);
    // The interpolator's table is built here, on the thread that sets the
    // path, never on the clock's.
    if (path_.clockRatio != 1.0 || path_.delayFraction != 0.0) WarmSincTable();
}

double LoopbackPathState::Raw(const PlayedHistory& history, int ch, int64_t t) const {
    if (path_.microphone) {
        return path_.gainFromLeft[ch] * history.At(0, t - path_.delayFromLeft[ch]) +
               path_.gainFromRight[ch] * history.At(1, t - path_.delayFromRight[ch]);
    }
    const int source = path_.swapChannels ? 1 - ch : ch;
    return path_.gain[ch] * history.At(source, t - path_.delayFrames[ch]);
}

void LoopbackPathState::Frame(const PlayedHistory& history, int64_t t, int16_t out[2]) {
    if (origin_ < 0) origin_ = t;
    double device[2] = {};
    const bool underTest = HasDeviceUnderTest();
    if (underTest) DeviceUnderTest(history, t, device);
    for (int c = 0; c < 2; ++c) {
        double value = underTest ? device[c] : Raw(history, c, t);
        if (path_.filter != LoopbackPath::Filter::None) {
            const double y = b0_ * value + b1_ * x1_[c] - a1_ * y1_[c];
            x1_[c] = value;
            y1_[c] = y;
            value = y;
        }
        if (path_.noiseAmplitude > 0.0) {
            const double unit = noise_() / static_cast<double>(std::mt19937::max());  // 0..1
            value += (2.0 * unit - 1.0) * path_.noiseAmplitude;
        }
        if (path_.noiseRms > 0.0) value += path_.noiseRms * gaussian_(noise_);
        out[c] = ToSample(value);
    }
}

void LoopbackPathState::FrameChannels(const PlayedHistory& history, int64_t t, int16_t* out,
                                      int count) {
    if (origin_ < 0) origin_ = t;
    const int channels = std::clamp(path_.channels, 1, MaxVirtualChannels);
    const int64_t at = t - path_.delayFrames[0];
    double played[MaxVirtualChannels];
    for (int c = 0; c < channels; ++c) played[c] = history.At(c, at);
    for (int c = 0; c < count; ++c) {
        double value = 0.0;
        if (c < channels) {
            double sum = played[c];
            for (int j = 0; j < channels; ++j)
                if (j != c) sum += path_.channelCrosstalk[j][c] * played[j];
            const double v = sum / PolyFullScale;
            value = path_.gain[0] * PolyFullScale * (v + path_.h2 * v * v + path_.h3 * v * v * v);
            if (path_.noiseRms > 0.0) value += path_.noiseRms * gaussian_(noise_);
        }
        out[c] = ToSample(value);
    }
}

// ---- The device under test ---------------------------------------------------

namespace {

constexpr int SincHalfTaps = 64;  // taps on each side of the read position
constexpr int SincPhases = 1024;  // table rows per frame
constexpr double KaiserBeta = 9.0;

// Windowed-sinc taps for fractional positions k / SincPhases, k = 0..SincPhases.
struct SincTable {
    double taps[SincPhases + 1][2 * SincHalfTaps];
    SincTable() {
        auto bessel0 = [](double x) {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 40; ++k) {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
            }
            return sum;
        };
        for (int p = 0; p <= SincPhases; ++p) {
            const double frac = static_cast<double>(p) / SincPhases;
            for (int j = 0; j < 2 * SincHalfTaps; ++j) {
                const double x = (j - SincHalfTaps + 1) - frac;  // tap offset from the position
                const double sinc =
                    x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
                const double r = x / SincHalfTaps;
                const double window =
                    std::abs(r) >= 1.0
                        ? 0.0
                        : bessel0(KaiserBeta * std::sqrt(1.0 - r * r)) / bessel0(KaiserBeta);
                taps[p][j] = sinc * window;
            }
        }
    }
};

const SincTable& Sinc() {
    static const SincTable table;
    return table;
}

}  // namespace

void WarmSincTable() { Sinc(); }

bool LoopbackPathState::HasDeviceUnderTest() const {
    return !path_.microphone && (path_.crosstalk != 0.0 || path_.h2 != 0.0 || path_.h3 != 0.0 ||
                                 path_.clockRatio != 1.0 || path_.delayFraction != 0.0);
}

double LoopbackPathState::Played(const PlayedHistory& history, int ch, double position) const {
    const double whole = std::floor(position);
    const int64_t base = static_cast<int64_t>(whole);
    const double frac = position - whole;
    if (frac == 0.0) return history.At(ch, base);
    const double row = frac * SincPhases;
    const int p = static_cast<int>(row);
    const double mix = row - p;
    const auto& a = Sinc().taps[p];
    const auto& b = Sinc().taps[p + 1];
    double sum = 0.0;
    for (int j = 0; j < 2 * SincHalfTaps; ++j) {
        const double tap = a[j] + mix * (b[j] - a[j]);
        sum += tap * history.At(ch, base + j - SincHalfTaps + 1);
    }
    return sum;
}

void LoopbackPathState::DeviceUnderTest(const PlayedHistory& history, int64_t t, double out[2]) {
    double x[2];
    for (int c = 0; c < 2; ++c) {
        const int source = path_.swapChannels ? 1 - c : c;
        // Frames not yet played read as silence.
        const double position =
            static_cast<double>(origin_) +
            (static_cast<double>(t - path_.delayFrames[c] - origin_) - path_.delayFraction) *
                path_.clockRatio;
        x[c] = Played(history, source, position);
    }
    for (int c = 0; c < 2; ++c) {
        const double v = (x[c] + path_.crosstalk * x[1 - c]) / PolyFullScale;
        out[c] = path_.gain[c] * PolyFullScale * (v + path_.h2 * v * v + path_.h3 * v * v * v);
    }
}

}  // namespace tonalyx::audio
