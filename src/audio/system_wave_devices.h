// The system's audio devices through Qt Multimedia (QMediaDevices, QAudioSink,
// QAudioSource). Every Qt object of theirs lives on the audio I/O thread
// (audio_io_thread.h); callers on the UI thread wait for it there, the pump
// only pushes headers (buffer_queue.h).
#pragma once

#include "wave_device.h"

class SystemWaveDevices : public WaveDeviceLayer {
  public:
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
};

SystemWaveDevices& SystemDevices();
