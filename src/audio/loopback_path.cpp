// Played history and the captured frame through the path model.
#include "loopback_path.h"

#include "core/state.h"

#include <algorithm>
#include <cmath>
#include <numbers>

void PlayedHistory::Clear() {
    for (auto& frame : frames_) frame[0] = frame[1] = 0;
    written_ = 0;
}

void PlayedHistory::Put(int16_t left, int16_t right) {
    int16_t* frame = frames_[written_ % HistoryFrames];
    frame[0] = left;
    frame[1] = right;
    ++written_;
}

int16_t PlayedHistory::At(int ch, int64_t t) const {
    if (t < 0 || t >= written_ || t < written_ - HistoryFrames) return 0;
    return frames_[t % HistoryFrames][ch];
}

int16_t ToSample(double value) {
    return static_cast<int16_t>(std::clamp(std::nearbyint(value), -32768.0, 32767.0));
}

void LoopbackPathState::Reset(const LoopbackPath& path) {
    path_ = path;
    for (int c = 0; c < 2; ++c) {
        path_.delayFrames[c] = std::clamp(path_.delayFrames[c], 0, MaxLoopbackDelayFrames);
        path_.delayFromLeft[c] = std::clamp(path_.delayFromLeft[c], 0, MaxLoopbackDelayFrames);
        path_.delayFromRight[c] = std::clamp(path_.delayFromRight[c], 0, MaxLoopbackDelayFrames);
        x1_[c] = y1_[c] = 0.0;
    }
    // Bilinear transform of a first-order section with the corner prewarped,
    // so the response is exactly 1/sqrt(2) at cornerHz.
    const double rate = SampleRate > 0 ? SampleRate : 44100.0;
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
    for (int c = 0; c < 2; ++c) {
        double value = Raw(history, c, t);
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
        out[c] = ToSample(value);
    }
}
