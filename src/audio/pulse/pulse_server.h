// The connection to the sound server (PulseAudio, or PipeWire's Pulse server)
// through libpulse: one threaded mainloop and one context for the process,
// the server's sinks and sources kept current from its change events, and a
// watch thread that connects, reconnects with backoff after the server went
// away, asks for fresh lists and reopens the streams that were open.
//
// Threads: the mainloop thread runs every libpulse callback with the
// mainloop lock held; the watch thread and the UI thread take that lock for
// their (short) work on the context. Callbacks only copy into fixed tables,
// set flags and wake the watch thread through an eventfd: they never
// allocate, never wait for another lock and never log.
#pragma once

#include <pulse/pulseaudio.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace tonalyx::audio {

class PulseStream;

// Holds the mainloop lock for a scope (not on the mainloop thread).
class PulseLock {
  public:
    explicit PulseLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) {
        pa_threaded_mainloop_lock(mainloop_);
    }
    ~PulseLock() { pa_threaded_mainloop_unlock(mainloop_); }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

  private:
    pa_threaded_mainloop* mainloop_;
};

// A sink or a source as the server describes it.
struct PulseDevice {
    QByteArray name;      // the server's name: what a stream connects to
    QString description;  // what a person reads
    pa_sample_spec sampleSpec{};
    bool monitor = false;  // a source that is the monitor of a sink
};

class PulseServer {
  public:
    // Starts the mainloop and the watch thread on first use; lives to the
    // end of the process.
    static PulseServer& Instance();

    pa_threaded_mainloop* Mainloop() const { return mainloop_; }

    // Under the mainloop lock: the context while it is ready, else nullptr.
    pa_context* ReadyContext() const;

    // Any thread but the mainloop's: the server's devices in its own order,
    // and the names of its defaults (empty when none or not connected). The
    // first call after start waits for the first connection attempt to
    // settle (at most 2 s), so that a server that is there is listed.
    std::vector<PulseDevice> Sinks();
    std::vector<PulseDevice> Sources();
    QByteArray DefaultSink();
    QByteArray DefaultSource();

    // Under the mainloop lock: streams the watch thread reopens after the
    // server or their device came back.
    void Register(PulseStream* stream);
    void Unregister(PulseStream* stream);

    // Under the mainloop lock: whether `name` is listed now.
    bool SinkListed(const QByteArray& name) const;
    bool SourceListed(const QByteArray& name) const;

    // Any thread, also a callback: wakes the watch thread.
    void Wake();

  private:
    PulseServer();
    ~PulseServer() = delete;

    // Fixed tables that the info callbacks fill without allocating.
    static constexpr int MaxDevices = 64;
    static constexpr int NameBytes = 256;
    struct Entry {
        char name[NameBytes];
        char description[NameBytes];
        pa_sample_spec sampleSpec;
        bool monitor;
    };
    struct Table {
        int count = 0;
        Entry entries[MaxDevices];
    };
    // One list kind: what the callbacks gather, and what was last complete.
    struct List {
        Table gathering;
        Table published;
        bool inFlight = false;  // a list operation is running
        bool again = false;     // a change came while it ran: ask once more
        bool fresh = false;     // published since the context became ready
    };

    void WatchLoop();
    void Connect();
    void DropContext();
    void AskForLists();
    void ReopenStreams();
    void WaitForFirstAttempt();
    std::vector<PulseDevice> Copy(const List& list);
    static bool Listed(const List& list, const QByteArray& name);

    // An info callback's entry (or, with eol, the end of the list).
    void Gather(List& list, int eol, const char* name, const char* description,
                const pa_sample_spec& sampleSpec, bool monitor);

    static void ContextState(pa_context* context, void* self);
    static void ServerChanged(pa_context* context, pa_subscription_event_type_t type,
                              uint32_t index, void* self);
    static void SinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void SourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self);
    static void ServerInfo(pa_context* context, const pa_server_info* info, void* self);

    pa_threaded_mainloop* mainloop_ = nullptr;
    int wakeFd_ = -1;
    std::thread watch_;

    // Under the mainloop lock.
    pa_context* context_ = nullptr;
    bool ready_ = false;       // the context reached READY
    bool gone_ = false;        // the context failed or ended: drop it
    bool subscribed_ = false;  // subscription and first lists asked for
    bool serverInfoInFlight_ = false;
    bool attemptSettled_ = false;  // the first attempt ended either way
    List sinks_, sources_;
    char defaultSink_[NameBytes] = {};
    char defaultSource_[NameBytes] = {};
    std::vector<PulseStream*> streams_;  // reserved at start: no allocation in callbacks
    std::atomic<bool> firstAttemptDone_{false};
};

}  // namespace tonalyx::audio
