// report.json, schema version 2 (docs/report-schema.json), with the fields
// version 1 readers know kept beside the new ones.
#include "report/report_writers.h"

#include <QJsonArray>

namespace tonalyx::report {

namespace {

// A default QJsonValue is null, so a missing number keeps its key in the object and readers need
// not tell an absent key from an absent value.
QJsonValue OrNull(const std::optional<double>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

// One entry per figure row, in raw numbers without rounding or locale, unlike the CSV. A row with
// neither bound nor uncertainty has null for both.
QJsonObject FigureJson(const FigureRow& row) {
    return QJsonObject{
        {"key", row.key},
        {"label", row.label},
        {"figure", row.label},  // the version 1 name of the label
        {"channel", row.channel},
        {"value", OrNull(row.value)},
        {"unit", row.unit},
        {"bound", row.bound == FigureBound::None ? QJsonValue() : QJsonValue(BoundName(row.bound))},
        {"uncertainty_db", OrNull(row.uncertaintyDb)}};
}

QJsonObject DeviceJson(const RunDevice& device) {
    return QJsonObject{{"name", device.name}, {"audio_system", device.audioSystem}};
}

// The settings the run was made with. ReportJson repeats the rate, level and format under
// "settings", so a change to one of those fields has to be made in both places.
QJsonObject RunJson(const ReportResults& r) {
    return QJsonObject{
        {"date", r.run.date.toOffsetFromUtc(r.run.date.offsetFromUtc()).toString(Qt::ISODate)},
        {"host", r.run.host},
        {"playback", DeviceJson(r.run.playback)},
        {"recording", DeviceJson(r.run.recording)},
        {"rate_hz", r.settings.rate},
        {"format", SampleFormatName(r.format)},
        {"level_dbfs", r.settings.levelDbfs},
        {"dither", r.run.dither},
        {"weighting", WeightingOptionName(r.run.weighting)}};
}

// The common shape of a health finding; HealthJson also uses it for the resampling result, which
// has more fields than a HealthFlag.
QJsonObject Flag(const HealthFlag& f) {
    return QJsonObject{{"raised", f.raised}, {"text", f.text}};
}

// Keys are the channel names, so these must differ: inserting a name a second time replaces the
// first flag. The object has as many entries as there are flags, none for an empty vector.
QJsonObject PerChannel(const ReportResults& r, const std::vector<bool>& flags) {
    QJsonObject object;
    for (size_t c = 0; c < flags.size(); ++c)
        object.insert(r.ChannelName(static_cast<int>(c)), static_cast<bool>(flags[c]));
    return object;
}

// The matrix of chosen channels: per frequency, per driven channel, per
// listening one, the figure (null on the diagonal, for no number or
// silence) and its bound.
QJsonObject CrosstalkMatrixJson(const ReportResults& r) {
    // Each array is read as [frequency][playing][listening]; db and bound have the same shape, so
    // one set of indexes finds a number and its bound.
    const CrosstalkMatrix& m = r.crosstalk;
    QJsonArray frequencies, values, bounds;
    for (int k = 0; k < 3; ++k) {
        frequencies.append(CrosstalkFrequenciesHz[k]);
        QJsonArray valueRows, boundRows;
        for (int from = 0; from < m.channels; ++from) {
            QJsonArray valueRow, boundRow;
            for (int to = 0; to < m.channels; ++to) {
                const std::optional<Measured>& cell = m.At(k, from, to);
                // Silence has no level to write, so db is null there as for an empty cell; the
                // bound array tells them apart, since it names the silent bound and stays null for
                // the empty cell. An upper bound keeps its number.
                const bool number = cell && cell->bound != FigureBound::Silent;
                valueRow.append(number ? QJsonValue(cell->db) : QJsonValue());
                boundRow.append(cell && cell->bound != FigureBound::None
                                    ? QJsonValue(BoundName(cell->bound))
                                    : QJsonValue());
            }
            valueRows.append(valueRow);
            boundRows.append(boundRow);
        }
        values.append(valueRows);
        bounds.append(boundRows);
    }
    return QJsonObject{{"channels", QJsonArray::fromStringList(r.channelNames)},
                       {"frequencies_hz", frequencies},
                       {"db", values},
                       {"bound", bounds}};
}

QJsonObject HealthJson(const ReportResults& r) {
    QJsonArray dropouts;
    // The counts go out as doubles, the number type of JSON, exact for whole numbers up to 2 to
    // the power of 53. A cast elsewhere in this object serves the same end.
    for (const PathEvent& e : r.events)
        dropouts.append(QJsonObject{{"frame", static_cast<double>(e.frame)},
                                    {"seconds", e.seconds},
                                    {"channel", r.ChannelName(e.channel)},
                                    {"kind", EventKindName(e.kind)},
                                    {"frames", static_cast<double>(e.frames)}});
    // Written beside sample_rate_conversion, which carries only the flag and text of the same
    // result; this one adds the evidence and the band edge, null when none was found.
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
                                 {"polarity_inverted", PerChannel(r, c.polarityInverted)},
                                 {"dead", PerChannel(r, c.dead)},
                                 {"low_level", PerChannel(r, c.lowLevel)},
                                 {"dc_offset", PerChannel(r, c.dcOffset)},
                                 {"texts", QJsonArray::fromStringList(c.texts)}}}};
    // What the audio system said before the run it would convert.
    health.insert("server_conversion", r.serverConversion);
    // What the audio system reported: its xruns, its ports' latency.
    health.insert("xruns", static_cast<double>(r.xruns));
    health.insert("port_latency", r.pathLatency);
    return health;
}

}  // namespace

// Collects the arrays, builds the root, then amends it for the kind of run. Missing measurements
// do not remove the basic keys; "crosstalk_matrix", "stream_start_gap_ms" and "failure" appear
// only under their conditions.
QJsonObject ReportJson(const ReportResults& r) {
    QJsonArray figures;
    // Kept for AddChecksJson as well: figures gets one entry per row in this order, so entry i of
    // the array belongs to rows[i].
    const std::vector<FigureRow> rows = ReportFigureRows(r);
    for (const FigureRow& row : rows) figures.append(FigureJson(row));
    QJsonArray methods;
    for (const AnalysisNote& n : r.notes)
        methods.append(QJsonObject{{"figures", n.figures},
                                   {"method", n.method},
                                   {"standard", n.standard},
                                   {"fft_length", static_cast<double>(n.length)},
                                   {"seconds", n.seconds}});
    // A flat list, channel after channel, each point carrying its channel's name, so readers group
    // by name rather than by position.
    QJsonArray response;
    for (int c = 0; c < r.ChannelCount(); ++c)
        for (const CurvePoint& p : r.channel[c].response)
            response.append(QJsonObject{{"channel", r.ChannelName(c)}, {"hz", p.hz}, {"db", p.db}});
    QJsonObject root{{"schema_version", ReportSchemaVersion},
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
    if (r.ChosenChannels()) {
        // value() returns a copy, so the object is taken out, extended and put back; without the
        // second insert the channel names would be lost.
        QJsonObject run = root.value("run").toObject();
        run.insert("channels", QJsonArray::fromStringList(r.channelNames));
        root.insert("run", run);
        if (r.measured) root.insert("crosstalk_matrix", CrosstalkMatrixJson(r));
    }
    // The gap is written only when clockTied is set, so its absence means it does not apply, not
    // that it was 0 ms.
    if (r.clockTied) {
        QJsonObject settings = root.value("settings").toObject();
        settings.insert("stream_start_gap_ms", r.startGapMs);
        root.insert("settings", settings);
    }
    // Gets both the array and the root to extend. The root already holds a copy of figures from
    // its construction, and a change to the local array does not reach that copy, so the insert
    // below has to follow this call.
    AddChecksJson(r, rows, &figures, &root);
    root.insert("figures", figures);
    if (!r.ok) root.insert("failure", r.failure);
    return root;
}

}  // namespace tonalyx::report
