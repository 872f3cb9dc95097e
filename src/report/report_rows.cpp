// The figures as rows, their text, the summary table and the terminal summary.
#include "report/figure_measures.h"
#include "report/report_writers.h"

#include "core/number_format.h"

#include <cmath>

namespace tonalyx::report {

namespace {

const QString Both = QStringLiteral("both");

int DecimalsFor(const QString& unit) {
    if (unit == QLatin1String("%")) return 4;
    if (unit == QLatin1String("Hz")) return 0;
    if (unit == QLatin1String("ms")) return 3;
    return 2;
}

// Collects rows; a Measured in dB comes with its bound and uncertainty.
class RowList {
  public:
    explicit RowList(std::vector<FigureRow>& rows) : rows_(rows) {}

    void Plain(const char* key, const QString& label, const QString& channel,
               std::optional<double> value, const char* unit) {
        rows_.push_back({QLatin1String(key),
                         label,
                         channel,
                         value,
                         QLatin1String(unit),
                         FigureBound::None,
                         {}});
    }
    void Db(const char* key, const QString& label, const QString& channel,
            const std::optional<Measured>& m, const char* unit = "dB") {
        FigureRow row{QLatin1String(key), label, channel, {}, QLatin1String(unit),
                      FigureBound::None,  {}};
        if (m) {
            row.bound = m->bound;
            if (m->bound != FigureBound::Silent) row.value = m->db;
            row.uncertaintyDb = m->uncertaintyDb;
        }
        rows_.push_back(row);
    }
    // The same figure as a percentage of amplitude.
    void Percent(const char* key, const QString& label, const QString& channel,
                 const std::optional<Measured>& m) {
        FigureRow row{QLatin1String(key), label, channel, {}, QStringLiteral("%"),
                      FigureBound::None,  {}};
        if (m) {
            row.bound = m->bound;
            if (m->bound != FigureBound::Silent) row.value = PercentOf(m->db);
        }
        rows_.push_back(row);
    }

  private:
    std::vector<FigureRow>& rows_;
};

QString CrosstalkKey(int k) {
    return QStringLiteral("crosstalk_%1")
        .arg(k == 0   ? QStringLiteral("100")
             : k == 1 ? QStringLiteral("1k")
                      : QStringLiteral("10k"));
}

}  // namespace

QString CrosstalkPairName(const QString& from, const QString& to) {
    return from + QStringLiteral("_to_") + to;
}

namespace {

void AddLevelAndDistortion(const ReportResults& r, RowList& rows) {
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Plain("level", QStringLiteral("level"), r.ChannelName(c), r.channel[c].levelDbfs,
                   "dBFS");
    if (!r.ChosenChannels())
        rows.Plain("balance", QStringLiteral("balance L-R"), Both, r.balanceDb, "dB");
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Db("thd", QStringLiteral("THD"), r.ChannelName(c), r.channel[c].thd);
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Percent("thd_percent", QStringLiteral("THD"), r.ChannelName(c), r.channel[c].thd);
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Db("thd_n", QStringLiteral("THD+N"), r.ChannelName(c), r.channel[c].thdn);
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Percent("thd_n_percent", QStringLiteral("THD+N"), r.ChannelName(c), r.channel[c].thdn);
    for (int h = 2; h <= 10; ++h) {
        const QByteArray key = QStringLiteral("harmonic_%1").arg(h).toLatin1();
        for (int c = 0; c < r.ChannelCount(); ++c)
            rows.Db(key.constData(), QStringLiteral("harmonic %1").arg(h), r.ChannelName(c),
                    r.channel[c].harmonic[h - 2]);
    }
}

void AddNoise(const ReportResults& r, RowList& rows) {
    const QString weighted = WeightingLabel(r.run.weighting);
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Db("noise", QStringLiteral("noise level"), r.ChannelName(c), r.channel[c].noise,
                "dBFS");
    if (r.run.weighting != Weighting::None)
        for (int c = 0; c < r.ChannelCount(); ++c)
            rows.Db("noise_weighted", QStringLiteral("noise level ") + weighted, r.ChannelName(c),
                    r.channel[c].noiseWeighted, "dBFS");
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Db("dynamic_range", QStringLiteral("dynamic range (%1)").arg(weighted),
                r.ChannelName(c), r.channel[c].dynamicRange);
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Db("thd_n_low_weighted", QStringLiteral("THD+N at -60 dBFS ") + weighted,
                r.ChannelName(c), r.channel[c].thdnLowWeighted);
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Plain("dc_offset", QStringLiteral("DC offset"), r.ChannelName(c),
                   100.0 * r.channel[c].dcOffset, "%");
}

void AddResponse(const ReportResults& r, RowList& rows) {
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Plain("response_min", QStringLiteral("response min 20 Hz-20 kHz"), r.ChannelName(c),
                   r.channel[c].responseMinDb, "dB");
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Plain("response_max", QStringLiteral("response max 20 Hz-20 kHz"), r.ChannelName(c),
                   r.channel[c].responseMaxDb, "dB");
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Plain("corner_low_hz", QStringLiteral("-3 dB low"), r.ChannelName(c),
                   r.channel[c].lowCornerHz, "Hz");
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Plain("corner_high_hz", QStringLiteral("-3 dB high"), r.ChannelName(c),
                   r.channel[c].highCornerHz, "Hz");
}

void AddIntermodulation(const ReportResults& r, RowList& rows) {
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Db("imd_smpte", QStringLiteral("IMD SMPTE/DIN"), r.ChannelName(c), r.channel[c].smpte);
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Percent("imd_smpte_percent", QStringLiteral("IMD SMPTE/DIN"), r.ChannelName(c),
                     r.channel[c].smpte);
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Db("imd_smpte_order2", QStringLiteral("IMD SMPTE/DIN 2nd order"), r.ChannelName(c),
                r.channel[c].smpteOrder2);
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Db("imd_smpte_order3", QStringLiteral("IMD SMPTE/DIN 3rd order"), r.ChannelName(c),
                r.channel[c].smpteOrder3);
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Db("imd_ccif_d2", QStringLiteral("IMD twin-tone d2"), r.ChannelName(c),
                r.channel[c].dfdOrder2);
    for (int c = 0; c < r.ChannelCount(); ++c)
        rows.Db("imd_ccif_d3", QStringLiteral("IMD twin-tone d3"), r.ChannelName(c),
                r.channel[c].dfdOrder3);
}

void AddCrosstalkAndTiming(const ReportResults& r, RowList& rows) {
    for (int k = 0; k < 3; ++k) {
        const QByteArray key = CrosstalkKey(k).toLatin1();
        const QString label = QStringLiteral("crosstalk %1")
                                  .arg(k == 0   ? QStringLiteral("100 Hz")
                                       : k == 1 ? QStringLiteral("1 kHz")
                                                : QStringLiteral("10 kHz"));
        if (!r.ChosenChannels()) {
            rows.Db(key.constData(), label, QStringLiteral("left_to_right"),
                    r.channel[1].crosstalk[k]);
            rows.Db(key.constData(), label, QStringLiteral("right_to_left"),
                    r.channel[0].crosstalk[k]);
            continue;
        }
        // Chosen channels: every ordered pair, "ch1_to_ch3".
        for (int from = 0; from < r.ChannelCount(); ++from)
            for (int to = 0; to < r.ChannelCount(); ++to) {
                if (from == to) continue;
                const bool measured = r.crosstalk.channels == r.ChannelCount();
                rows.Db(key.constData(), label,
                        CrosstalkPairName(r.ChannelName(from), r.ChannelName(to)),
                        measured ? r.crosstalk.At(k, from, to) : std::nullopt);
            }
    }
    rows.Plain("latency_frames", QStringLiteral("latency"), Both, r.latencyFrames, "frames");
    rows.Plain("latency_ms", QStringLiteral("latency"), Both, r.latencyMs, "ms");
    rows.Plain("drift_ppm", QStringLiteral("clock drift"), Both, r.driftPpm, "ppm");
}

}  // namespace

QString BoundName(FigureBound bound) {
    switch (bound) {
        case FigureBound::None:
            return {};
        case FigureBound::Upper:
            return QStringLiteral("upper");
        case FigureBound::Silent:
            return QStringLiteral("silent");
    }
    return {};
}

std::vector<FigureRow> ReportFigureRows(const ReportResults& r) {
    std::vector<FigureRow> rows;
    RowList list(rows);
    AddLevelAndDistortion(r, list);
    AddNoise(r, list);
    AddResponse(r, list);
    AddIntermodulation(r, list);
    AddCrosstalkAndTiming(r, list);
    // A run that measured nothing names the figures but holds no values, so
    // no zero can be read as a level or a distortion.
    if (!r.measured)
        for (FigureRow& row : rows) {
            row.value.reset();
            row.bound = FigureBound::None;
            row.uncertaintyDb.reset();
        }
    // Repeated runs: each figure is the mean of the runs that gave a number.
    const std::vector<FigureStatistics>& stats = r.checks.statistics;
    if (stats.size() == rows.size())
        for (size_t i = 0; i < rows.size(); ++i) {
            if (stats[i].runs == 0) continue;  // kept as the shown run has it (silent or none)
            rows[i].value = stats[i].mean;
            rows[i].bound = stats[i].upper ? FigureBound::Upper : FigureBound::None;
            rows[i].uncertaintyDb.reset();
        }
    return rows;
}

QString FigureText(const FigureRow& row, QChar decimal) {
    if (row.bound == FigureBound::Silent) return QStringLiteral("silent");
    if (!row.value) return QStringLiteral("-");
    const QString number = FixedText(*row.value, DecimalsFor(row.unit), decimal);
    if (row.bound == FigureBound::Upper) return QStringLiteral("< ") + number;
    if (row.uncertaintyDb)
        return number + QStringLiteral(" +- ") + FixedText(*row.uncertaintyDb, 2, decimal);
    return number;
}

QStringList ReportTableChannels(const ReportResults& r) {
    QStringList names;
    for (int c = 0; c < r.ChannelCount(); ++c) names << r.ChannelName(c);
    return names;
}

std::optional<Measured> WorstCrosstalk(const ReportResults& r, int from, int to) {
    std::optional<Measured> worst;
    if (r.crosstalk.channels != r.ChannelCount() || from == to) return worst;
    bool silent = false;
    for (int k = 0; k < 3; ++k) {
        const std::optional<Measured>& cell = r.crosstalk.At(k, from, to);
        if (cell && cell->bound == FigureBound::Silent) silent = true;
        if (!cell || cell->bound == FigureBound::Silent) continue;
        // A measured value outranks a bound; among like, the higher.
        const bool better =
            !worst || (worst->bound == FigureBound::Upper && cell->bound == FigureBound::None) ||
            (worst->bound == cell->bound && cell->db > worst->db);
        if (better) worst = cell;
    }
    // Digital silence only where nothing at all came across.
    if (!worst && silent) worst = Measured::Silence();
    return worst;
}

std::vector<QStringList> CrosstalkMatrixTexts(const ReportResults& r) {
    const QChar decimal = r.numbers.decimal;
    std::vector<QStringList> texts;
    for (int from = 0; from < r.ChannelCount(); ++from) {
        QStringList row;
        for (int to = 0; to < r.ChannelCount(); ++to) {
            if (from == to) {
                row << QString();
                continue;
            }
            FigureRow cell{{}, {}, {}, {}, QStringLiteral("dB"), FigureBound::None, {}};
            if (const std::optional<Measured> worst = WorstCrosstalk(r, from, to)) {
                cell.value = worst->db;
                cell.bound = worst->bound;
            }
            row << FigureText(cell, decimal);
        }
        texts.push_back(row);
    }
    return texts;
}

namespace {

// Chosen channels: one line per figure with every channel's text, the
// crosstalk left to the matrix.
std::vector<ReportTableLine> ChannelTableLines(const std::vector<FigureRow>& rows, int count,
                                               QChar decimal) {
    std::vector<ReportTableLine> lines;
    for (size_t i = 0; i < rows.size();) {
        const FigureRow& row = rows[i];
        if (row.channel.contains(QStringLiteral("_to_"))) {
            ++i;
            continue;
        }
        ReportTableLine line{row.label, {}, {}, row.unit, {}};
        size_t j = i;
        for (; j < rows.size() && rows[j].key == row.key && static_cast<int>(j - i) < count; ++j) {
            line.values << FigureText(rows[j], decimal);
            if (rows[j].channel == Both) {
                ++j;
                break;
            }
        }
        line.first = line.values.value(0);
        line.second = line.values.value(1);
        lines.push_back(line);
        i = j;
    }
    return lines;
}

}  // namespace

std::vector<ReportTableLine> ReportTableLines(const ReportResults& r) {
    const QChar decimal = r.numbers.decimal;
    std::vector<ReportTableLine> lines;
    const auto rows = ReportFigureRows(r);
    if (r.ChosenChannels()) return ChannelTableLines(rows, r.ChannelCount(), decimal);
    for (size_t i = 0; i < rows.size(); ++i) {
        const FigureRow& row = rows[i];
        if (row.channel == Both) {
            lines.push_back({row.label,
                             FigureText(row, decimal),
                             QString(),
                             row.unit,
                             {FigureText(row, decimal)}});
            continue;
        }
        if (i + 1 >= rows.size() || rows[i + 1].key != row.key) continue;
        QString label = row.label;
        if (row.channel == QLatin1String("left_to_right")) label += QStringLiteral(" (L->R, R->L)");
        const QString first = FigureText(row, decimal), second = FigureText(rows[i + 1], decimal);
        lines.push_back({label, first, second, row.unit, {first, second}});
        ++i;
    }
    return lines;
}

QStringList HealthTexts(const ReportResults& r) {
    QStringList texts = r.verdictReasons;
    if (r.bitExact.checked && r.bitExact.equal) texts << r.bitExact.text;
    if (texts.isEmpty())
        texts << (r.ChosenChannels()
                      ? QStringLiteral("All is well: no clipping, no dropout, no sample-rate "
                                       "conversion, every channel healthy.")
                      : QStringLiteral("All is well: no clipping, no dropout, no sample-rate "
                                       "conversion, both channels healthy."));
    if (!r.serverConversion.isEmpty())
        texts << QStringLiteral("Before the run the audio system said: ") + r.serverConversion +
                     QLatin1Char('.');
    if (!r.pathLatency.isEmpty())
        texts << QStringLiteral("The audio system reports: ") + r.pathLatency + QLatin1Char('.');
    return texts;
}

namespace {

// The figures of chosen channels, a column each, and the crosstalk matrix
// (the worst of its three frequencies).
QString ChannelSummaryTable(const ReportResults& r) {
    const QStringList names = ReportTableChannels(r);
    QString text = QStringLiteral("%1").arg(QStringLiteral("figure"), -34);
    for (const QString& name : names) text += QStringLiteral(" %1").arg(name, 9);
    text += QStringLiteral("  unit\n");
    for (const ReportTableLine& l : ReportTableLines(r)) {
        text += QStringLiteral("%1").arg(l.figure.left(34), -34);
        for (const QString& v : l.values) text += QStringLiteral(" %1").arg(v, 9);
        text += QStringLiteral("  %1\n").arg(l.unit);
    }
    text += QStringLiteral(
        "crosstalk, dB (worst of 100 Hz, 1 kHz, 10 kHz; row plays, column listens)\n");
    text += QStringLiteral("%1").arg(QString(), -6);
    for (const QString& name : names) text += QStringLiteral(" %1").arg(name, 9);
    text += QLatin1Char('\n');
    const std::vector<QStringList> matrix = CrosstalkMatrixTexts(r);
    for (size_t from = 0; from < matrix.size(); ++from) {
        text += QStringLiteral("%1").arg(names[static_cast<int>(from)], -6);
        for (const QString& cell : matrix[from]) text += QStringLiteral(" %1").arg(cell, 9);
        text += QLatin1Char('\n');
    }
    return text;
}

}  // namespace

QString ReportSummary(const ReportResults& r) {
    const QChar decimal = r.numbers.decimal;
    if (!r.measured) return QStringLiteral("The report failed: ") + r.failure + QLatin1Char('\n');
    QString text = QStringLiteral("Loopback report: %1 Hz, %2, level %3 dBFS. Verdict: %4\n")
                       .arg(r.settings.rate)
                       .arg(SampleFormatName(r.format))
                       .arg(FixedText(r.settings.levelDbfs, 1, decimal))
                       .arg(VerdictName(r.verdict));
    if (r.ChosenChannels()) {
        text += ChannelSummaryTable(r);
    } else {
        text += QStringLiteral("%1 %2 %3  %4\n")
                    .arg(QStringLiteral("figure"), -40)
                    .arg(QStringLiteral("left"), 16)
                    .arg(QStringLiteral("right"), 16)
                    .arg(QStringLiteral("unit"));
        for (const ReportTableLine& l : ReportTableLines(r))
            text += QStringLiteral("%1 %2 %3  %4\n")
                        .arg(l.figure, -40)
                        .arg(l.first, 16)
                        .arg(l.second, 16)
                        .arg(l.unit);
    }
    for (const QString& h : HealthTexts(r)) text += h + QLatin1Char('\n');
    return text;
}

QString ReportProgramVersion() { return QStringLiteral(TONALYX_REPORT_VERSION); }

}  // namespace tonalyx::report
