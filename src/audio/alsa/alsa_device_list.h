// The ALSA devices of this run: the PCMs of the configuration's hints, each
// opened once to read what it takes, then kept. A look at the list reads
// the hints again (that opens no PCM); only when their names change are the
// new PCMs probed, and with them those that came back and those whose last
// probe failed (a busy card), never one this program has open. A device
// keeps its number for the run (numbers go by first sight); one that left
// the hints stays listed, marked absent.
// UI thread (or a command's thread).
#pragma once

#include "alsa_pcm_catalog.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tonalyx::audio {

struct AlsaDevice {
    AlsaPcmHint hint;
    AlsaPcmCaps caps;
    bool present = false;  // among the hints, and it opened (or was busy)
};

class AlsaDeviceList {
  public:
    // The devices of one direction, by number, after a look at the hints.
    const std::vector<AlsaDevice>& Devices(bool playback);
    // `pcm` is open in the program for `playback` while `alive` has not
    // expired: the list does not open it again.
    void HeldOpen(const QString& pcm, bool playback, std::weak_ptr<bool> alive);

  private:
    struct HeldPcm {
        QString pcm;
        bool playback;
        std::weak_ptr<bool> alive;
    };
    // Reads the hints; probes what their change asks for.
    void Update();
    void UpdateDirection(const std::vector<AlsaPcmHint>& hints, bool playback);
    bool Held(const QString& pcm, bool playback);

    bool listed_ = false;
    QStringList hintKeys_;                // the hints' names and directions at the last change
    std::vector<AlsaDevice> devices_[2];  // [0] recording, [1] playback
    std::vector<HeldPcm> held_;
};

}  // namespace tonalyx::audio
