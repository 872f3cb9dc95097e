// glitch.json, glitch.csv and the summary.
#include "measurements/glitch_results.h"

#include "core/number_format.h"
#include "core/number_format.h"
#include "files/output_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <map>

using namespace tonalyx::files;

namespace tonalyx::measurements {

namespace {

QString IsoTime(const QDateTime& t) {
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// A text field, in quotes when it holds the separator, a quote or a line break.
QString Field(const QString& text, QChar separator) {
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString SnippetName(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

// The residual as a number, or null when nothing was followed long enough.
QJsonValue Dbfs(double v) {
    return v <= -399.0 ? QJsonValue() : QJsonValue(std::round(v * 100.0) / 100.0);
}

}  // namespace

QString GlitchChannelName(int channel) {
    return channel < 0    ? QStringLiteral("both")
           : channel == 0 ? QStringLiteral("left")
                          : QStringLiteral("right");
}

QJsonObject GlitchJson(const GlitchRunResults& r) {
    QJsonArray events;
    std::map<QString, int> byKind;
    for (const GlitchRecord& e : r.events) {
        ++byKind[e.kind];
        events.append(QJsonObject{
            {"number", static_cast<double>(e.number)},
            {"kind", e.kind},
            {"seconds", std::round(e.seconds * 1e6) / 1e6},
            {"wall_clock", IsoTime(e.wallClock)},
            {"frame", static_cast<double>(e.frame)},
            {"channel", GlitchChannelName(e.channel)},
            {"size", std::round(e.size * 1000.0) / 1000.0},
            {"unit", e.unit},
            {"worst_residual_dbfs", Dbfs(e.worstResidualDbfs)},
            {"audio_system_xrun", e.audioSystemXrun},
            {"snippet", e.snippet.isEmpty() ? QJsonValue() : QJsonValue(SnippetName(e.snippet))}});
    }
    QJsonObject kinds;
    for (const auto& [kind, count] : byKind) kinds.insert(kind, count);
    const GlitchRunSettings& s = r.settings;
    return QJsonObject{
        {"schema_version", GlitchSchemaVersion},
        {"program", QJsonObject{{"name", QStringLiteral("tonalyx")},
                                {"version", QCoreApplication::applicationVersion()}}},
        {"run",
         QJsonObject{
             {"date", IsoTime(r.started)},
             {"host", r.host},
             {"playback", QJsonObject{{"name", r.playbackName}, {"audio_system", r.audioSystem}}},
             {"recording", QJsonObject{{"name", r.recordingName}, {"audio_system", r.audioSystem}}},
             {"rate_hz", r.rate},
             {"format", QStringLiteral("s16")}}},
        {"settings",
         QJsonObject{{"frequency_hz", s.toneHz},
                     {"level_dbfs", s.levelDbfs},
                     {"seconds", s.seconds > 0.0 ? QJsonValue(s.seconds) : QJsonValue()},
                     {"snippets_kept", s.snippetKeep}}},
        {"ok", r.ok},
        {"failure", r.failure.isEmpty() ? QJsonValue() : QJsonValue(r.failure)},
        {"events", events},
        {"audio_system",
         QJsonObject{
             {"playback_underruns", static_cast<double>(r.counts.playbackUnderruns)},
             {"playback_overflows", static_cast<double>(r.counts.playbackOverflows)},
             {"recording_lost_frames", static_cast<double>(r.counts.recordingLostFrames)},
             {"xruns", static_cast<double>(r.counts.xruns)},
             {"note", r.audioSystemNote.isEmpty() ? QJsonValue() : QJsonValue(r.audioSystemNote)}}},
        {"summary", QJsonObject{{"seconds", std::round(r.seconds * 1000.0) / 1000.0},
                                {"frames", static_cast<double>(r.frames)},
                                {"events", static_cast<double>(r.events.size()) +
                                               static_cast<double>(r.eventsNotListed)},
                                {"events_not_listed", static_cast<double>(r.eventsNotListed)},
                                {"by_kind", kinds},
                                {"device_losses", r.deviceLosses},
                                {"worst_clean_residual_dbfs", Dbfs(r.worstCleanResidualDbfs)},
                                {"snippets_dropped", static_cast<double>(r.snippetsDropped)},
                                {"snippets_missed", static_cast<double>(r.snippetsMissed)},
                                {"stopped", r.stopped}}}};
}

QString GlitchCsv(const GlitchRunResults& r) {
    const QChar sep = r.settings.numbers.list;
    const QChar decimal = r.settings.numbers.decimal;
    QString text = QStringList{QStringLiteral("number"),
                               QStringLiteral("kind"),
                               QStringLiteral("seconds"),
                               QStringLiteral("wall_clock"),
                               QStringLiteral("frame"),
                               QStringLiteral("channel"),
                               QStringLiteral("size"),
                               QStringLiteral("unit"),
                               QStringLiteral("worst_residual_dbfs"),
                               QStringLiteral("audio_system_xrun"),
                               QStringLiteral("snippet")}
                       .join(sep) +
                   QStringLiteral("\r\n");
    for (const GlitchRecord& e : r.events)
        text +=
            QStringList{QString::number(e.number),
                        Field(e.kind, sep),
                        FixedText(e.seconds, 6, decimal),
                        IsoTime(e.wallClock),
                        QString::number(e.frame),
                        GlitchChannelName(e.channel),
                        FixedText(e.size, e.unit == QStringLiteral("frames") ? 0 : 2, decimal),
                        e.unit,
                        e.worstResidualDbfs > -399.0 ? FixedText(e.worstResidualDbfs, 2, decimal)
                                                     : QString(),
                        e.audioSystemXrun ? QStringLiteral("yes") : QStringLiteral("no"),
                        Field(SnippetName(e.snippet), sep)}
                .join(sep) +
            QStringLiteral("\r\n");
    return text;
}

QString GlitchSummary(const GlitchRunResults& r) {
    if (!r.ok) return QStringLiteral("glitch hunt failed: %1\n").arg(r.failure);
    std::map<QString, int> byKind;
    int caused = 0;
    for (const GlitchRecord& e : r.events) {
        ++byKind[e.kind];
        if (e.audioSystemXrun) ++caused;
    }
    const QChar decimal = r.settings.numbers.decimal;
    const int64_t total = static_cast<int64_t>(r.events.size()) + r.eventsNotListed;
    QString text = QStringLiteral("glitch hunt: %1 s of %2 Hz from '%3' to '%4'%5\n")
                       .arg(FixedText(r.seconds, 1, decimal),
                            FixedText(r.settings.toneHz, 0, decimal), r.playbackName,
                            r.recordingName, r.stopped ? QStringLiteral(", stopped") : QString());
    if (total == 0) {
        text += QStringLiteral("no events\n");
    } else {
        QStringList parts;
        for (const auto& [kind, count] : byKind)
            parts << QStringLiteral("%1 %2").arg(count).arg(kind);
        text += QStringLiteral("%1 event(s): %2").arg(total).arg(parts.join(QStringLiteral(", ")));
        if (caused)
            text += QStringLiteral("; %1 with an xrun counted by the audio system").arg(caused);
        text += QLatin1Char('\n');
    }
    text += QStringLiteral(
                "audio system: %1 playback underrun(s), %2 overflow(s), %3 recording "
                "frame(s) lost, %4 server xrun(s)\n")
                .arg(r.counts.playbackUnderruns)
                .arg(r.counts.playbackOverflows)
                .arg(r.counts.recordingLostFrames)
                .arg(r.counts.xruns);
    if (!r.audioSystemNote.isEmpty())
        text += QStringLiteral("audio system note: %1\n").arg(r.audioSystemNote);
    if (r.worstCleanResidualDbfs > -399.0)
        text += QStringLiteral("worst residual between events: %1 dBFS\n")
                    .arg(FixedText(r.worstCleanResidualDbfs, 1, decimal));
    if (r.snippetsDropped)
        text += QStringLiteral("%1 older snippet file(s) deleted to keep %2\n")
                    .arg(r.snippetsDropped)
                    .arg(r.settings.snippetKeep);
    if (!r.snippetFailure.isEmpty())
        text += QStringLiteral("a snippet could not be written: %1\n").arg(r.snippetFailure);
    return text;
}

bool WriteGlitchFolder(const QString& folder, const GlitchRunResults& r, QString* error) {
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    const QDir dir(folder);
    return WriteOutputFile(dir.filePath(QStringLiteral("glitch.json")),
                           QJsonDocument(GlitchJson(r)).toJson(), error) &&
           WriteOutputFile(dir.filePath(QStringLiteral("glitch.csv")), GlitchCsv(r).toUtf8(),
                           error);
}

}  // namespace tonalyx::measurements
