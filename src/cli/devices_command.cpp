// `tonalyx devices`: the playback and recording devices of the audio system
// chosen with --backend (or --virtual-audio), or of every system that runs,
// a section each; with --verbose, which systems run and why the others not,
// and under each device what it takes where its audio system tells.
#include "audio/audio_backend.h"
#include "audio/audio_systems.h"
#include "cli_support.h"
#include "command.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

using namespace tonalyx::audio;

namespace tonalyx::cli {

namespace {

const QString VerboseOption = QStringLiteral("verbose");

struct DeviceRow {
    QString system;  // the key: "pulse", "jack", ...
    QString kind;    // "playback" or "recording"
    int number = 0;
    QString name;
    bool takesBlockFormat = false;  // 44100 Hz, 16-bit, stereo
    uint32_t formats = 0;           // the format bits: 16-bit stereo at which rates
    bool isDefault = false;
    QString detail;  // what it takes, where the audio system tells
};

QList<DeviceRow> ListDevices(WaveDeviceLayer& layer, const QString& system) {
    QList<DeviceRow> rows;
    const int outputs = layer.OutputDeviceCount();
    const int defaultOutput = layer.DefaultOutputDevice();
    for (int d = 0; d < outputs; ++d) {
        const DeviceCaps caps = layer.OutputDeviceCaps(d);
        rows.append({system, QStringLiteral("playback"), d, caps.name,
                     (caps.formats & FormatStereo16At44100) != 0, caps.formats, d == defaultOutput,
                     layer.DeviceDetail(true, d)});
    }
    const int inputs = layer.InputDeviceCount();
    const int defaultInput = layer.DefaultInputDevice();
    for (int d = 0; d < inputs; ++d) {
        const DeviceCaps caps = layer.InputDeviceCaps(d);
        rows.append({system, QStringLiteral("recording"), d, caps.name,
                     (caps.formats & FormatStereo16At44100) != 0, caps.formats, d == defaultInput,
                     layer.DeviceDetail(false, d)});
    }
    return rows;
}

QByteArray DevicesJson(const QList<DeviceRow>& rows) {
    QJsonArray array;
    for (const DeviceRow& row : rows) {
        // The rates the live window and commands can open it at.
        QJsonArray rates;
        for (const uint32_t rate : SupportedRates)
            if (row.formats & StereoFormatBit(rate)) rates.append(static_cast<double>(rate));
        QJsonObject device{{QStringLiteral("system"), row.system},
                           {QStringLiteral("kind"), row.kind},
                           {QStringLiteral("number"), row.number},
                           {QStringLiteral("name"), row.name},
                           {QStringLiteral("stereo_16bit_44100"), row.takesBlockFormat},
                           {QStringLiteral("stereo_16bit_rates"), rates},
                           {QStringLiteral("default"), row.isDefault}};
        if (!row.detail.isEmpty()) device.insert(QStringLiteral("detail"), row.detail);
        array.append(device);
    }
    return JsonText(QJsonDocument(array));
}

// The rates the live window and commands can open a device at, in kHz
// ("44.1 48"), or "no".
QString LiveRatesText(uint32_t formats) {
    QStringList rates;
    for (const uint32_t rate : SupportedRates)
        if (formats & StereoFormatBit(rate)) rates << QString::number(rate / 1000.0);
    return rates.isEmpty() ? QStringLiteral("no") : rates.join(QLatin1Char(' '));
}

// With `details`, a line under each device that says what it takes.
QString DevicesTable(const QList<DeviceRow>& rows, bool details) {
    QString text;
    QTextStream out(&text);
    out << "kind       number  16-bit stereo, kHz  default  name\n";
    for (const DeviceRow& row : rows) {
        out << row.kind.leftJustified(10) << ' ' << QString::number(row.number).rightJustified(6)
            << "  " << LiveRatesText(row.formats).leftJustified(18) << "  "
            << QString(row.isDefault ? "yes" : "no").leftJustified(7) << "  " << row.name << '\n';
        if (details && !row.detail.isEmpty())
            out << QString(47, QLatin1Char(' ')) << row.detail << '\n';
    }
    if (rows.isEmpty()) out << "(no devices)\n";
    out.flush();
    return text;
}

// Whether the user chose the system (--backend or --virtual-audio).
bool SystemChosen(const CliContext& context) {
    return context.virtualAudio || context.parser->isSet(QStringLiteral("backend"));
}

// "; " and what the system says of itself, or nothing.
QString SystemNote(const AudioSystem& system) {
    const QString note = system.note ? system.note() : QString();
    return note.isEmpty() ? QString() : QStringLiteral("; ") + note;
}

}  // namespace

void AddDevicesOptions(QCommandLineParser& parser) {
    parser.addOption({VerboseOption, QStringLiteral("Say which audio systems run, and why the "
                                                    "others are not listed.")});
}

int RunDevicesCommand(const CliContext& context) {
    Engine& engine = *context.engine;
    NoExtraArguments(context, 0);
    ResultOutput output(context);
    QList<DeviceRow> rows;
    QString text;
    QStringList status;
    const bool verbose = context.parser->isSet(VerboseOption);
    if (SystemChosen(context)) {
        const AudioSystem& system = CurrentAudioSystem(engine);
        rows = ListDevices(WaveDevices(engine), QLatin1String(system.key));
        text = DevicesTable(rows, verbose);
        status << QStringLiteral("%1: in use").arg(QLatin1String(system.key)) + SystemNote(system);
    } else {
        // Every system that runs, a section each; the virtual devices are the
        // program's own and listed only when chosen.
        for (const AudioSystem& system : AudioSystems()) {
            const QString key = QLatin1String(system.key);
            if (key == QLatin1String("virtual")) {
                status << QStringLiteral("virtual: always there (--virtual-audio)");
                continue;
            }
            if (const QString why = system.absentReason(); !why.isEmpty()) {
                status << QStringLiteral("%1: not listed: %2").arg(key, why);
                continue;
            }
            status << QStringLiteral("%1: running").arg(key) + SystemNote(system);
            const QList<DeviceRow> own = ListDevices(system.layer(), key);
            rows += own;
            if (!text.isEmpty()) text += QLatin1Char('\n');
            text += QStringLiteral("%1 (--backend %2):\n").arg(QLatin1String(system.label), key) +
                    DevicesTable(own, verbose);
        }
        if (text.isEmpty()) text = QStringLiteral("(no audio system is running)\n");
    }
    if (verbose) {
        if (context.json) {
            for (const QString& line : status) Note(context, line);
        } else {
            text += QStringLiteral("\nAudio systems:\n");
            for (const QString& line : status)
                text += QStringLiteral("  ") + line + QLatin1Char('\n');
        }
    }
    return output.Write(context.json ? DevicesJson(rows) : text.toLocal8Bit()) ? ExitSuccess
                                                                               : ExitRunFailed;
}

}  // namespace tonalyx::cli
