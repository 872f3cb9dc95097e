// One layer over the running systems' layers: a device number is found in
// the group of the system that holds it.
#include "all_systems_devices.h"

#include "audio_systems.h"

#include <vector>

namespace tonalyx::audio {

namespace {

// The layers of the systems that run, other than the virtual devices.
std::vector<WaveDeviceLayer*> Running() {
    std::vector<WaveDeviceLayer*> layers;
    for (const AudioSystem& system : AudioSystems()) {
        if (QLatin1String(system.key) == QLatin1String("virtual")) continue;
        if (system.absentReason().isEmpty()) layers.push_back(&system.layer());
    }
    return layers;
}

// The layer that holds device `device` of the whole list and its number
// there; nullptr when there is no such device.
WaveDeviceLayer* Find(bool playback, int device, int* own) {
    if (device < 0) return nullptr;
    for (WaveDeviceLayer* layer : Running()) {
        const int count = playback ? layer->OutputDeviceCount() : layer->InputDeviceCount();
        if (device < count) {
            *own = device;
            return layer;
        }
        device -= count;
    }
    return nullptr;
}

int Count(bool playback) {
    int total = 0;
    for (WaveDeviceLayer* layer : Running())
        total += playback ? layer->OutputDeviceCount() : layer->InputDeviceCount();
    return total;
}

// The first group's default: the sound server's when it runs.
int FirstDefault(bool playback) {
    const std::vector<WaveDeviceLayer*> layers = Running();
    if (layers.empty()) return -1;
    return playback ? layers.front()->DefaultOutputDevice() : layers.front()->DefaultInputDevice();
}

}  // namespace

AllSystemsDevices& AllSystems() {
    static AllSystemsDevices devices;
    return devices;
}

int AllSystemsDevices::InputDeviceCount() { return Count(false); }

int AllSystemsDevices::OutputDeviceCount() { return Count(true); }

QStringList AllSystemsDevices::InputDeviceIds() {
    QStringList ids;
    for (WaveDeviceLayer* layer : Running()) ids << layer->InputDeviceIds();
    return ids;
}

QStringList AllSystemsDevices::OutputDeviceIds() {
    QStringList ids;
    for (WaveDeviceLayer* layer : Running()) ids << layer->OutputDeviceIds();
    return ids;
}

DeviceCaps AllSystemsDevices::InputDeviceCaps(int device) {
    int own = 0;
    WaveDeviceLayer* layer = Find(false, device, &own);
    return layer ? layer->InputDeviceCaps(own) : DeviceCaps{};
}

DeviceCaps AllSystemsDevices::OutputDeviceCaps(int device) {
    int own = 0;
    WaveDeviceLayer* layer = Find(true, device, &own);
    return layer ? layer->OutputDeviceCaps(own) : DeviceCaps{};
}

int AllSystemsDevices::DefaultInputDevice() { return FirstDefault(false); }

int AllSystemsDevices::DefaultOutputDevice() { return FirstDefault(true); }

DeviceFormat AllSystemsDevices::InputDeviceFormat(int device) {
    int own = 0;
    WaveDeviceLayer* layer = Find(false, device, &own);
    return layer ? layer->InputDeviceFormat(own) : DeviceFormat{};
}

DeviceFormat AllSystemsDevices::OutputDeviceFormat(int device) {
    int own = 0;
    WaveDeviceLayer* layer = Find(true, device, &own);
    return layer ? layer->OutputDeviceFormat(own) : DeviceFormat{};
}

int AllSystemsDevices::OpenInput(int device, const WaveFormat& format,
                                 std::unique_ptr<WaveStream>* stream) {
    int own = 0;
    WaveDeviceLayer* layer = Find(false, device, &own);
    lastOpened_ = layer;
    return layer ? layer->OpenInput(own, format, stream) : WaveErrorBadDevice;
}

int AllSystemsDevices::OpenOutput(int device, const WaveFormat& format,
                                  std::unique_ptr<WaveStream>* stream) {
    if (device == DefaultWaveDevice) {
        const std::vector<WaveDeviceLayer*> layers = Running();
        lastOpened_ = layers.empty() ? nullptr : layers.front();
        return layers.empty() ? WaveErrorNoDriver
                              : layers.front()->OpenOutput(DefaultWaveDevice, format, stream);
    }
    int own = 0;
    WaveDeviceLayer* layer = Find(true, device, &own);
    lastOpened_ = layer;
    return layer ? layer->OpenOutput(own, format, stream) : WaveErrorBadDevice;
}

int AllSystemsDevices::OpenInputBuffered(int device, const WaveFormat& format, int bufferMs,
                                         std::unique_ptr<WaveStream>* stream) {
    int own = 0;
    WaveDeviceLayer* layer = Find(false, device, &own);
    lastOpened_ = layer;
    return layer ? layer->OpenInputBuffered(own, format, bufferMs, stream) : WaveErrorBadDevice;
}

int AllSystemsDevices::OpenOutputBuffered(int device, const WaveFormat& format, int bufferMs,
                                          std::unique_ptr<WaveStream>* stream) {
    int own = 0;
    WaveDeviceLayer* layer = Find(true, device, &own);
    lastOpened_ = layer;
    return layer ? layer->OpenOutputBuffered(own, format, bufferMs, stream) : WaveErrorBadDevice;
}

QString AllSystemsDevices::OpenErrorText(int code) {
    return lastOpened_ ? lastOpened_->OpenErrorText(code) : WaveErrorText(code);
}

QString AllSystemsDevices::DeviceDetail(bool playback, int device) {
    int own = 0;
    WaveDeviceLayer* layer = Find(playback, device, &own);
    return layer ? layer->DeviceDetail(playback, own) : QString();
}

}  // namespace tonalyx::audio
