// The engine without a window, for the measurement commands: the start
// values that the main window's creation sets, the block pump with the
// device and analysis steps, the device lists, and playback and input 2
// opened on the chosen devices. Nothing of the stored settings is read or
// written. Destroying it closes the devices and stops the pump.
#pragma once

#include <QString>

class HeadlessEngine {
  public:
    HeadlessEngine();
    ~HeadlessEngine();
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;

    // Open the playback device and the recording device of input 2. A device
    // that does not take 44100 Hz 16-bit stereo is a usage error; one that
    // fails to open ends the run (CliError with the device layer's reason).
    void OpenPlayback(int device);
    void OpenRecording(int device);

    // Empty while the opened devices are still listed under their numbers
    // and names; otherwise which one went away.
    QString LostDevice() const;

  private:
    int playback_ = -1;
    int recording_ = -1;
    QString playbackName_;
    QString recordingName_;
};

// Runs the event loop (timers included) for `ms` milliseconds.
void RunFor(int ms);
