// Readable texts for the device layer's result codes (UI thread).
#include "wave_device.h"

namespace tonalyx::audio {

QString WaveErrorText(int code) {
    switch (code) {
        case WaveOk:
            return QStringLiteral("The operation completed successfully.");
        case WaveErrorGeneric:
            return QStringLiteral("The audio device could not be started.");
        case WaveErrorBadDevice:
            return QStringLiteral(
                "There is no audio device with this number; it may have been removed.");
        case WaveErrorBusy:
            return QStringLiteral("The audio device is already in use.");
        case WaveErrorNoDriver:
            return QStringLiteral("No audio system is available.");
        case WaveErrorBadFormat:
            return QStringLiteral("The audio device does not take this format.");
        case WaveErrorQueueFull:
            return QStringLiteral("Too many buffers are queued to the audio device.");
        default:
            return QStringLiteral("Unknown audio device error %1.").arg(code);
    }
}

}  // namespace tonalyx::audio
