// The sound server's devices as the wave-device layer: playback devices are
// its sinks, recording devices its sources (the monitors of sinks among
// them), each listed by its description with the server's default first and
// the others in the server's order. UI thread (or a command's thread).
#pragma once

#include "audio/wave_device.h"

namespace tonalyx::audio {

class PulseWaveDevices : public WaveDeviceLayer {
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
};

PulseWaveDevices& PulseDevices();

}  // namespace tonalyx::audio
