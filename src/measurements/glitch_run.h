// A glitch hunt on two devices: plays a steady sine on the playback device,
// records the recording device, feeds the recording to the glitch detector
// and keeps every event it finds with the time it happened and its snippet
// file, beside the audio system's own counts of underruns, overflows and
// lost capture. A device or audio server that goes away is an event ("device
// lost"); the run then waits for the device to come back (looked up again by
// name) and goes on with a fresh lock on the tone. It ends when the duration
// is reached or the stop flag is set, keeping everything found so far.
//
// The hunt is a measurement (GlitchRun) that a driver feeds at every look at
// its buffers. Thread: RunGlitchHunt feeds it on the calling thread (the
// command's main thread or the window's worker), never on the pump's; the
// detector and the sink run there too. The hooks are called on that thread.
// The window's hunt keeps a worker thread of its own: a hunt runs for hours
// and looks at its buffers every 5 ms, which the UI thread's beats (100 ms,
// later while it draws or a dialog is open) could not keep up with.
#pragma once

#include "core/number_format.h"

#include "audio/wave_device.h"
#include "measurements/glitch/glitch_event.h"
#include "measurements/glitch/residual_strip.h"
#include "measurements/measurement.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tonalyx::measurements {

struct GlitchRunSettings {
    int outputDevice = 0;
    int inputDevice = 0;
    int rate = 44100;  // Hz: both streams run at it
    double toneHz = 997.0;
    double levelDbfs = -6.0;
    // The run ends after this much recorded time; 0: only when stopped.
    double seconds = 0.0;
    // Where the snippet files go (created if missing); empty: no snippets.
    QString snippetFolder;
    int snippetKeep = 200;  // the newest kept, the oldest deleted beyond it
    // How the tables and the summary write their numbers (the caller's
    // engine's).
    NumberFormat numbers;
};

// What the run reports of each event. kind is the detector's name for it
// ("drop", "gap", ...) or "device lost".
struct GlitchRecord {
    int64_t number = 0;
    QString kind;
    double seconds = 0.0;               // since the run started, by the recording's frames
    QDateTime wallClock;                // when the run handed it on
    int64_t frame = 0;                  // counted from the run's first recorded frame
    int channel = -1;                   // 0 left, 1 right, -1 every channel
    double size = 0.0;                  // in `unit`
    QString unit;                       // "frames", "dB", "dBFS" or "s"
    double worstResidualDbfs = -400.0;  // -400: none (a lost device)
    bool audioSystemXrun = false;       // the audio system counted an xrun at it
    QString snippet;                    // the snippet file's path; empty if none
};

// The audio system's own counts over the whole run.
struct AudioSystemCounts {
    uint64_t playbackUnderruns = 0;
    uint64_t playbackOverflows = 0;
    uint64_t recordingLostFrames = 0;  // captured while nothing had room
    uint64_t xruns = 0;  // cycles the audio server itself missed (JACK's xrun callback)
    int64_t notes = 0;   // changes of any count, told to the detector
};

struct GlitchRunResults {
    bool ok = false;  // the hunt ran (events or none); false: it could not
    QString failure;  // why it could not
    GlitchRunSettings settings;
    int rate = 44100;
    QDateTime started;
    QString host;
    QString playbackName, recordingName, audioSystem;
    std::vector<GlitchRecord> events;
    int64_t eventsNotListed = 0;  // beyond MaxListedGlitchEvents
    AudioSystemCounts counts;
    QString audioSystemNote;      // what the audio system tells of the streams; may be empty
    int64_t snippetsDropped = 0;  // deleted to stay within snippetKeep
    int64_t snippetsMissed = 0;   // events that got no snippet
    QString snippetFailure;       // why a snippet could not be written
    int64_t frames = 0;           // recorded and fed to the detector
    double seconds = 0.0;         // the run's length by the recording's frames
    double worstCleanResidualDbfs = -400.0;
    int deviceLosses = 0;
    bool stopped = false;  // ended by the stop flag, not by the duration
};

inline constexpr size_t MaxListedGlitchEvents = 100000;

// About once a second and at every event.
struct GlitchRunProgress {
    int64_t frames = 0;  // the run's frames so far (the time a device was away included)
    double seconds = 0.0;
    int64_t events = 0;
    double worstCleanResidualDbfs = -400.0;
    double levelDbfs[2] = {-400.0, -400.0};  // the tone as the detector follows it
    double frequencyHz[2] = {0.0, 0.0};
    bool waitingForDevice = false;
    uint64_t serverXruns = 0;  // the audio server's own xruns so far (JACK)
};

struct GlitchRunHooks {
    // Called between two looks at the buffers; sleeps 5 ms when empty (tests
    // advance the virtual devices' clock here instead).
    std::function<void()> wait;
    // Set from another thread (or a signal handler) to end the run.
    const std::atomic<bool>* stop = nullptr;
    std::function<void(const GlitchRunProgress&)> progress;
    std::function<void(const GlitchRecord&)> event;
    // After each block fed to the detector: the residual strip so far (the
    // segment since the last device loss) and the frame its point 0 starts at.
    std::function<void(const ResidualStrip&, int64_t)> strip;
};

// The refusal of the settings in one line (tone, level, devices), or empty.
QString GlitchRunProblem(audio::WaveDeviceLayer& layer, const GlitchRunSettings& settings);

// The hunt as a measurement: Start opens both devices and plays the tone;
// each step (a look) feeds the filled recording buffers to the detector and
// refills the played ones, or, while the device is away, tries to open it
// again once a second. It finishes when the duration is reached; Stop ends
// it keeping everything found. The hooks' wait and stop are the driver's
// (DriveUntilFinished), the others are called from the steps.
class GlitchRun final : public Measurement {
  public:
    GlitchRun(audio::WaveDeviceLayer& layer, const GlitchRunSettings& settings,
              const GlitchRunHooks& hooks = {});
    ~GlitchRun() override;

    Beat Pace() const override { return Beat::Look; }
    // A refused setting or a device that does not open finishes the run at
    // once, the reason in its results' failure.
    void Start(int64_t clockMs) override;
    void Step(const Tick& tick) override;
    bool Finished() const override;
    // Ends the run as stopped, keeping what it found.
    void Stop() override;

    // The results once the run has finished (moved out).
    GlitchRunResults TakeResults();

  private:
    struct State;
    // Closes the devices, settles the detector and the snippets, and gives
    // the last progress report.
    void Finish();
    // One look while the run lasts.
    void Look();

    std::unique_ptr<State> state_;
};

// Runs a hunt on the calling thread, fed by a driver until it finishes or
// hooks.stop is set.
GlitchRunResults RunGlitchHunt(audio::WaveDeviceLayer& layer, const GlitchRunSettings& settings,
                               const GlitchRunHooks& hooks = {});

}  // namespace tonalyx::measurements
