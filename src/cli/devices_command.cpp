// `tonalyx devices`: the playback and recording devices of the layer in use.
#include "audio/audio_backend.h"
#include "cli_support.h"
#include "command.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

namespace {

struct DeviceRow {
    QString kind;  // "playback" or "recording"
    int number = 0;
    QString name;
    bool takesBlockFormat = false;  // 44100 Hz, 16-bit, stereo
    bool isDefault = false;
};

QList<DeviceRow> ListDevices() {
    WaveDeviceLayer& layer = WaveDevices();
    QList<DeviceRow> rows;
    const int outputs = layer.OutputDeviceCount();
    const int defaultOutput = layer.DefaultOutputDevice();
    for (int d = 0; d < outputs; ++d) {
        const DeviceCaps caps = layer.OutputDeviceCaps(d);
        rows.append({QStringLiteral("playback"), d, caps.name,
                     (caps.formats & FormatStereo16At44100) != 0, d == defaultOutput});
    }
    const int inputs = layer.InputDeviceCount();
    const int defaultInput = layer.DefaultInputDevice();
    for (int d = 0; d < inputs; ++d) {
        const DeviceCaps caps = layer.InputDeviceCaps(d);
        rows.append({QStringLiteral("recording"), d, caps.name,
                     (caps.formats & FormatStereo16At44100) != 0, d == defaultInput});
    }
    return rows;
}

QByteArray DevicesJson(const QList<DeviceRow>& rows) {
    QJsonArray array;
    for (const DeviceRow& row : rows)
        array.append(QJsonObject{{QStringLiteral("kind"), row.kind},
                                 {QStringLiteral("number"), row.number},
                                 {QStringLiteral("name"), row.name},
                                 {QStringLiteral("stereo_16bit_44100"), row.takesBlockFormat},
                                 {QStringLiteral("default"), row.isDefault}});
    return JsonText(QJsonDocument(array));
}

QByteArray DevicesTable(const QList<DeviceRow>& rows) {
    QString text;
    QTextStream out(&text);
    out << "kind       number  44100/16/stereo  default  name\n";
    for (const DeviceRow& row : rows) {
        out << row.kind.leftJustified(10) << ' ' << QString::number(row.number).rightJustified(6)
            << "  " << QString(row.takesBlockFormat ? "yes" : "no").leftJustified(15) << "  "
            << QString(row.isDefault ? "yes" : "no").leftJustified(7) << "  " << row.name << '\n';
    }
    if (rows.isEmpty()) out << "(no devices)\n";
    out.flush();
    return text.toLocal8Bit();
}

}  // namespace

void AddDevicesOptions(QCommandLineParser&) {}

int RunDevicesCommand(const CliContext& context) {
    NoExtraArguments(context, 0);
    ResultOutput output(context);
    const QList<DeviceRow> rows = ListDevices();
    return output.Write(context.json ? DevicesJson(rows) : DevicesTable(rows)) ? ExitSuccess
                                                                               : ExitRunFailed;
}
