// Limits: read with toml++, checked against the figure rows' keys, channels
// and units, and held against the figures.
#include "report/report_limits.h"

#include "report/report_writers.h"

#include <QFile>
#include <QFileInfo>

#include <toml++/toml.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace tonalyx::report {

namespace {

// Stands in a rule for no particular channel. ReadRule accepts it for each known key without
// looking it up among the key's channels, and ApplyLimits then matches all figure rows of that
// key.
const QString All = QStringLiteral("all");

// A number in a message: at most two decimals, always a decimal point.
QString NumberText(double value) {
    // Rounding -0.004 gives minus zero, which would print as "-0"; the comparison below treats it
    // as equal to 0 and puts a plain 0 in its place. -96.254 becomes "-96.25", and the g format
    // drops trailing zeros, so -90 stays "-90".
    const double rounded = std::round(value * 100.0) / 100.0;
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'g', 12);
}
const QString EventsUnit = QStringLiteral("events");

// The health counts: key and the kinds of event each counts.
struct HealthCount {
    const char* key;
    int kind;  // -1: every kind
};
// The kinds are stored as int so that -1 can stand beside the enumerators. FiguresOf makes each
// key here known to limits files, and ApplyLimits counts events for it instead of looking for a
// figure row.
constexpr HealthCount HealthCounts[] = {{"dropouts", -1},
                                        {"drops", static_cast<int>(EventKind::Drop)},
                                        {"repeats", static_cast<int>(EventKind::Repeat)},
                                        {"gaps", static_cast<int>(EventKind::Gap)},
                                        {"clicks", static_cast<int>(EventKind::Click)}};

// Null means that the key is no health count and belongs to the figure rows. The pointer leads
// into the constant table and stays valid.
const HealthCount* FindHealthCount(const QString& key) {
    for (const HealthCount& h : HealthCounts)
        if (key == QLatin1String(h.key)) return &h;
    return nullptr;
}

// Every figure key with its unit and channels, as the figure rows give them.
struct KnownFigure {
    // One unit per key: FiguresOf overwrites it with each row, so the rows of a key must share
    // their unit.
    QString unit;
    std::set<QString> channels;
};
// The figures of the stereo report, or of a report on the chosen channels
// `names`.
std::map<QString, KnownFigure> FiguresOf(const QStringList& names) {
    // A result without measurements, used only for the rows it yields. Taking keys, units and
    // channels from ReportFigureRows keeps limits files in step with the report: a new figure can
    // be limited without a change here.
    ReportResults shape;
    if (!names.isEmpty()) {
        // The names and the channel figures must have the same count, as in a real result, since
        // the rows are made from both.
        shape.channelNames = names;
        shape.channel.assign(static_cast<size_t>(names.size()), ChannelFigures{});
    }
    std::map<QString, KnownFigure> figures;
    for (const FigureRow& row : ReportFigureRows(shape)) {
        KnownFigure& f = figures[row.key];
        f.unit = row.unit;
        f.channels.insert(row.channel);
    }
    std::set<QString> eventChannels;
    for (int c = 0; c < shape.ChannelCount(); ++c) eventChannels.insert(shape.ChannelName(c));
    // The health counts are added last and by assignment, so one of their keys would replace a
    // figure of the same name.
    for (const HealthCount& h : HealthCounts)
        figures[QLatin1String(h.key)] = {EventsUnit, eventChannels};
    return figures;
}

// The figures of the stereo report, made once at their first use and never
// changed.
const std::map<QString, KnownFigure>& StereoFigures() {
    // A local static is built at the first call, when the file's global strings exist, and its
    // initialisation is guarded against several threads at once.
    static const std::map<QString, KnownFigure> stereo = FiguresOf({});
    return stereo;
}

// The figures a limits file is read against: the stereo report's, or those of
// the chosen channels.
using KnownFigures = std::map<QString, KnownFigure>;

// Thrown by the readers below and caught in ParseLimitsAgainstKnown, so it does not leave this
// file. It holds no file name, which only the catching function adds: "limits.toml:12: a limit
// needs a key".
class LimitError {
  public:
    LimitError(int line, QString message) : line_(line), message_(std::move(message)) {}
    QString Text(const QString& file) const {
        return QStringLiteral("%1:%2: %3").arg(file).arg(line_).arg(message_);
    }

  private:
    int line_;
    QString message_;
};

int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

// Checks the type first, so the optional that value() returns is known to be filled when it is
// dereferenced. A number is refused, not turned into text.
QString StringField(const toml::node& node, const QString& name) {
    if (!node.is_string())
        throw LimitError(LineOf(node), QStringLiteral("%1 must be a string").arg(name));
    return QString::fromStdString(*node.value<std::string>());
}

double NumberField(const toml::node& node, const QString& name) {
    if (!node.is_number())
        throw LimitError(LineOf(node), QStringLiteral("%1 must be a number").arg(name));
    const double value = *node.value<double>();
    // TOML allows inf and nan as numbers. Every comparison with nan is false, so such a limit
    // would never fail a figure.
    if (!std::isfinite(value))
        throw LimitError(LineOf(node), QStringLiteral("%1 must be a finite number").arg(name));
    return value;
}

// For the channels L and R this gives "all, L, R": the general word first, then the names in the
// order of the set.
QString Choices(const std::set<QString>& channels) {
    QStringList list{All};
    for (const QString& c : channels) list << c;
    return list.join(QStringLiteral(", "));
}

// Reads the fields in whatever order the table yields them, then checks them against each other.
// The checks wait for the loop to end because channel and unit can be judged only once the key is
// known.
LimitRule ReadRule(const toml::table& table, const KnownFigures& figures) {
    LimitRule rule;
    rule.line = LineOf(table);
    std::optional<QString> unit;
    // Each field remembers its own line for the messages; one that is absent falls back to the
    // line of its table.
    int keyLine = rule.line, channelLine = rule.line, unitLine = rule.line;
    for (auto&& [name, node] : table) {
        const QString field = QString::fromStdString(std::string(name.str()));
        const int line = static_cast<int>(name.source().begin.line);
        if (field == QLatin1String("key")) {
            rule.key = StringField(node, field);
            keyLine = line;
        } else if (field == QLatin1String("channel")) {
            rule.channel = StringField(node, field);
            channelLine = line;
        } else if (field == QLatin1String("unit")) {
            unit = StringField(node, field);
            unitLine = line;
        } else if (field == QLatin1String("min")) {
            rule.min = NumberField(node, field);
        } else if (field == QLatin1String("max")) {
            rule.max = NumberField(node, field);
        } else {
            // An unknown field is an error, so a misspelt "mx" stops the reading instead of
            // leaving a rule without its max.
            throw LimitError(line, QStringLiteral("unknown field '%1' (a limit takes key, "
                                                  "channel, min, max and unit)")
                                       .arg(field));
        }
    }
    if (rule.key.isEmpty()) throw LimitError(rule.line, QStringLiteral("a limit needs a key"));
    const auto known = figures.find(rule.key);
    if (known == figures.end())
        throw LimitError(keyLine, QStringLiteral("unknown figure key '%1'").arg(rule.key));
    if (rule.channel != All && !known->second.channels.count(rule.channel))
        throw LimitError(channelLine,
                         QStringLiteral("%1 has no channel '%2' (it has %3)")
                             .arg(rule.key, rule.channel, Choices(known->second.channels)));
    // The unit is optional and only a cross-check: it is compared with the figure's unit and not
    // kept in the rule, and no value is converted.
    if (unit && *unit != known->second.unit)
        throw LimitError(
            unitLine,
            QStringLiteral("%1 is in %2, not %3").arg(rule.key, known->second.unit, *unit));
    if (!rule.min && !rule.max)
        throw LimitError(rule.line,
                         QStringLiteral("the limit on %1 has neither min nor max").arg(rule.key));
    // Equal values pass and demand exactly that number. A min of 3 with a max of 1 could be met by
    // no value, so it is refused here.
    if (rule.min && rule.max && *rule.min > *rule.max)
        throw LimitError(rule.line,
                         QStringLiteral("the limit on %1 has min %2 above max %3")
                             .arg(rule.key, NumberText(*rule.min), NumberText(*rule.max)));
    return rule;
}

// Gathers the rules in the order of the file and stops at the first error by letting it through.
// Entries other than limit are refused, so a misspelt table name cannot drop its rules unnoticed.
std::vector<LimitRule> ReadRules(const toml::table& root, const KnownFigures& figures) {
    std::vector<LimitRule> rules;
    for (auto&& [name, node] : root) {
        const int line = static_cast<int>(name.source().begin.line);
        if (name.str() != "limit")
            throw LimitError(line, QStringLiteral("unknown entry '%1' (limits are [[limit]] "
                                                  "tables)")
                                       .arg(QString::fromStdString(std::string(name.str()))));
        const toml::array* array = node.as_array();
        if (!array || !array->is_array_of_tables())
            throw LimitError(line, QStringLiteral("limit must be written as [[limit]] tables"));
        // Each entry is known to be a table from the check above, so as_table() cannot be null
        // here.
        for (const toml::node& entry : *array)
            rules.push_back(ReadRule(*entry.as_table(), figures));
    }
    if (rules.empty()) throw LimitError(1, QStringLiteral("no [[limit]] in the file"));
    return rules;
}

// A value to hold to a limit: a number, an upper bound, silence, or nothing.
struct Held {
    std::optional<double> value;
    FigureBound bound = FigureBound::None;
};

QString ChannelWords(const QString& channel) {
    // replace() works in place, so it needs this copy of the constant argument.
    QString words = channel;
    return words.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// Holds one value to one rule; appends what failed.
void Hold(const LimitRule& rule, const QString& channel, const QString& unit, const Held& held,
          const QString& over, std::vector<LimitFailure>* failed) {
    // Records one failure. The measured value is empty when there was no number, and "by" is the
    // distance past the limit in the figure's unit, 0 where no distance can be given.
    auto fail = [&](const QString& side, double limit, std::optional<double> value, double by,
                    const QString& why) {
        // Filled by position, so the order must follow the members of LimitFailure; the last one,
        // the text, is set below.
        LimitFailure f{rule.key, channel, unit, side, limit, value, by, over, rule.line, {}};
        const QString what = over == QLatin1String("value") ? QString() : over + QLatin1Char(' ');
        f.text = QStringLiteral("Limit failed: %1 %2 %3%4 (%5 %6 %7, line %8).")
                     .arg(rule.key, ChannelWords(channel), what, why, side, NumberText(limit), unit)
                     .arg(rule.line);
        failed->push_back(f);
    };
    const auto number = [&](double v) { return NumberText(v) + QLatin1Char(' ') + unit; };
    // A difference of two levels in dBFS is in dB.
    const QString step = unit == QLatin1String("dBFS") ? QStringLiteral("dB") : unit;
    const auto difference = [&](double d) { return NumberText(d) + QLatin1Char(' ') + step; };
    // Silence lies under any level, so it meets each max and fails each min.
    if (held.bound == FigureBound::Silent) {
        if (rule.min) fail(QStringLiteral("min"), *rule.min, {}, 0, QStringLiteral("is silent"));
        return;
    }
    // A figure without a value fails both sides, since a limit that was not measured is not met. A
    // rule with min and max therefore adds two failures here.
    if (!held.value) {
        if (rule.max) fail(QStringLiteral("max"), *rule.max, {}, 0, QStringLiteral("has no value"));
        if (rule.min) fail(QStringLiteral("min"), *rule.min, {}, 0, QStringLiteral("has no value"));
        return;
    }
    const double v = *held.value;
    const bool upper = held.bound == FigureBound::Upper;
    // With an upper bound the true value is at or below v, so v within the max proves the limit
    // met. For a max of -100, a bound of -105 passes and one of -95 fails, though the true value
    // may be lower. A value equal to the limit passes.
    if (rule.max && v > *rule.max) {
        const QString why =
            upper ? QStringLiteral(
                        "is below %1, which does not prove it under "
                        "the limit")
                        .arg(number(v))
                  : QStringLiteral("is %1, %2 over").arg(number(v), difference(v - *rule.max));
        fail(QStringLiteral("max"), *rule.max, v, v - *rule.max, why);
    }
    // An upper bound says nothing of how low the true value is, so it fails any min.
    if (rule.min && (upper || v < *rule.min)) {
        const QString why =
            upper ? QStringLiteral(
                        "is below %1, which does not prove it above "
                        "the limit")
                        .arg(number(v))
                  : QStringLiteral("is %1, %2 under").arg(number(v), difference(*rule.min - v));
        // The distance is cut at 0 for bounds: with a min of -90 and a bound of -80 the difference
        // is -10, which would read as a negative shortfall.
        fail(QStringLiteral("min"), *rule.min, v, std::max(0.0, *rule.min - v), why);
    }
}

int CountEvents(const ReportResults& r, int kind, const QString& channel) {
    int count = 0;
    for (const PathEvent& e : r.events) {
        // A negative kind lets each event through, which is how "dropouts" counts them without
        // regard to kind.
        if (kind >= 0 && static_cast<int>(e.kind) != kind) continue;
        // An event on one channel counts for that channel only.
        if (e.channel >= 0 && r.ChannelName(e.channel) != channel) continue;
        ++count;
    }
    return count;
}

}  // namespace

namespace {
// Declared ahead because ParseLimits calls it before its definition. Both unnamed namespaces are
// the same one within this source file, so this names the function defined below.
bool ParseLimitsAgainstKnown(const QString& text, const QString& fileName,
                             const KnownFigures& figures, LimitSet* limits, QString* error);
}  // namespace

bool ParseLimits(const QString& text, const QString& fileName, LimitSet* limits, QString* error,
                 const QStringList& channels) {
    if (channels.isEmpty())
        return ParseLimitsAgainstKnown(text, fileName, StereoFigures(), limits, error);
    // The map made here is a temporary that lives until the call returns, so the reference handed
    // over must not be kept.
    return ParseLimitsAgainstKnown(text, fileName, FiguresOf(channels), limits, error);
}

namespace {

// The one place where parse errors and LimitError turn into a false return with a message. *error
// is written only on failure. The rules are assigned only after all have been read, but
// limits->file is set before that, so a caller should not use the set after a failure.
bool ParseLimitsAgainstKnown(const QString& text, const QString& fileName,
                             const KnownFigures& figures, LimitSet* limits, QString* error) {
    // Messages carry the bare file name; a path ending in a slash has none and is shown whole.
    // limits->file keeps the path as given.
    const QString name =
        QFileInfo(fileName).fileName().isEmpty() ? fileName : QFileInfo(fileName).fileName();
    try {
        const std::string utf8 = text.toStdString();
        const toml::table root = toml::parse(utf8, fileName.toStdString());
        limits->file = fileName;
        limits->rules = ReadRules(root, figures);
        return true;
    } catch (const toml::parse_error& e) {
        *error = QStringLiteral("%1:%2: %3")
                     .arg(name)
                     .arg(e.source().begin.line)
                     .arg(QStringLiteral("bad TOML: ") +
                          QString::fromStdString(std::string(e.description())));
    } catch (const LimitError& e) {
        *error = e.Text(name);
    }
    return false;
}

}  // namespace

// Returns false with *error set when the file cannot be opened, and otherwise what ParseLimits
// returns, whose messages name the line.
bool ReadLimitsFile(const QString& path, LimitSet* limits, QString* error,
                    const QStringList& channels) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the limits file %1: %2").arg(path, file.errorString());
        return false;
    }
    return ParseLimits(QString::fromUtf8(file.readAll()), path, limits, error, channels);
}

// Call it once per result, after the verdict is settled and before the report is written: it
// appends to the failures and to the list of limited figures without clearing them, and changes
// the verdict the writers show.
void ApplyLimits(const LimitSet& limits, ReportResults* r) {
    ReportChecks& checks = r->checks;
    checks.limitsApplied = true;
    checks.limitsFile = limits.file;
    checks.limitCount = static_cast<int>(limits.rules.size());
    const std::vector<FigureRow> rows = ReportFigureRows(*r);
    // Statistics are matched to rows by index, so they are used only when both have the same
    // length, and only for more than one run. Otherwise the row's own value is held.
    const bool repeated = checks.statistics.size() == rows.size() && checks.repeatRuns > 1;
    for (const LimitRule& rule : limits.rules) {
        if (const HealthCount* h = FindHealthCount(rule.key)) {
            const QStringList channels =
                rule.channel == All ? QStringList{All} : QStringList{rule.channel};
            for (const QString& c : channels)
                Hold(rule, c, EventsUnit, {double(CountEvents(*r, h->kind, c)), FigureBound::None},
                     repeated ? QStringLiteral("over all runs") : QStringLiteral("value"),
                     &checks.limitsFailed);
            continue;
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            const FigureRow& row = rows[i];
            if (row.key != rule.key || (rule.channel != All && row.channel != rule.channel))
                continue;
            // Noted for each figure a rule covers, whether it passes or not, as key, slash,
            // channel. Two rules on one figure note it twice.
            checks.limitedFigures << row.key + QLatin1Char('/') + row.channel;
            if (!repeated) {
                Hold(rule, row.channel, row.unit, {row.value, row.bound}, QStringLiteral("value"),
                     &checks.limitsFailed);
                continue;
            }
            // The mean, then the worst run on each side of the limit.
            const FigureStatistics& s = checks.statistics[i];
            const FigureBound bound = s.upper ? FigureBound::Upper : FigureBound::None;
            // Without a counted run the mean, min and max say nothing, so the row's own value and
            // bound are held, which lets Hold report silence or a missing value.
            if (s.runs == 0) {
                Hold(rule, row.channel, row.unit, {row.value, row.bound}, QStringLiteral("mean"),
                     &checks.limitsFailed);
                continue;
            }
            Hold(rule, row.channel, row.unit, {s.mean, bound}, QStringLiteral("mean"),
                 &checks.limitsFailed);
            // One copy per side, so the highest run meets only the max and the lowest only the
            // min. With a max of -90, a mean of -92 passes while a worst run of -88 fails by 2; if
            // the mean fails as well, both are listed.
            LimitRule maxOnly = rule, minOnly = rule;
            maxOnly.min.reset();
            minOnly.max.reset();
            if (rule.max)
                Hold(maxOnly, row.channel, row.unit, {s.max, bound}, QStringLiteral("worst run"),
                     &checks.limitsFailed);
            if (rule.min)
                Hold(minOnly, row.channel, row.unit, {s.min, bound}, QStringLiteral("worst run"),
                     &checks.limitsFailed);
        }
    }
    // Limits can only lower the verdict: when none failed, an earlier warning or failure stays as
    // it was.
    if (checks.limitsFailed.empty()) return;
    r->verdict = Verdict::Fail;
    QStringList reasons;
    for (const LimitFailure& f : checks.limitsFailed) reasons << f.text;
    // The limit failures go in front, so they are read first, and the earlier reasons follow
    // unchanged.
    r->verdictReasons = reasons + r->verdictReasons;
}

}  // namespace tonalyx::report
