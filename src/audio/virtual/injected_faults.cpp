// Injected faults: their text, and the injector's shaping of captured frames.
#include "injected_faults.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tonalyx::audio {

namespace {

struct KindName {
    FaultKind kind;
    const char* name;
};
constexpr KindName KindNames[] = {{FaultKind::Drop, "drop"},
                                  {FaultKind::Insert, "insert"},
                                  {FaultKind::Gap, "gap"},
                                  {FaultKind::Click, "click"},
                                  {FaultKind::Level, "level"}};

bool CountsFrames(FaultKind kind) {
    return kind == FaultKind::Drop || kind == FaultKind::Insert || kind == FaultKind::Gap;
}

}  // namespace

bool FaultList::Add(const InjectedFault& fault) {
    if (count >= MaxInjectedFaults) return false;
    items[count++] = fault;
    return true;
}

int64_t FaultFrame(const InjectedFault& fault, double rate) {
    return std::llround(fault.seconds * rate);
}

bool ParseInjectedFault(const QString& text, FaultList* list, QString* error) {
    const QString item = text.trimmed();
    const int at = item.indexOf(QLatin1Char('@'));
    const int colon = item.indexOf(QLatin1Char(':'), at + 1);
    const KindName* kind = nullptr;
    for (const KindName& k : KindNames)
        if (at > 0 && item.left(at) == QLatin1String(k.name)) kind = &k;
    bool secondsOk = false, sizeOk = false;
    const double seconds = colon > at ? item.mid(at + 1, colon - at - 1).toDouble(&secondsOk) : 0.0;
    const double size = colon > at ? item.mid(colon + 1).toDouble(&sizeOk) : 0.0;
    if (!kind || !secondsOk || !sizeOk || !std::isfinite(seconds) || !std::isfinite(size)) {
        *error = QStringLiteral(
                     "glitch '%1' is not KIND@SECONDS:SIZE with KIND drop, insert, "
                     "gap, click or level")
                     .arg(item);
        return false;
    }
    const bool frames = CountsFrames(kind->kind);
    const bool sizeInRange =
        frames ? size >= 1 && size <= MaxFaultFrames && size == std::floor(size)
        : kind->kind == FaultKind::Click ? size >= -120 && size <= 0
                                         : size >= -60 && size <= 20 && size != 0;
    if (seconds < 0 || seconds > 1e6 || !sizeInRange) {
        *error =
            QStringLiteral("glitch '%1': the time must lie from 0 to 1000000 s and the size %2")
                .arg(item, frames
                               ? QStringLiteral("be whole frames from 1 to %1").arg(MaxFaultFrames)
                           : kind->kind == FaultKind::Click
                               ? QStringLiteral("lie from -120 to 0 dBFS")
                               : QStringLiteral("lie from -60 to 20 dB, not 0"));
        return false;
    }
    if (!list->Add({kind->kind, seconds, size, ~0u})) {
        *error = QStringLiteral("at most %1 glitches can be injected").arg(MaxInjectedFaults);
        return false;
    }
    return true;
}

QString InjectedFaultsText(const FaultList& list) {
    QStringList items;
    for (int i = 0; i < list.count; ++i) {
        const InjectedFault& f = list.items[i];
        for (const KindName& k : KindNames)
            if (k.kind == f.kind)
                items << QStringLiteral("%1@%2:%3")
                             .arg(QLatin1String(k.name))
                             .arg(f.seconds, 0, 'g', 12)
                             .arg(f.size, 0, 'g', 12);
    }
    return items.join(QLatin1Char(','));
}

// ---- The injector -------------------------------------------------------------------

void FaultInjector::Reset(const FaultList& list, double rate, int channels, double fullScale) {
    count_ = list.count;
    std::copy(list.items.begin(), list.items.begin() + count_, faults_.begin());
    std::stable_sort(
        faults_.begin(), faults_.begin() + count_,
        [](const InjectedFault& a, const InjectedFault& b) { return a.seconds < b.seconds; });
    for (int i = 0; i < count_; ++i) at_[i] = FaultFrame(faults_[i], rate);
    next_ = 0;
    channels_ = channels;
    fullScale_ = fullScale;
    captured_ = 0;
    dropLeft_ = 0;
    gapEnd_ = 0;
    gapChannels_ = 0;
    clickAt_ = -1;
    gain_.assign(channels, 1.0);
    shaped_.assign(channels, 0.0);
    const bool repeats =
        std::any_of(faults_.begin(), faults_.begin() + count_,
                    [](const InjectedFault& f) { return f.kind == FaultKind::Insert; });
    kept_.assign(repeats ? static_cast<size_t>(MaxFaultFrames + 1) * channels : 0, 0.0);
}

int64_t FaultInjector::Frames(const InjectedFault& f) const {
    return std::clamp<int64_t>(std::llround(f.size), 1, MaxFaultFrames);
}

void FaultInjector::Arm(const InjectedFault& f) {
    switch (f.kind) {
        case FaultKind::Gap:
            gapEnd_ = captured_ + Frames(f);
            gapChannels_ = f.channels;
            break;
        case FaultKind::Click:
            clickAt_ = captured_;
            clickValue_ = fullScale_ * std::pow(10.0, f.size / 20.0);
            clickChannels_ = f.channels;
            break;
        case FaultKind::Level:
            for (int c = 0; c < channels_; ++c)
                if (f.channels & (1u << c)) gain_[c] *= std::pow(10.0, f.size / 20.0);
            break;
        case FaultKind::Drop:
        case FaultKind::Insert:
            break;
    }
}

double* FaultInjector::Shape(const double* frame) {
    for (int c = 0; c < channels_; ++c) {
        const uint32_t bit = 1u << c;
        double v = frame[c] * gain_[c];
        if (captured_ < gapEnd_ && (gapChannels_ & bit)) v = 0.0;
        if (captured_ == clickAt_ && (clickChannels_ & bit)) v += clickValue_;
        shaped_[c] = v;
    }
    return shaped_.data();
}

void FaultInjector::Keep(const double* frame) {
    if (!kept_.empty()) {
        const size_t slot = static_cast<size_t>(captured_ % (MaxFaultFrames + 1)) * channels_;
        std::copy(frame, frame + channels_, kept_.begin() + slot);
    }
    ++captured_;
}

const double* FaultInjector::Kept(int64_t captured) const {
    return &kept_[static_cast<size_t>(captured % (MaxFaultFrames + 1)) * channels_];
}

}  // namespace tonalyx::audio
