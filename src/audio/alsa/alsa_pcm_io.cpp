// Setting a PCM up and moving its frames (see alsa_pcm_io.h).
#include "alsa_pcm_io.h"

#include "alsa_open_text.h"
#include "alsa_pcm_catalog.h"
#include "alsa_sample_format.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

namespace tonalyx::audio {

namespace {

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t Ns(const snd_htimestamp_t& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Sets exactly `period` and `buffer` on `hw`, or leaves it as it was.
bool SetExactSizes(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, snd_pcm_uframes_t period,
                   snd_pcm_uframes_t buffer) {
    snd_pcm_hw_params_t* trial = nullptr;
    snd_pcm_hw_params_alloca(&trial);
    snd_pcm_hw_params_copy(trial, hw);
    if (snd_pcm_hw_params_set_period_size(pcm, trial, period, 0) < 0 ||
        snd_pcm_hw_params_set_buffer_size(pcm, trial, buffer) < 0)
        return false;
    snd_pcm_hw_params_copy(hw, trial);
    return true;
}

QString Ms(snd_pcm_uframes_t frames, uint32_t rate) {
    return QString::number(frames * 1000.0 / rate, 'f', 1);
}

// What was asked and what `hw` (format, channels and rate set) allows.
QString ExactSizesRefusal(const QString& name, uint32_t rate, snd_pcm_uframes_t period,
                          snd_pcm_uframes_t buffer, const snd_pcm_hw_params_t* hw) {
    snd_pcm_uframes_t periodMin = 0, periodMax = 0;
    unsigned periodsMin = 0, periodsMax = 0;
    int dir = 0;
    snd_pcm_hw_params_get_period_size_min(hw, &periodMin, &dir);
    snd_pcm_hw_params_get_period_size_max(hw, &periodMax, &dir);
    snd_pcm_hw_params_get_periods_min(hw, &periodsMin, &dir);
    snd_pcm_hw_params_get_periods_max(hw, &periodsMax, &dir);
    return QStringLiteral(
               "The ALSA PCM '%1' does not take periods of %2 frames (%3 ms) in a buffer of %4 "
               "frames (%5 ms) at %6 Hz; it takes periods of %7-%8 frames (%9-%10 ms), %11-%12 "
               "of them in the buffer.")
        .arg(name)
        .arg(period)
        .arg(Ms(period, rate))
        .arg(buffer)
        .arg(Ms(buffer, rate))
        .arg(rate)
        .arg(periodMin)
        .arg(periodMax)
        .arg(Ms(periodMin, rate), Ms(periodMax, rate))
        .arg(periodsMin)
        .arg(periodsMax);
}

}  // namespace

AlsaStreamSizes AlsaSizesFor(uint32_t rate, int bufferMs) {
    const auto buffer =
        static_cast<uint32_t>(static_cast<uint64_t>(rate) * std::max(bufferMs, 4) / 1000);
    return {std::max<uint32_t>(buffer / 4, 16), std::max<uint32_t>(buffer, 64)};
}

AlsaStreamSizes AlsaChosenSizes(uint32_t rate, double periodMs, double bufferMs) {
    const auto frames = [rate](double ms) {
        return static_cast<uint32_t>(std::max<long long>(1, std::llround(rate * ms / 1000.0)));
    };
    // A buffer of whole periods stays so in frames (many PCMs take only that).
    const double periods = bufferMs / periodMs;
    const uint32_t period = frames(periodMs);
    if (std::abs(periods - std::round(periods)) < 1e-6)
        return {period, period * static_cast<uint32_t>(std::lround(periods)), true};
    return {period, frames(bufferMs), true};
}

int AlsaPcmIo::Open(const QString& name, snd_pcm_stream_t direction, const WaveFormat& format,
                    AlsaStreamSizes sizes, std::unique_ptr<AlsaPcmIo>* io, QString* why) {
    SilenceAlsaLibMessages();
    const auto refused = [&] {
        *why = AlsaRefusalText(name, format, AlsaCapsText(ProbeAlsaPcm(name, direction)));
        return WaveErrorBadFormat;
    };
    snd_pcm_format_t alsaFormat{};
    if (!AlsaFormatOf(format, &alsaFormat)) return refused();
    snd_pcm_t* pcm = nullptr;
    if (const int error =
            snd_pcm_open(&pcm, name.toUtf8().constData(), direction, SND_PCM_NONBLOCK);
        error < 0) {
        *why = QStringLiteral("The ALSA PCM '%1' could not be opened: %2")
                   .arg(name, AlsaOpenErrorText(error));
        return AlsaOpenErrorCode(error);
    }
    std::unique_ptr<AlsaPcmIo> opened(new AlsaPcmIo(pcm, direction == SND_PCM_STREAM_PLAYBACK));
    opened->Look(0);
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, alsaFormat) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, format.channels) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, format.samplesPerSec, 0) < 0) {
        opened.reset();  // the PCM is probed closed
        return refused();
    }
    snd_pcm_uframes_t period = sizes.periodFrames, buffer = sizes.bufferFrames;
    if (sizes.exact) {
        if (!SetExactSizes(pcm, hw, period, buffer)) {
            *why = ExactSizesRefusal(name, format.samplesPerSec, period, buffer, hw);
            return WaveErrorBadFormat;
        }
    } else {
        snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
        snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr);
    }
    if (const int error = snd_pcm_hw_params(pcm, hw); error < 0) {
        *why = QStringLiteral("The ALSA PCM '%1' refused %2 frames of buffer in periods of %3: %4")
                   .arg(name)
                   .arg(sizes.bufferFrames)
                   .arg(sizes.periodFrames)
                   .arg(QString::fromUtf8(snd_strerror(error)));
        return WaveErrorGeneric;
    }
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    opened->format_ = alsaFormat;
    opened->channels_ = format.channels;
    opened->rate_ = format.samplesPerSec;
    opened->frameBytes_ = format.blockAlign;
    opened->sizes_ = {static_cast<uint32_t>(period), static_cast<uint32_t>(buffer)};

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_sw_params_current(pcm, sw);
    // Playback starts with its first period; capture when the stream starts it.
    snd_pcm_sw_params_set_start_threshold(pcm, sw, opened->playback_ ? period : buffer * 2);
    snd_pcm_sw_params_set_avail_min(pcm, sw, period);
    snd_pcm_sw_params_set_tstamp_mode(pcm, sw, SND_PCM_TSTAMP_ENABLE);
    snd_pcm_sw_params_set_tstamp_type(pcm, sw, SND_PCM_TSTAMP_TYPE_MONOTONIC);
    if (const int error = snd_pcm_sw_params(pcm, sw); error < 0) {
        *why = QStringLiteral("The ALSA PCM '%1' refused its start settings: %2")
                   .arg(name, QString::fromUtf8(snd_strerror(error)));
        return WaveErrorGeneric;
    }
    if (const int error = snd_pcm_prepare(pcm); error < 0) {
        *why = QStringLiteral("The ALSA PCM '%1' could not be prepared: %2")
                   .arg(name, QString::fromUtf8(snd_strerror(error)));
        return WaveErrorGeneric;
    }
    *io = std::move(opened);
    return WaveOk;
}

AlsaPcmIo::~AlsaPcmIo() {
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
}

void AlsaPcmIo::EndTransfer(uint32_t frames) {
    transferred_.fetch_add(frames, std::memory_order_relaxed);
    sequence_.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t AlsaPcmIo::Ready() {
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
    if (avail < 0) {
        Recover(static_cast<int>(avail));
        return 0;
    }
    if (!playback_) Look(static_cast<uint32_t>(avail));
    return static_cast<uint32_t>(avail);
}

uint32_t AlsaPcmIo::Queued() {
    const uint32_t room = Ready();
    return room >= sizes_.bufferFrames ? 0 : sizes_.bufferFrames - room;
}

uint32_t AlsaPcmIo::Write(const char* data, uint32_t frames) {
    BeginTransfer();
    const snd_pcm_sframes_t done = snd_pcm_writei(pcm_, data, frames);
    EndTransfer(done > 0 ? static_cast<uint32_t>(done) : 0);
    if (done < 0) {
        Recover(static_cast<int>(done));
        return 0;
    }
    return static_cast<uint32_t>(done);
}

uint32_t AlsaPcmIo::Read(char* data, uint32_t frames) {
    BeginTransfer();
    const snd_pcm_sframes_t done = snd_pcm_readi(pcm_, data, frames);
    EndTransfer(done > 0 ? static_cast<uint32_t>(done) : 0);
    if (done < 0) {
        Recover(static_cast<int>(done));
        return 0;
    }
    unreadAtLook_ -= std::min<uint64_t>(unreadAtLook_, static_cast<uint64_t>(done));
    return static_cast<uint32_t>(done);
}

void AlsaPcmIo::Wait(int ms) {
    if (const int result = snd_pcm_wait(pcm_, ms); result < 0) Recover(result);
}

void AlsaPcmIo::StartCapture() {
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm_);
    Look(0);
}

void AlsaPcmIo::Look(uint32_t unread) {
    lookNs_ = SteadyNowNs();
    unreadAtLook_ = unread;
}

void AlsaPcmIo::Restart() {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    transferred_.store(0, std::memory_order_relaxed);
    Look(0);
}

void AlsaPcmIo::Recover(int error) {
    if (error == -EAGAIN || error == -EINTR) return;
    if (error == -EPIPE || error == -ESTRPIPE) {
        xruns_.fetch_add(1, std::memory_order_relaxed);
        // Capture: the recovery drops what the buffer held, and what came
        // while the PCM stood never arrived. Everything that came after the
        // last look is unread, so what is lost is what that look left
        // unread plus the frames of the time since it, on this thread's
        // clock: plugin PCMs do not all stamp the moment they stopped.
        if (!playback_) {
            const int64_t sinceLook = std::max<int64_t>(0, SteadyNowNs() - lookNs_);
            const uint64_t lost =
                unreadAtLook_ +
                static_cast<uint64_t>(std::llround(static_cast<double>(sinceLook) * 1e-9 * rate_));
            lost_.fetch_add(std::max<uint64_t>(1, lost), std::memory_order_relaxed);
        }
    }
    if (snd_pcm_recover(pcm_, error, 1) < 0) {
        gone_.store(true, std::memory_order_relaxed);
        return;
    }
    if (!playback_) StartCapture();
}

bool AlsaPcmIo::ClockReading(StreamClockReading* reading) {
    snd_pcm_status_t* status = nullptr;
    snd_pcm_status_alloca(&status);
    const uint64_t before = sequence_.load();
    if (before & 1) return false;
    if (snd_pcm_status(pcm_, status) < 0) return false;
    const int64_t frames = transferred_.load();
    if (sequence_.load() != before) return false;
    if (snd_pcm_status_get_state(status) != SND_PCM_STATE_RUNNING) return false;
    snd_htimestamp_t at{};
    snd_pcm_status_get_htstamp(status, &at);
    const int64_t atNs = Ns(at) > 0 ? Ns(at) : SteadyNowNs();
    const int64_t delay = snd_pcm_status_get_delay(status);
    // Playback: the frame at the converter now is `delay` behind the last
    // written; capture: `delay` captured frames wait beyond the last read.
    const int64_t frameNow = playback_ ? frames - delay : frames + delay;
    reading->atNs = atNs;
    reading->firstFrameNs = atNs - static_cast<int64_t>(std::llround(frameNow * 1e9 / rate_));
    return true;
}

}  // namespace tonalyx::audio
