// Checking the settings of a glitch hunt and deriving its windows from them.
#include "glitch_settings.h"

#include "glitch_event.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace tonalyx::measurements {

namespace {

std::string Range(const char* what, double low, double high) {
    // The shortest text that reads back as v, with a point whatever the
    // C library's locale (std::to_string follows it).
    auto text = [](double v) {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        return std::string(buffer, end);
    };
    return std::string(what) + " must lie from " + text(low) + " to " + text(high);
}

bool Within(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

int PowerOfTwoAtLeast(int frames) {
    int n = 1;
    while (n < frames) n *= 2;
    return n;
}

}  // namespace

std::string CheckGlitchSettings(const GlitchSettings& s) {
    if (!Within(s.sampleRate, 8000, 384000)) return Range("the sample rate (Hz)", 8000, 384000);
    if (s.channels < 1 || s.channels > MaxGlitchChannels)
        return Range("the channel count", 1, MaxGlitchChannels);
    // At least eight frames per period: the tone must be more than a few
    // points per cycle for a step of one frame to move its phase clearly.
    if (!Within(s.toneHz, 20, s.sampleRate / 8))
        return Range("the tone frequency (Hz)", 20, s.sampleRate / 8);
    if (!Within(s.thresholdDb, -160, -10)) return Range("the threshold (dB)", -160, -10);
    if (!Within(s.noiseMarginDb, 6, 60)) return Range("the noise margin (dB)", 6, 60);
    if (!Within(s.xrunMatchSeconds, 0, 5)) return Range("the xrun match time (s)", 0, 5);
    if (!Within(s.snippetSeconds, 0.001, 1)) return Range("the snippet length (s)", 0.001, 1);
    if (s.snippetSlots < 1 || s.snippetSlots > 256) return Range("the snippet slots", 1, 256);
    return {};
}

GlitchWindows::GlitchWindows(const GlitchSettings& s) {
    period = s.sampleRate / s.toneHz;
    omega = 2.0 * std::numbers::pi * s.toneHz / s.sampleRate;
    acquireFrames = std::max(static_cast<int>(std::lround(0.1 * s.sampleRate)),
                             static_cast<int>(std::ceil(8.0 * period)));
    lookBackFrames = static_cast<int>(std::ceil(2.0 * period)) + 2;
    fitFrames = static_cast<int>(std::ceil(3.0 * period));
    slideFrames = std::max(1, static_cast<int>(std::ceil(period / 4.0)));
    unlockedLimit = static_cast<int>(std::lround(0.5 * s.sampleRate));
    snippetSideFrames = static_cast<int>(std::lround(s.snippetSeconds * s.sampleRate));
    snippetFrames = lookBackFrames + 2 * snippetSideFrames;
    holdFrames = std::max(snippetSideFrames + 1,
                          static_cast<int>(std::lround(s.xrunMatchSeconds * s.sampleRate)));
    mergeFrames = 2;
    ringFrames = PowerOfTwoAtLeast(std::max(snippetFrames, 2 * (lookBackFrames + fitFrames)) +
                                   2 * GlitchChunkFrames);
}

}  // namespace tonalyx::measurements
