// Device numbers and names on the command line.
#include "device_choice.h"

#include "audio/audio_backend.h"
#include "audio/audio_systems.h"
#include "command.h"

#include <QLocale>

using namespace tonalyx::audio;

namespace tonalyx::cli {

namespace {

QString KindText(DeviceKind kind) {
    return kind == DeviceKind::Playback ? QStringLiteral("playback") : QStringLiteral("recording");
}

QString QuotedList(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names) quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

// The name without its audio system's prefix ("JACK: dut" -> "dut"), or
// the name as it is when it has none.
QString WithoutSystem(const QString& name) {
    for (const AudioSystem& system : AudioSystems()) {
        const QString prefix = QLatin1String(system.label) + QStringLiteral(": ");
        if (name.startsWith(prefix)) return name.mid(prefix.size());
    }
    return name;
}

}  // namespace

int MatchDevice(const QStringList& names, const QString& text, DeviceKind kind, QString* error) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty()) {
        *error = QStringLiteral("no %1 device given").arg(KindText(kind));
        return -1;
    }
    bool isNumber = false;
    const int number = QLocale::c().toInt(wanted, &isNumber);
    if (isNumber) {
        if (number >= 0 && number < names.size()) return number;
        *error = names.isEmpty() ? QStringLiteral("no %1 device %2: there are no %1 devices")
                                       .arg(KindText(kind), wanted)
                                 : QStringLiteral("no %1 device %2: the numbers go from 0 to %3")
                                       .arg(KindText(kind), wanted)
                                       .arg(names.size() - 1);
        return -1;
    }
    QList<int> exact;
    QList<int> prefixed;
    for (int d = 0; d < names.size(); ++d) {
        const QString bare = WithoutSystem(names[d]);
        if (names[d].compare(wanted, Qt::CaseInsensitive) == 0 ||
            bare.compare(wanted, Qt::CaseInsensitive) == 0)
            exact << d;
        if (names[d].startsWith(wanted, Qt::CaseInsensitive) ||
            bare.startsWith(wanted, Qt::CaseInsensitive))
            prefixed << d;
    }
    const QList<int>& matches = exact.isEmpty() ? prefixed : exact;
    if (matches.size() == 1) return matches.front();
    if (matches.isEmpty()) {
        *error = QStringLiteral("no %1 device is called '%2'").arg(KindText(kind), wanted);
        return -1;
    }
    QStringList candidates;
    for (int d : matches) candidates << names[d];
    *error = QStringLiteral("%1 device '%2' is ambiguous: %3")
                 .arg(KindText(kind), wanted, QuotedList(candidates));
    return -1;
}

QStringList DeviceNames(const Engine& engine, DeviceKind kind) {
    WaveDeviceLayer& layer = WaveDevices(engine);
    QStringList names;
    const int count =
        kind == DeviceKind::Playback ? layer.OutputDeviceCount() : layer.InputDeviceCount();
    for (int d = 0; d < count; ++d)
        names << (kind == DeviceKind::Playback ? layer.OutputDeviceCaps(d)
                                               : layer.InputDeviceCaps(d))
                     .name;
    return names;
}

int ResolveDevice(const Engine& engine, DeviceKind kind, const QString& text) {
    QString error;
    const int device = MatchDevice(DeviceNames(engine, kind), text, kind, &error);
    if (device < 0) throw CliError{ExitUsage, error};
    return device;
}

}  // namespace tonalyx::cli
