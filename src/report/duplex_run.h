// Plays the test sequence and records it in one full-duplex run through the
// wave-device layer, with no block lost: a capture that overflows its buffers
// and the device's backlog, a playback queue that runs dry (here or in the
// audio system), or a device that stops delivering ends the run with the
// reason in words. The run is a measurement (DuplexRun) that a driver feeds
// at every look at its buffers; RunDuplex and RunDuplexChannels feed it on
// the calling thread (the command's main thread, or the report window's
// worker), never on the pump's. The report's worker stays a thread of its
// own: the analysis after the run takes seconds of the whole recording.
#pragma once

#include "audio/wave_device.h"
#include "measurements/measurement.h"
#include "report/test_sequence.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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
int ProbeDuplexFormat(audio::WaveDeviceLayer& layer, const DuplexSettings& settings, int rate,
                      QString* refusal);

// The run as a measurement: Start opens both devices and queues the
// recording buffers; where the recording's first piece can come late the
// playback starts only once the recording holds sound. Each step (a look)
// hands the filled recording buffers on and refills the played ones, and
// checks the streams' health; the run finishes once the whole capture is in
// or it has failed. The devices are closed when it finishes.
class DuplexRun final : public measurements::Measurement {
  public:
    // `sequence` outlives the run; `progress` is told the share done, 0..1,
    // after each look.
    DuplexRun(audio::WaveDeviceLayer& layer, const DuplexSettings& settings,
              const ChannelSignal& sequence, std::function<void(double)> progress = {});
    ~DuplexRun() override;

    measurements::Beat Pace() const override { return measurements::Beat::Look; }
    void Start(int64_t clockMs) override;
    void Step(const measurements::Tick& tick) override;
    bool Finished() const override { return finished_; }
    // The run fails as stopped before its recording was complete.
    void Stop() override;

    // The result once the run has finished (the recording moved out).
    DuplexResult TakeResult() { return std::move(result_); }

  private:
    struct Buffer {
        std::vector<char> bytes;
        audio::WaveBufferHeader header;
    };
    void Clear(Buffer& b) const;
    void Fill(Buffer& b);
    // Queues every playback buffer, filled: the sound starts.
    void StartPlayback();
    // One look while the sound plays; sets failure_ on a fault.
    void MoveBuffers();
    // Closes the devices and makes the result.
    void Finish();

    audio::WaveDeviceLayer& layer_;
    const DuplexSettings settings_;
    const ChannelSignal& sequence_;
    std::function<void(double)> progress_;
    DuplexResult result_;
    QString failure_;
    bool finished_ = false;
    bool playing_ = false;  // the playback has started

    audio::WaveFormat wave_;
    long long blockFrames_ = 0;
    uint32_t blockBytes_ = 0;
    size_t sequenceFrames_ = 0;
    long long total_ = 0;  // frames to record
    size_t routed_ = 0;
    std::unique_ptr<audio::WaveStream> output_, input_;
    std::vector<Buffer> play_, record_;
    long long played_ = 0;  // frames handed to the playback device
    long long captured_ = 0;
    size_t nextPlay_ = 0, nextRecord_ = 0;
    // When each stream's first frame met its device, by the audio system's
    // clock: asked once, a second into the run, while both surely run (at the
    // end the playback has run out of sound and its clock stands still).
    int64_t firstPlayed_ = 0, firstCaptured_ = 0;
    bool tieAsked_ = false, tied_ = false;
    std::chrono::steady_clock::time_point startedAt_, lastProgress_;
};

// A stereo sequence on the route's two channels; the recording in capture.
DuplexResult RunDuplex(audio::WaveDeviceLayer& layer, const DuplexSettings& settings,
                       const StereoSignal& sequence, const DuplexHooks& hooks = {});
// One channel of `sequence` per route entry; the recording in channels.
DuplexResult RunDuplexChannels(audio::WaveDeviceLayer& layer, const DuplexSettings& settings,
                               const ChannelSignal& sequence, const DuplexHooks& hooks = {});

}  // namespace tonalyx::report
