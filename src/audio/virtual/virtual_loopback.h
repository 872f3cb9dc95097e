// The virtual loopback devices: one playback device and two recording devices
// inside the program, all running at one rate (44100 Hz unless set, like a
// JACK server's). What is played comes back at each recording device
// through a path model that tests set. The samples move when the clock
// advances: on the real-time clock thread in the program, or by hand in tests
// (Advance). Never takes an engine's lock.
#pragma once

#include "injected_faults.h"
#include "audio/wave_device.h"

#include <cstdint>
#include <vector>

namespace tonalyx::audio {

// How played audio reaches one recording device. Channel index 0 is left,
// 1 is right, for the captured channel.
struct LoopbackPath {
    enum class Filter { None, LowPass, HighPass };

    double gain[2] = {1.0, 1.0};  // linear, per captured channel
    int delayFrames[2] = {0, 0};  // per captured channel, 0..MaxLoopbackDelayFrames
    bool swapChannels = false;    // captured left hears played right and vice versa

    // Microphone between two loudspeakers: captured channel c hears played
    // left with gainFromLeft[c] after delayFromLeft[c] frames plus played
    // right with gainFromRight[c] after delayFromRight[c]. Replaces gain,
    // delayFrames and swapChannels.
    bool microphone = false;
    double gainFromLeft[2] = {1.0, 1.0};
    double gainFromRight[2] = {1.0, 1.0};
    int delayFromLeft[2] = {0, 0};
    int delayFromRight[2] = {0, 0};

    // First-order filter on both captured channels (bilinear, corner
    // prewarped: exactly -3.01 dB at cornerHz).
    Filter filter = Filter::None;
    double cornerHz = 1000.0;

    // Uniform noise of this peak amplitude (sample units) added to each
    // captured sample; 0 for none. Seeded, so every run is the same.
    double noiseAmplitude = 0.0;
    uint32_t noiseSeed = 1;

    // A device under test (all off by default; none applies in microphone
    // mode). In the order the sound meets them, before gain and filter:
    // leakage of the other played channel into each captured one (linear),
    // then the memoryless polynomial y = x + h2 x^2 + h3 x^3 on full scale 1.0
    // (a full-scale sine gets a second harmonic of h2 / 2 and a third of
    // h3 / 4). After the filter, Gaussian noise of noiseRms (sample units,
    // from noiseSeed). clockRatio: captured frame t hears the played time
    // (t - delay) * clockRatio counted from the path's start, read between
    // frames through a windowed-sinc interpolator (1 / (1 + ppm 1e-6) for a
    // capture clock fast by ppm). dropAt: the capture loses a block (0.1 s)
    // of frames from that many frames after the path's first frame on, as a
    // recording with a lost block does. resampleHz: the path converts the
    // devices' rate to this one and the capture takes it at the devices'
    // rate (tones come back at rate / resampleHz of their frequency); 0 for
    // none.
    double crosstalk = 0.0;
    double h2 = 0.0, h3 = 0.0;
    double noiseRms = 0.0;
    double clockRatio = 1.0;
    double resampleHz = 0.0;
    int64_t dropAt = -1;
    // A part of a frame added to delayFrames of both channels (0 .. 1),
    // read between frames through the same interpolator.
    double delayFraction = 0.0;

    // Faults put into the captured stream last of all (after the noise), at
    // times counted in captured frames from the path's first frame.
    FaultList faults;

    // The devices' channel count (the recording device's, and the playback
    // device's as the largest of the paths'). Other than 2, a simpler model
    // carries every channel: captured channel c hears played channel c plus
    // channelCrosstalk[j][c] (linear) of every other played channel j, then
    // the polynomial, gain[0], delayFrames[0] and noiseRms as above (no
    // filter, clock, microphone, dropped block or faults).
    int channels = 2;
    double channelCrosstalk[8][8] = {};  // [played][captured]
};

inline constexpr int MaxVirtualChannels = 8;

inline constexpr int MaxLoopbackDelayFrames = 88200;  // 2 s
inline constexpr int VirtualInputDevices = 2;

class VirtualLoopbackDevices : public WaveDeviceLayer {
  public:
    VirtualLoopbackDevices();
    ~VirtualLoopbackDevices() override;

    // WaveDeviceLayer
    int InputDeviceCount() override;
    int OutputDeviceCount() override;
    QStringList InputDeviceIds() override;
    QStringList OutputDeviceIds() override;
    DeviceCaps InputDeviceCaps(int device) override;
    DeviceCaps OutputDeviceCaps(int device) override;
    int OpenInput(int device, const WaveFormat& format,
                  std::unique_ptr<WaveStream>* stream) override;
    int OpenOutput(int device, const WaveFormat& format,
                   std::unique_ptr<WaveStream>* stream) override;
    // The devices' rate.
    uint32_t FixedRate() override;

    // The rate all three devices run at from now on; they take 16-bit at
    // that rate only. The window and the live commands set it to theirs.
    // No stream may be open.
    void SetRate(uint32_t rate);

    // ---- For tests ----------------------------------------------------
    // The path into recording device `device` (0, 1). Setting it restarts
    // the filter and noise of that device's open streams.
    void SetPath(int device, const LoopbackPath& path);
    LoopbackPath Path(int device);
    // Moves the clock on by `frames`: the playback device plays that many
    // frames from its queued buffers (silence when none is queued) and every
    // started recording stream captures as many.
    void Advance(int64_t frames);
    // Frames the clock has advanced since the devices were last restored.
    int64_t Now();
    // Copies `count` played frames starting at clock frame `first` (after
    // the device volume, before the path) into interleaved `out`. Frames not
    // played, or older than the history keeps, read as 0.
    void PlayedFrames(int64_t first, int count, int16_t* out);
    // How many devices are plugged in: recording devices vanish from the end.
    // A vanished device's open streams stop moving samples until closed.
    void SetDevicesPresent(int inputs, bool output);
    // Format bits a recording device reports (by default the bit of the
    // devices' rate; again after Restore).
    void SetInputFormats(int device, uint32_t formats);
    // The channels each device has (the paths' channel counts), for the
    // report's check before a run.
    DeviceFormat InputDeviceFormat(int device) override;
    DeviceFormat OutputDeviceFormat(int device) override;
    // The next open (either direction) fails with `code`.
    void FailNextOpen(int code);
    // Back to two recording devices and one playback device at 44100 Hz,
    // unity paths, default formats, clock at 0, history silent. No stream
    // may be open.
    void Restore();

    // The real-time clock: a thread advancing the clock by the frames that
    // real time says are due, every few milliseconds.
    void StartRealTimeClock();
    void StopRealTimeClock();
    bool RealTimeClockRunning();
    // One step of the real-time clock: advances by the frames due since the
    // clock was started. Called by the clock thread.
    void AdvanceToRealTime();

    struct World;  // the shared inside of the devices (virtual_loopback.cpp)

  private:
    World* world_;
};

// The one set of virtual devices of the process.
VirtualLoopbackDevices& VirtualLoopback();

}  // namespace tonalyx::audio
