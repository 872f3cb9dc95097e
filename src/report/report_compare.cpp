// The report beside a baseline report.
#include "report/report_compare.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace tonalyx::report {

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// A number in a message: two decimals, always a decimal point.
QString Db(double value) {
    const double rounded = std::round(value * 100.0) / 100.0;
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 2);
}

QString SignedDb(double value) {
    return (value >= 0 ? QStringLiteral("+") : QString()) + Db(value);
}

FigureRow RowFromJson(const QJsonObject& f) {
    FigureRow row;
    row.key = f.value("key").toString();
    row.label = f.value("label").toString(f.value("figure").toString());
    row.channel = f.value("channel").toString();
    row.unit = f.value("unit").toString();
    if (f.value("value").isDouble()) row.value = f.value("value").toDouble();
    if (f.value("uncertainty_db").isDouble())
        row.uncertaintyDb = f.value("uncertainty_db").toDouble();
    const QString bound = f.value("bound").toString();
    row.bound = bound == QLatin1String("upper")    ? FigureBound::Upper
                : bound == QLatin1String("silent") ? FigureBound::Silent
                                                   : FigureBound::None;
    if (row.bound == FigureBound::Upper && !row.value) row.bound = FigureBound::None;
    return row;
}

// What a figure can be: from `low` to `high` (an upper bound reaches down
// without end; silence is all the way down).
struct Span {
    bool known = false;
    double low = 0, high = 0;
};

// A value measured against noise reaches as far as its uncertainty.
Span SpanOf(const std::optional<double>& value, FigureBound bound,
            const std::optional<double>& uncertainty) {
    if (bound == FigureBound::Silent) return {true, -Infinity, -Infinity};
    if (!value) return {};
    if (bound == FigureBound::Upper) return {true, -Infinity, *value};
    const double u = uncertainty.value_or(0.0);
    return {true, *value - u, *value + u};
}

bool Within(const Span& a, const Span& b, double tolerance) {
    return a.low - tolerance <= b.high && b.low - tolerance <= a.high;
}

bool HeldToTolerance(const QString& unit) {
    return unit == QLatin1String("dB") || unit == QLatin1String("dBFS");
}

QString FigureWords(const std::optional<double>& value, FigureBound bound, const QString& unit) {
    if (bound == FigureBound::Silent) return QStringLiteral("silent");
    if (!value) return QStringLiteral("none");
    return (bound == FigureBound::Upper ? QStringLiteral("< ") : QString()) + Db(*value) +
           QLatin1Char(' ') + unit;
}

// The largest difference of a curve from the baseline's at the same
// frequencies; empty when no frequency is shared.
std::optional<double> CurveDifference(const std::vector<CurvePoint>& curve,
                                      const std::vector<CurvePoint>& baseline) {
    std::optional<double> largest;
    size_t j = 0;
    for (const CurvePoint& p : curve) {
        while (j < baseline.size() && baseline[j].hz < p.hz * (1.0 - 1e-6)) ++j;
        if (j == baseline.size()) break;
        if (std::abs(baseline[j].hz - p.hz) > p.hz * 1e-6) continue;
        const double d = std::abs(p.db - baseline[j].db);
        if (!largest || d > *largest) largest = d;
    }
    return largest;
}

}  // namespace

bool BaselineFromJson(const QJsonObject& json, const QString& name, Baseline* baseline,
                      QString* error) {
    if (!json.contains("schema_version") || !json.value("figures").isArray()) {
        *error = QStringLiteral("%1 is not a report.json (no schema_version or figures)").arg(name);
        return false;
    }
    const int version = json.value("schema_version").toInt(-1);
    if (version != 1 && version != ReportSchemaVersion) {
        *error = QStringLiteral(
                     "%1 is a report of schema version %2; this program reads "
                     "versions 1 and %3")
                     .arg(name, json.value("schema_version").toVariant().toString())
                     .arg(ReportSchemaVersion);
        return false;
    }
    Baseline b;
    b.file = name;
    b.schemaVersion = version;
    const QJsonObject settings = json.value("settings").toObject();
    b.rate = settings.value("rate_hz").toInt();
    b.format = settings.value("format").toString();
    for (const QJsonValue& v : json.value("figures").toArray()) {
        FigureRow row = RowFromJson(v.toObject());
        if (!row.key.isEmpty() && !row.channel.isEmpty()) b.figures.push_back(row);
    }
    if (b.figures.empty()) {
        *error = QStringLiteral("%1 holds no figures with a key to compare").arg(name);
        return false;
    }
    for (const QJsonValue& v : json.value("response").toArray()) {
        const QJsonObject p = v.toObject();
        const QString channel = p.value("channel").toString();
        const int c = channel == QLatin1String("left")    ? 0
                      : channel == QLatin1String("right") ? 1
                                                          : -1;
        if (c >= 0 && p.value("hz").isDouble() && p.value("db").isDouble())
            b.response[c].push_back({p.value("hz").toDouble(), p.value("db").toDouble()});
    }
    *baseline = std::move(b);
    return true;
}

bool ReadBaselineFile(const QString& path, Baseline* baseline, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the baseline %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (document.isNull() || !document.isObject()) {
        *error = QStringLiteral("the baseline %1 is not JSON: %2 at byte %3")
                     .arg(path, parse.errorString())
                     .arg(parse.offset);
        return false;
    }
    return BaselineFromJson(document.object(), path, baseline, error);
}

void CompareWithBaseline(const Baseline& baseline, double toleranceDb, ReportResults* r) {
    ReportChecks& checks = r->checks;
    checks.compared = true;
    checks.baselineFile = baseline.file;
    checks.baselineSchema = baseline.schemaVersion;
    checks.toleranceDb = toleranceDb;
    checks.baseline.clear();
    QStringList outside;
    for (const FigureRow& row : ReportFigureRows(*r)) {
        BaselineFigure b{row.key, row.channel, row.unit, {}, {}, {}, false, true};
        const FigureRow* base = nullptr;
        for (const FigureRow& f : baseline.figures)
            if (f.key == row.key && f.channel == row.channel) base = &f;
        if (base) {
            b.baseline = base->value;
            b.baselineBound = BoundName(base->bound);
            if (row.value && base->value) b.difference = *row.value - *base->value;
            const Span now = SpanOf(row.value, row.bound, row.uncertaintyDb);
            const Span then = SpanOf(base->value, base->bound, base->uncertaintyDb);
            b.judged = HeldToTolerance(row.unit) && then.known;
            b.within = !b.judged || (now.known && Within(now, then, toleranceDb));
            if (!b.within)
                outside << QStringLiteral("%1 %2: %3 against %4%5")
                               .arg(row.key, row.channel,
                                    FigureWords(row.value, row.bound, row.unit),
                                    FigureWords(base->value, base->bound, base->unit),
                                    b.difference ? QStringLiteral(" (") + SignedDb(*b.difference) +
                                                       QStringLiteral(" dB)")
                                                 : QString());
        }
        checks.baseline.push_back(b);
    }
    static const char* const ChannelName[2] = {"left", "right"};
    checks.responseOutside = false;
    for (int c = 0; c < 2; ++c) {
        checks.baselineResponse[c] = baseline.response[c];
        checks.responseDifferenceDb[c] =
            CurveDifference(r->channel[c].response, baseline.response[c]);
        if (checks.responseDifferenceDb[c] && *checks.responseDifferenceDb[c] > toleranceDb) {
            checks.responseOutside = true;
            outside << QStringLiteral("response %1: up to %2 dB from the baseline's curve")
                           .arg(QLatin1String(ChannelName[c]), Db(*checks.responseDifferenceDb[c]));
        }
    }
    if (baseline.rate != r->settings.rate || baseline.format != SampleFormatName(r->format))
        r->verdictReasons << QStringLiteral(
                                 "The baseline was measured at %1 Hz %2, this run at "
                                 "%3 Hz %4.")
                                 .arg(baseline.rate)
                                 .arg(baseline.format)
                                 .arg(r->settings.rate)
                                 .arg(SampleFormatName(r->format));
    if (outside.isEmpty()) return;
    r->verdict = Verdict::Fail;
    r->verdictReasons.prepend(QStringLiteral("Beyond the baseline %1 by more than %2 dB: %3.")
                                  .arg(QFileInfo(baseline.file).fileName(), Db(toleranceDb),
                                       outside.join(QStringLiteral("; "))));
}

}  // namespace tonalyx::report
