// Names of the verdict and of the event kinds, as the outputs spell them.
#include "report/report_results.h"

namespace tonalyx::report {

QString VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Pass:
            return QStringLiteral("pass");
        case Verdict::Warn:
            return QStringLiteral("warn");
        case Verdict::Fail:
            return QStringLiteral("fail");
    }
    return {};
}

QString EventKindName(EventKind kind) {
    switch (kind) {
        case EventKind::Drop:
            return QStringLiteral("drop");
        case EventKind::Repeat:
            return QStringLiteral("repeat");
        case EventKind::Gap:
            return QStringLiteral("gap");
        case EventKind::Click:
            return QStringLiteral("click");
    }
    return {};
}

QString ReportResults::ChannelName(int c) const {
    if (ChosenChannels())
        return c >= 0 && c < channelNames.size() ? channelNames[c] : QStringLiteral("all");
    return c < 0    ? QStringLiteral("both")
           : c == 0 ? QStringLiteral("left")
                    : QStringLiteral("right");
}

}  // namespace tonalyx::report
