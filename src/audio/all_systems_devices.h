// The devices of every audio system that runs, as one layer, a group per
// system in the table's order (audio_systems.h): the sound server's first,
// under their own names, then each other system's, whose names begin with
// the system's ("JACK: system"). The window lists these when no system was
// chosen. The virtual devices are not among them (they are chosen alone).
// UI thread.
#pragma once

#include "wave_device.h"

namespace tonalyx::audio {

class AllSystemsDevices : public WaveDeviceLayer {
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

  private:
    WaveDeviceLayer* lastOpened_ = nullptr;  // the layer asked to open last
};

AllSystemsDevices& AllSystems();

}  // namespace tonalyx::audio
