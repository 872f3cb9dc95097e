// report.json, schema version 2 (docs/report-schema.json), with the fields
// version 1 readers know kept beside the new ones.
#include "report/report_writers.h"

#include <QJsonArray>

namespace {

QJsonValue OrNull(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonObject FigureJson(const FigureRow& row) {
    return QJsonObject{{"key", row.key},
                       {"label", row.label},
                       {"figure", row.label},  // the version 1 name of the label
                       {"channel", row.channel},
                       {"value", OrNull(row.value)},
                       {"unit", row.unit},
                       {"bound", row.bound == FigureBound::None ? QJsonValue()
                                                                : QJsonValue(BoundName(row.bound))},
                       {"uncertainty_db", OrNull(row.uncertaintyDb)}};
}

QJsonObject DeviceJson(const RunDevice& device) {
    return QJsonObject{{"name", device.name}, {"audio_system", device.audioSystem}};
}

QJsonObject RunJson(const ReportResults& r) {
    return QJsonObject{{"date", r.run.date.toOffsetFromUtc(r.run.date.offsetFromUtc())
                                    .toString(Qt::ISODate)},
                       {"host", r.run.host},
                       {"playback", DeviceJson(r.run.playback)},
                       {"recording", DeviceJson(r.run.recording)},
                       {"rate_hz", r.settings.rate},
                       {"format", SampleFormatName(r.format)},
                       {"level_dbfs", r.settings.levelDbfs},
                       {"dither", r.run.dither},
                       {"weighting", WeightingOptionName(r.run.weighting)}};
}

QJsonObject Flag(const HealthFlag& f) {
    return QJsonObject{{"raised", f.raised}, {"text", f.text}};
}

QJsonObject PerChannel(const bool (&flags)[2]) {
    return QJsonObject{{"left", flags[0]}, {"right", flags[1]}};
}

QJsonObject HealthJson(const ReportResults& r) {
    QJsonArray dropouts;
    for (const PathEvent& e : r.events)
        dropouts.append(QJsonObject{
            {"frame", static_cast<double>(e.frame)},
            {"seconds", e.seconds},
            {"channel", e.channel < 0 ? QStringLiteral("both")
                        : e.channel == 0 ? QStringLiteral("left")
                                         : QStringLiteral("right")},
            {"kind", EventKindName(e.kind)},
            {"frames", static_cast<double>(e.frames)}});
    QJsonObject resampling{{"raised", r.resampling.raised},
                           {"text", r.resampling.text},
                           {"evidence", QJsonArray::fromStringList(r.resampling.evidence)},
                           {"band_edge_hz", OrNull(r.resampling.bandEdgeHz)}};
    const BitExactness& b = r.bitExact;
    const ChannelHealth& c = r.channels;
    QJsonObject health{
        {"clipping", Flag(r.clipping)},
        {"dropout", Flag(r.dropout)},
        {"dropouts", dropouts},
        {"sample_rate_conversion", Flag({r.resampling.raised, r.resampling.text})},
        {"resampling", resampling},
        {"bit_exact", QJsonObject{{"checked", b.checked},
                                  {"equal", b.equal},
                                  {"compared_samples", static_cast<double>(b.comparedSamples)},
                                  {"differing_samples", static_cast<double>(b.differingSamples)},
                                  {"max_difference_lsb", b.maxDifferenceLsb},
                                  {"text", b.text}}},
        {"channels", QJsonObject{{"swapped", c.swapped},
                                 {"polarity_inverted", PerChannel(c.polarityInverted)},
                                 {"dead", PerChannel(c.dead)},
                                 {"low_level", PerChannel(c.lowLevel)},
                                 {"dc_offset", PerChannel(c.dcOffset)},
                                 {"texts", QJsonArray::fromStringList(c.texts)}}}};
    // What the audio system said before the run it would convert.
    health.insert("server_conversion", r.serverConversion);
    // What the audio system reported: its xruns, its ports' latency.
    health.insert("xruns", static_cast<double>(r.xruns));
    health.insert("port_latency", r.pathLatency);
    return health;
}

}  // namespace

QJsonObject ReportJson(const ReportResults& r) {
    QJsonArray figures;
    const std::vector<FigureRow> rows = ReportFigureRows(r);
    for (const FigureRow& row : rows) figures.append(FigureJson(row));
    QJsonArray methods;
    for (const AnalysisNote& n : r.notes)
        methods.append(QJsonObject{{"figures", n.figures},
                                   {"method", n.method},
                                   {"standard", n.standard},
                                   {"fft_length", static_cast<double>(n.length)},
                                   {"seconds", n.seconds}});
    QJsonArray response;
    for (int c = 0; c < 2; ++c)
        for (const CurvePoint& p : r.channel[c].response)
            response.append(QJsonObject{{"channel", c == 0 ? QStringLiteral("left")
                                                           : QStringLiteral("right")},
                                        {"hz", p.hz},
                                        {"db", p.db}});
    QJsonObject root{
        {"schema_version", ReportSchemaVersion},
        {"program", QJsonObject{{"name", QStringLiteral("tonalyx")},
                                {"version", ReportProgramVersion()}}},
        {"run", RunJson(r)},
        {"ok", r.ok},
        {"verdict", VerdictName(r.verdict)},
        {"verdict_reasons", QJsonArray::fromStringList(r.verdictReasons)},
        {"settings", QJsonObject{{"rate_hz", r.settings.rate},
                                 {"level_dbfs", r.settings.levelDbfs},
                                 {"format", SampleFormatName(r.format)},
                                 {"source", r.source}}},
        {"figures", figures},
        {"health", HealthJson(r)},
        {"methods", methods},
        {"response", response}};
    if (r.clockTied) {
        QJsonObject settings = root.value("settings").toObject();
        settings.insert("stream_start_gap_ms", r.startGapMs);
        root.insert("settings", settings);
    }
    AddChecksJson(r, rows, &figures, &root);
    root.insert("figures", figures);
    if (!r.ok) root.insert("failure", r.failure);
    return root;
}
