// The ALSA devices of this run (see alsa_device_list.h).
#include "alsa_device_list.h"

#include <algorithm>

namespace tonalyx::audio {

namespace {

bool Listable(const AlsaPcmCaps& caps) { return caps.openError == 0 || caps.openError == -EBUSY; }

bool InDirection(const AlsaPcmHint& hint, bool playback) {
    return playback ? hint.playback : hint.capture;
}

QStringList HintKeys(const std::vector<AlsaPcmHint>& hints) {
    QStringList keys;
    for (const AlsaPcmHint& hint : hints)
        keys << hint.name + (hint.playback ? QStringLiteral(" >") : QString()) +
                    (hint.capture ? QStringLiteral(" <") : QString());
    return keys;
}

}  // namespace

const std::vector<AlsaDevice>& AlsaDeviceList::Devices(bool playback) {
    Update();
    return devices_[playback ? 1 : 0];
}

void AlsaDeviceList::HeldOpen(const QString& pcm, bool playback, std::weak_ptr<bool> alive) {
    std::erase_if(held_, [](const HeldPcm& h) { return h.alive.expired(); });
    held_.push_back({pcm, playback, std::move(alive)});
}

bool AlsaDeviceList::Held(const QString& pcm, bool playback) {
    return std::any_of(held_.begin(), held_.end(), [&](const HeldPcm& h) {
        return h.pcm == pcm && h.playback == playback && !h.alive.expired();
    });
}

void AlsaDeviceList::Update() {
    const std::vector<AlsaPcmHint> hints = ListAlsaPcms();
    QStringList keys = HintKeys(hints);
    if (listed_ && keys == hintKeys_) return;
    listed_ = true;
    hintKeys_ = std::move(keys);
    UpdateDirection(hints, true);
    UpdateDirection(hints, false);
}

void AlsaDeviceList::UpdateDirection(const std::vector<AlsaPcmHint>& hints, bool playback) {
    std::vector<AlsaDevice>& devices = devices_[playback ? 1 : 0];
    const snd_pcm_stream_t direction = playback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
    std::vector<bool> wasPresent;
    for (AlsaDevice& d : devices) {
        wasPresent.push_back(d.present);
        d.present = false;
    }
    for (const AlsaPcmHint& hint : hints) {
        if (!InDirection(hint, playback)) continue;
        auto known = std::find_if(devices.begin(), devices.end(),
                                  [&](const AlsaDevice& d) { return d.hint.name == hint.name; });
        if (known == devices.end()) {
            AlsaDevice device{hint, ProbeAlsaPcm(hint.name, direction), false};
            device.present = Listable(device.caps);
            if (device.present) devices.push_back(device);
            continue;
        }
        // What a PCM takes was read when it opened; one that came back (a
        // card plugged in again) or did not open (a busy card) is asked
        // again, unless the program holds it: then it is busy with us.
        const auto index = static_cast<size_t>(known - devices.begin());
        const bool cameBack = index < wasPresent.size() && !wasPresent[index];
        if ((cameBack || known->caps.openError != 0) && !Held(hint.name, playback))
            known->caps = ProbeAlsaPcm(hint.name, direction);
        known->hint = hint;
        known->present = Listable(known->caps);
    }
}

}  // namespace tonalyx::audio
