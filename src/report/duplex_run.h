// Plays the test sequence and records it in one full-duplex run through the
// wave-device layer, with no block lost: a capture that overflows its buffers
// and the device's backlog, a playback queue that runs dry (here or in the
// audio system), or a device that stops delivering ends the run with the
// reason in words. Runs on the calling thread (the command's
// main thread, or the report window's worker), never on the pump's.
#pragma once

#include "audio/wave_device.h"
#include "report/test_sequence.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace tonalyx::report {

struct DuplexSettings {
    int outputDevice = 0;
    int inputDevice = 0;
    SampleFormat format = SampleFormat::S16;
    // Channels both devices are opened with, and the device channel (from 0)
    // each channel of the sequence goes out on and comes back from; the
    // device's other channels play silence and their recording is dropped.
    int deviceChannels = 2;
    std::vector<int> route = {0, 1};
};

struct DuplexHooks {
    // Called between two looks at the buffers; sleeps 5 ms when empty (tests
    // advance the virtual devices' clock here instead).
    std::function<void()> wait;
    // Share of the run done, 0..1.
    std::function<void(double)> progress;
    // Set from another thread to stop the run early (it then fails).
    const std::atomic<bool>* cancel = nullptr;
};

struct DuplexResult {
    bool ok = false;
    QString failure;
    // Full scale 1.0. Frame 0 is the one captured when the first frame was
    // played, where the layer tells both streams' first-frame times (clockTied);
    // otherwise the first frame captured after the recording started.
    StereoSignal capture;
    // RunDuplexChannels: the recorded channels, in the route's order.
    ChannelSignal channels;
    bool clockTied = false;
    // With clockTied: how long after the first captured frame the first frame
    // was played (the audio system's buffers between the two starts), ms; the
    // capture was moved by that much.
    double startGapMs = 0.0;
    // xruns the audio system reported during the run (each may have put a
    // gap into the sound), and what it told of the streams' paths (a JACK
    // port's latency range), in words; empty when nothing.
    uint64_t xruns = 0;
    QString pathNote;
};

// Frames recorded for a sequence of `sequenceFrames`: room for a capture clock
// up to 10 % slow (a conversion between nominal rates) and half a second of
// latency.
long long CaptureFrames(long long sequenceFrames, int rate);

// Moves the capture so that its frame 0 is the one captured when the first
// frame was played, `startGapMs` after the first captured frame (negative:
// before it; the frames before the capture began are silence).
void AlignToFirstPlayed(DuplexResult* result, double startGapMs);

// Opens both devices for `rate` and the settings' format and closes them
// again, playing nothing: WaveOk when both take it, else the layer's code
// with the refusal in words in *refusal (which device, what format).
int ProbeDuplexFormat(WaveDeviceLayer& layer, const DuplexSettings& settings, int rate,
                      QString* refusal);

// A stereo sequence on the route's two channels; the recording in capture.
DuplexResult RunDuplex(WaveDeviceLayer& layer, const DuplexSettings& settings,
                       const StereoSignal& sequence, const DuplexHooks& hooks = {});
// One channel of `sequence` per route entry; the recording in channels.
DuplexResult RunDuplexChannels(WaveDeviceLayer& layer, const DuplexSettings& settings,
                               const ChannelSignal& sequence, const DuplexHooks& hooks = {});

}  // namespace tonalyx::report
