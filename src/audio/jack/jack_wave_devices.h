// The JACK graph's clients as the wave-device layer: a playback device is a
// client with audio input ports, a recording device one with audio output
// ports, named "JACK: <client>", with as many channels as it has ports. A
// device keeps its number for the whole run (numbers go by first sight; one
// that leaves the graph stays listed, marked absent and not openable). The rate is the server's: a
// device takes the program's format only when the server runs at its rate. UI thread (or a
// command's thread).
#pragma once

#include "audio/wave_device.h"

namespace tonalyx::audio {

class JackWaveDevices : public WaveDeviceLayer {
  public:
    int InputDeviceCount() override;
    int OutputDeviceCount() override;
    QStringList InputDeviceIds() override;
    QStringList OutputDeviceIds() override;
    DeviceCaps InputDeviceCaps(int device) override;
    DeviceCaps OutputDeviceCaps(int device) override;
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

    // Why the last open failed, where there is more to say than the code.
    QString OpenErrorText(int code) override;
    // The device's channels (its ports), rate and sample format.
    QString DeviceDetail(bool playback, int device) override;
    // The server's rate; 0 while none answers.
    uint32_t FixedRate() override;

  private:
    template <typename Stream>
    int Open(bool playback, int device, const WaveFormat& format, int bufferMs,
             std::unique_ptr<WaveStream>* stream);

    QStringList seen_[2];  // client names by first sight: [0] recording, [1] playback
    QString lastFailure_;
};

JackWaveDevices& JackDevices();
// Empty when a JACK server answers; else why JACK is not available.
QString JackAbsentReason();

}  // namespace tonalyx::audio
