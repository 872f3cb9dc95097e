// The system's audio devices through Qt Multimedia (QMediaDevices, QAudioSink,
// QAudioSource). Every Qt object of theirs lives on the audio I/O thread
// (audio_io_thread.h); callers on the UI thread wait for it there, the pump
// only pushes headers (buffer_queue.h).
#pragma once

#include "wave_device.h"

#include <QList>

#include <algorithm>

class SystemWaveDevices : public WaveDeviceLayer {
  public:
    int InputDeviceCount() override;
    int OutputDeviceCount() override;
    QStringList InputDeviceIds() override;
    QStringList OutputDeviceIds() override;
    DeviceCaps InputDeviceCaps(int device) override;
    DeviceCaps OutputDeviceCaps(int device) override;
    int DefaultInputDevice() override;
    int DefaultOutputDevice() override;
    int OpenInput(int device, const WaveFormat& format,
                  std::unique_ptr<WaveStream>* stream) override;
    int OpenOutput(int device, const WaveFormat& format,
                   std::unique_ptr<WaveStream>* stream) override;
    int OpenInputBuffered(int device, const WaveFormat& format, int bufferMs,
                          std::unique_ptr<WaveStream>* stream) override;
    int OpenOutputBuffered(int device, const WaveFormat& format, int bufferMs,
                           std::unique_ptr<WaveStream>* stream) override;
};

SystemWaveDevices& SystemDevices();

// `devices` with `preferred` moved to the front (when it is among them); the
// others keep their order. The device lists use it to list the system's
// default device first, so that a first start takes it.
template <typename Device>
QList<Device> DefaultFirst(QList<Device> devices, const Device& preferred) {
    const auto found = std::find(devices.begin(), devices.end(), preferred);
    if (found != devices.end()) std::rotate(devices.begin(), found, found + 1);
    return devices;
}
