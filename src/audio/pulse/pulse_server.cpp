// The context, its change events and the watch thread (see pulse_server.h).
//
// Hand-over between the callbacks and the watch thread: a callback sets a
// flag under the mainloop lock (which the mainloop thread holds while it runs
// callbacks) and writes to the eventfd; the watch thread wakes, takes the
// lock, acts on the flags and goes back to sleep. The watch thread sleeps
// with no timeout while connected, so an idle program costs nothing here.
#include "pulse_server.h"

#include "pulse_stream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tonalyx::audio {

namespace {

// Reconnect attempts after the server went away: the first soon, then each
// twice as late, at most once a second.
constexpr int FirstRetryMs = 100;
constexpr int LongestRetryMs = 1000;
// How long the first list waits for the first connection attempt.
constexpr std::chrono::milliseconds FirstAttemptWait{2000};

void CopyText(char* to, const char* from, size_t size) {
    if (!from) from = "";
    std::strncpy(to, from, size - 1);
    to[size - 1] = '\0';
}

}  // namespace

PulseServer& PulseServer::Instance() {
    static PulseServer* server = new PulseServer;  // lives to the end of the process
    return *server;
}

PulseServer::PulseServer() {
    streams_.reserve(64);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    mainloop_ = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(mainloop_, "pulse mainloop");
    pa_threaded_mainloop_start(mainloop_);
    watch_ = std::thread([this] { WatchLoop(); });
    watch_.detach();  // lives as long as the process
}

void PulseServer::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

void PulseServer::WatchLoop() {
    int retryMs = FirstRetryMs;
    bool waitingToRetry = false;
    auto nextAttempt = std::chrono::steady_clock::now();
    for (;;) {
        bool again = false;  // a connection attempt failed at once: handle it now
        {
            PulseLock lock(mainloop_);
            if (gone_) {
                if (!attemptSettled_) {
                    attemptSettled_ = true;
                    firstAttemptDone_.store(true);
                }
                DropContext();
                for (PulseStream* stream : streams_) stream->DropDeadStream();
                if (!waitingToRetry) {
                    waitingToRetry = true;
                    nextAttempt =
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(retryMs);
                    retryMs = std::min(retryMs * 2, LongestRetryMs);
                }
            }
            if (!context_ && (!waitingToRetry || std::chrono::steady_clock::now() >= nextAttempt)) {
                waitingToRetry = false;
                Connect();
                again = gone_;
            }
            if (ready_) {
                retryMs = FirstRetryMs;
                if (!subscribed_) {
                    subscribed_ = true;
                    pa_context_set_subscribe_callback(context_, &ServerChanged, this);
                    const auto mask = static_cast<pa_subscription_mask_t>(
                        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                        PA_SUBSCRIPTION_MASK_SERVER);
                    if (pa_operation* op = pa_context_subscribe(context_, mask, nullptr, nullptr))
                        pa_operation_unref(op);
                    sinks_.again = sources_.again = true;
                }
                AskForLists();
                if (sinks_.fresh && sources_.fresh) {
                    if (!attemptSettled_) {
                        attemptSettled_ = true;
                        firstAttemptDone_.store(true);
                    }
                    ReopenStreams();
                }
            }
        }
        if (again) continue;
        int timeoutMs = -1;
        if (waitingToRetry)
            timeoutMs = static_cast<int>(
                std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(
                                           nextAttempt - std::chrono::steady_clock::now())
                                           .count()));
        pollfd wait{wakeFd_, POLLIN, 0};
        if (poll(&wait, 1, timeoutMs) > 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
        }
    }
}

void PulseServer::Connect() {
    ready_ = gone_ = subscribed_ = false;
    sinks_ = {};
    sources_ = {};
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "Tonalyx");
    if (!context_) {
        gone_ = true;
        return;
    }
    pa_context_set_state_callback(context_, &ContextState, this);
    // Never start a server of our own: the one of this session or none.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) gone_ = true;
}

void PulseServer::DropContext() {
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    ready_ = gone_ = subscribed_ = serverInfoInFlight_ = false;
    sinks_.published.count = sources_.published.count = 0;
    sinks_.inFlight = sources_.inFlight = false;
    sinks_.fresh = sources_.fresh = false;
    defaultSink_[0] = defaultSource_[0] = '\0';
}

void PulseServer::AskForLists() {
    auto ask = [this](List& list, auto request, auto callback) {
        if (!list.again || list.inFlight) return;
        list.again = false;
        list.gathering.count = 0;
        if (pa_operation* op = request(context_, callback, this)) {
            list.inFlight = true;
            pa_operation_unref(op);
        }
    };
    const bool serverToo = sinks_.again || sources_.again;
    ask(sinks_, &pa_context_get_sink_info_list, &SinkInfo);
    ask(sources_, &pa_context_get_source_info_list, &SourceInfo);
    if (serverToo && !serverInfoInFlight_)
        if (pa_operation* op = pa_context_get_server_info(context_, &ServerInfo, this)) {
            serverInfoInFlight_ = true;
            pa_operation_unref(op);
        }
}

void PulseServer::ReopenStreams() {
    for (PulseStream* stream : streams_) stream->ReopenIfWanted();
}

// ---- Callbacks: mainloop thread, under its lock; no allocation. ----

void PulseServer::ContextState(pa_context* context, void* self) {
    auto* server = static_cast<PulseServer*>(self);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            server->ready_ = true;
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // The lists empty at once, so that the device watch sees the
            // devices go with the server.
            server->ready_ = false;
            server->gone_ = true;
            server->sinks_.published.count = server->sources_.published.count = 0;
            server->defaultSink_[0] = server->defaultSource_[0] = '\0';
            break;
        default:
            return;
    }
    pa_threaded_mainloop_signal(server->mainloop_, 0);
    server->Wake();
}

void PulseServer::ServerChanged(pa_context*, pa_subscription_event_type_t type, uint32_t,
                                void* self) {
    auto* server = static_cast<PulseServer*>(self);
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
        case PA_SUBSCRIPTION_EVENT_SINK:
            server->sinks_.again = true;
            break;
        case PA_SUBSCRIPTION_EVENT_SOURCE:
            server->sources_.again = true;
            break;
        default:  // the server: its defaults may have changed
            server->sinks_.again = server->sources_.again = true;
            break;
    }
    server->Wake();
}

void PulseServer::Gather(List& list, int eol, const char* name, const char* description,
                         const pa_sample_spec& sampleSpec, bool monitor) {
    if (eol) {
        list.inFlight = false;
        if (eol > 0) {  // complete (a failed list keeps the last one)
            list.published = list.gathering;
            list.fresh = true;
        }
        pa_threaded_mainloop_signal(mainloop_, 0);
        Wake();
        return;
    }
    if (list.gathering.count >= MaxDevices) return;
    Entry& entry = list.gathering.entries[list.gathering.count++];
    CopyText(entry.name, name, NameBytes);
    CopyText(entry.description, description, NameBytes);
    entry.sampleSpec = sampleSpec;
    entry.monitor = monitor;
}

void PulseServer::SinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* server = static_cast<PulseServer*>(self);
    if (info || eol)
        server->Gather(server->sinks_, eol, info ? info->name : nullptr,
                       info ? info->description : nullptr,
                       info ? info->sample_spec : pa_sample_spec{}, false);
}

void PulseServer::SourceInfo(pa_context*, const pa_source_info* info, int eol, void* self) {
    auto* server = static_cast<PulseServer*>(self);
    if (info || eol)
        server->Gather(server->sources_, eol, info ? info->name : nullptr,
                       info ? info->description : nullptr,
                       info ? info->sample_spec : pa_sample_spec{},
                       info && info->monitor_of_sink != PA_INVALID_INDEX);
}

void PulseServer::ServerInfo(pa_context*, const pa_server_info* info, void* self) {
    auto* server = static_cast<PulseServer*>(self);
    server->serverInfoInFlight_ = false;
    if (info) {
        CopyText(server->defaultSink_, info->default_sink_name, NameBytes);
        CopyText(server->defaultSource_, info->default_source_name, NameBytes);
    }
    pa_threaded_mainloop_signal(server->mainloop_, 0);
}

// ---- Readers: any thread but the mainloop's. ----

void PulseServer::WaitForFirstAttempt() {
    const auto deadline = std::chrono::steady_clock::now() + FirstAttemptWait;
    while (!firstAttemptDone_.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

pa_context* PulseServer::ReadyContext() const { return ready_ ? context_ : nullptr; }

std::vector<PulseDevice> PulseServer::Copy(const List& list) {
    std::vector<PulseDevice> devices;
    for (int i = 0; i < list.published.count; ++i) {
        const Entry& e = list.published.entries[i];
        devices.push_back(
            {QByteArray(e.name), QString::fromUtf8(e.description), e.sampleSpec, e.monitor});
    }
    return devices;
}

std::vector<PulseDevice> PulseServer::Sinks() {
    WaitForFirstAttempt();
    PulseLock lock(mainloop_);
    return Copy(sinks_);
}

std::vector<PulseDevice> PulseServer::Sources() {
    WaitForFirstAttempt();
    PulseLock lock(mainloop_);
    return Copy(sources_);
}

QByteArray PulseServer::DefaultSink() {
    WaitForFirstAttempt();
    PulseLock lock(mainloop_);
    return QByteArray(defaultSink_);
}

QByteArray PulseServer::DefaultSource() {
    WaitForFirstAttempt();
    PulseLock lock(mainloop_);
    return QByteArray(defaultSource_);
}

bool PulseServer::Listed(const List& list, const QByteArray& name) {
    for (int i = 0; i < list.published.count; ++i)
        if (name == list.published.entries[i].name) return true;
    return false;
}

bool PulseServer::SinkListed(const QByteArray& name) const { return Listed(sinks_, name); }

bool PulseServer::SourceListed(const QByteArray& name) const { return Listed(sources_, name); }

void PulseServer::Register(PulseStream* stream) { streams_.push_back(stream); }

void PulseServer::Unregister(PulseStream* stream) {
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

}  // namespace tonalyx::audio
