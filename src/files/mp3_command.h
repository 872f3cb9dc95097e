// The MP3 conversion's settings and the encoder's command: bit rate and mode
// from the window's texts, the command-line text, the argument list and where
// the encoder is found. UI thread.
#pragma once

#include "core/engine.h"
#include "files/path_helpers.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tonalyx::files {

// Bit rates the encoder is offered and accepts, kbit/s.
inline constexpr uint16_t Mp3BitRates[] = {32,  40,  48,  56,  64,  80,  96,
                                           112, 128, 160, 192, 224, 256, 320};
inline constexpr uint16_t DefaultMp3BitRate = 128;  // kbit/s

// The bit-rate text read as a decimal integer kept in 16 bits; a rate that is
// not offered becomes 128. Nothing when the text is not a valid integer.
std::optional<uint16_t> Mp3BitRateFromText(const QString& text);
// "The text is not an integer" message of the run time for `text`.
QString NotAnIntegerMessage(const QString& text);

// The mode letter for a mode name, compared exactly: "stereo" s, "joint
// stereo" j, "dual channels" d, "mono" m; any other text gives "s".
QChar Mp3ModeFromText(const QString& text);
// The mode name shown for a letter ("stereo" for anything unknown).
QString Mp3ModeName(QChar mode);
// The four mode names in the order offered.
QStringList Mp3ModeNames();

// "lame -b <rate> -m <mode> <recording> <mp3>" from Mp3BitRate, Mp3Mode, the
// file name of RecFile and Mp3FileName. It is shown, never given to a shell.
QString BuildMp3CommandLine(const Engine& engine);
// The same as an argument list for the encoder process: "-b", rate, "-m",
// mode letter, recording's file name, Mp3FileName.
QStringList Mp3EncoderArguments(const Engine& engine);

// The encoder: "lame" in `ownFolder` when it is an executable file there,
// else "lame" found on PATH; empty when neither exists.
QString FindMp3Encoder(const QString& ownFolder);
// FindMp3Encoder with the folder of the program's own executable.
QString Mp3EncoderPath();

}  // namespace tonalyx::files
