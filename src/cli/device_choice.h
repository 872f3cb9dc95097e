// Choosing a device on the command line: by its number, or by its name,
// matched without regard to case, where a unique beginning of a name is
// enough.
#pragma once

#include "core/engine.h"

#include <QString>
#include <QStringList>

namespace tonalyx::cli {

enum class DeviceKind { Playback, Capture };

// The device that `text` names among `names` (device d is names[d]), or -1
// with the reason in *error: a number not in the list, a name no device has
// or begins with, or a beginning that several names share. A name that
// equals one device's name exactly (ignoring case) wins over longer names
// that begin with it. A name's audio system prefix ("JACK: ") may be left
// out.
int MatchDevice(const QStringList& names, const QString& text, DeviceKind kind, QString* error);

// The names of the devices of `kind` that the engine's device layer offers now.
QStringList DeviceNames(const Engine& engine, DeviceKind kind);

// MatchDevice on the layer's devices; a usage error (CliError) when no
// single device matches.
int ResolveDevice(const Engine& engine, DeviceKind kind, const QString& text);

}  // namespace tonalyx::cli
