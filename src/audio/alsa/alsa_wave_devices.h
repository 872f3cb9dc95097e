// The ALSA configuration's PCMs as the wave-device layer: a playback device
// is a PCM that opens for playback, a recording device one that opens for
// capture, named "ALSA: <pcm name> <description>" (a PCM a sound server
// holds is listed as busy). The list and what each PCM takes come from
// alsa_device_list.h: probed once, numbers kept for the run, a PCM that
// leaves the configuration marked absent. Playback and capture on the same
// PCM are linked to start together where the PCM allows it.
// UI thread (or a command's thread).
#pragma once

#include "alsa_device_list.h"
#include "alsa_pcm_io.h"

#include "audio/wave_device.h"

#include <map>
#include <memory>
#include <vector>

namespace tonalyx::audio {

class AlsaWaveDevices : public WaveDeviceLayer {
  public:
    int InputDeviceCount() override;
    int OutputDeviceCount() override;
    QStringList InputDeviceIds() override;
    QStringList OutputDeviceIds() override;
    DeviceCaps InputDeviceCaps(int device) override;
    DeviceCaps OutputDeviceCaps(int device) override;
    int DefaultInputDevice() override;
    int DefaultOutputDevice() override;
    DeviceFormat InputDeviceFormat(int device) override;
    DeviceFormat OutputDeviceFormat(int device) override;
    int OpenInput(int device, const WaveFormat& format,
                  std::unique_ptr<WaveStream>* stream) override;
    int OpenOutput(int device, const WaveFormat& format,
                   std::unique_ptr<WaveStream>* stream) override;
    int OpenInputBuffered(int device, const WaveFormat& format, int bufferMs,
                          std::unique_ptr<WaveStream>* stream) override;
    int OpenOutputBuffered(int device, const WaveFormat& format, int bufferMs,
                           std::unique_ptr<WaveStream>* stream) override;
    QString OpenErrorText(int code) override;
    QString DeviceDetail(bool playback, int device) override;

    // Every stream opened from now on has periods of `periodMs` in a buffer
    // of `bufferMs`, exactly (a PCM that cannot is refused and says what it
    // takes); 0 and 0: the program's own sizes.
    void ChooseStreamSizes(double periodMs, double bufferMs);

    // The PCM name of device `device`; empty for a number not in the list.
    QString PcmName(bool playback, int device);
    // Whether any PCM but "null" opens: something to measure on.
    bool AnyUsable();

  private:
    const std::vector<AlsaDevice>& List(bool playback) { return devices_.Devices(playback); }
    DeviceCaps CapsOf(bool playback, int device);
    int Open(bool playback, int device, const WaveFormat& format, int bufferMs,
             std::unique_ptr<WaveStream>* stream);
    // The chosen sizes, or the program's own for `bufferMs`.
    AlsaStreamSizes SizesFor(uint32_t rate, int bufferMs) const;

    AlsaDeviceList devices_;
    // The playback PCM opened last, for linking a capture on the same PCM.
    QString playbackPcm_;
    AlsaPcmIo* playbackIo_ = nullptr;
    std::weak_ptr<bool> playbackAlive_;
    QString lastFailure_;
    double chosenPeriodMs_ = 0.0, chosenBufferMs_ = 0.0;
};

AlsaWaveDevices& AlsaDevices();
// Empty when some ALSA PCM other than "null" opens; else why ALSA is not
// listed.
QString AlsaAbsentReason();
// Whether the I/O threads would run at real-time priority, in words (for
// `devices --verbose`).
QString AlsaSystemNote();

}  // namespace tonalyx::audio
