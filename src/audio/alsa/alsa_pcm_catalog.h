// The PCMs of the ALSA configuration (its device name hints: hw:, plughw:,
// default, pulse, pipewire and the user's own) and what each takes, read
// from its hardware parameters on a handle opened without blocking, never
// assumed. UI thread (or a command's thread).
#pragma once

#include <alsa/asoundlib.h>

#include <QString>
#include <QStringList>

#include <vector>

namespace tonalyx::audio {

// One PCM of the configuration.
struct AlsaPcmHint {
    QString name;         // what snd_pcm_open takes: "hw:CARD=PCH,DEV=0", "pulse"
    QString description;  // its description, on one line; may be empty
    bool playback = true;
    bool capture = true;
};

// What a PCM takes in one direction.
struct AlsaPcmCaps {
    int openError = 0;  // 0: it opened; else the negative errno of the open
    unsigned rateMin = 0, rateMax = 0;
    std::vector<unsigned> rates;  // the common rates (8000 .. 192000 Hz) it takes
    unsigned channelsMin = 0, channelsMax = 0;
    QStringList formats;  // the program's sample formats it takes, by ALSA's names
    // The rates the engine runs at that it takes with S16_LE and 2 channels
    // together, as format bits (FormatStereo16At44100, ...).
    uint32_t stereo16Formats = 0;
};

// The PCMs of the configuration in its order, "default" first when the
// configuration has one that is not among its hints; those of JACK's plugin
// left out (JACK is a system of its own).
std::vector<AlsaPcmHint> ListAlsaPcms();

// Opens `name` for `direction` without blocking, reads what it takes and
// closes it again.
AlsaPcmCaps ProbeAlsaPcm(const QString& name, snd_pcm_stream_t direction);

// "44100-48000 Hz (44100 48000), 1-2 channels, S16_LE S32_LE"; when the PCM
// did not open, why.
QString AlsaCapsText(const AlsaPcmCaps& caps);

// Keeps libasound's own messages off stderr (the program says what went
// wrong in its own words). Any thread, before the first call into libasound.
void SilenceAlsaLibMessages();

}  // namespace tonalyx::audio
