// The report's checks from the command line.
#include "report_plan.h"

#include "cli_support.h"

#include <QFileInfo>

using namespace tonalyx::report;

namespace tonalyx::cli {

namespace {

const QString LimitsOption = QStringLiteral("limits");
const QString CompareOption = QStringLiteral("compare");
const QString ToleranceOption = QStringLiteral("tolerance");
const QString RepeatOption = QStringLiteral("repeat");

}  // namespace

void AddLimitsOption(QCommandLineParser& parser) {
    parser.addOption({LimitsOption,
                      QStringLiteral("Hold the figures to the limits in this TOML file "
                                     "([[limit]] tables of key, channel, min, max, unit); any "
                                     "broken limit fails the verdict (status 3)."),
                      QStringLiteral("file")});
}

void AddReportPlanOptions(QCommandLineParser& parser) {
    AddLimitsOption(parser);
    parser.addOption({CompareOption,
                      QStringLiteral("Put every figure and the response beside this baseline "
                                     "report.json; a figure in dB or dBFS or a response point "
                                     "beyond the tolerance fails the verdict (status 3)."),
                      QStringLiteral("baseline.json")});
    parser.addOption({ToleranceOption,
                      QStringLiteral("With --compare: the tolerance, dB (default %1).")
                          .arg(QString::number(DefaultToleranceDb, 'f', 1)),
                      QStringLiteral("db")});
    parser.addOption({RepeatOption,
                      QStringLiteral("Run N times (1 to 100): every figure as mean, minimum, "
                                     "maximum and standard deviation of the runs that did not "
                                     "fail; limits hold the mean and the worst run."),
                      QStringLiteral("n")});
}

std::optional<LimitSet> LimitsFrom(const CliContext& context, const QStringList& channels) {
    if (!context.parser->isSet(LimitsOption)) return std::nullopt;
    const QString path = context.parser->value(LimitsOption);
    if (!QFileInfo(path).isFile())
        throw CliError{ExitRunFailed, QStringLiteral("cannot read the limits file %1").arg(path)};
    LimitSet limits;
    QString error;
    if (!ReadLimitsFile(path, &limits, &error, channels)) {
        const bool unreadable = error.startsWith(QStringLiteral("cannot read"));
        throw CliError{unreadable ? ExitRunFailed : ExitUsage, error};
    }
    return limits;
}

ReportPlan ReportPlanFrom(const CliContext& context, const QStringList& channels) {
    ReportPlan plan;
    plan.limits = LimitsFrom(context, channels);
    if (context.parser->isSet(ToleranceOption) && !context.parser->isSet(CompareOption))
        throw CliError{ExitUsage, QStringLiteral("--tolerance needs --compare")};
    plan.toleranceDb = NumberOption(context, ToleranceOption, 0.0, 100.0, DefaultToleranceDb);
    if (context.parser->isSet(CompareOption)) {
        Baseline baseline;
        QString error;
        const QString path = context.parser->value(CompareOption);
        if (!ReadBaselineFile(path, &baseline, &error))
            throw CliError{QFileInfo(path).isFile() ? ExitUsage : ExitRunFailed, error};
        plan.baseline = std::move(baseline);
    }
    const double repeat = NumberOption(context, RepeatOption, 1.0, 100.0, 1.0);
    if (repeat != std::floor(repeat))
        throw CliError{ExitUsage, QStringLiteral("--repeat must be a whole number of runs")};
    plan.repeat = static_cast<int>(repeat);
    return plan;
}

void ApplyReportPlan(const ReportPlan& plan, ReportResults* results) {
    if (!results->measured) return;  // nothing to hold to anything
    if (plan.baseline) CompareWithBaseline(*plan.baseline, plan.toleranceDb, results);
    if (plan.limits) ApplyLimits(*plan.limits, results);
}

int ReportExitStatus(const ReportResults& results) {
    if (!results.ok) return ExitRunFailed;
    return results.checks.Failed() ? ExitChecksFailed : ExitSuccess;
}

}  // namespace tonalyx::cli
