// The program's one JACK client: opened when first needed (never starting a
// server), with output ports for playback and input ports per capture slot,
// one per channel (two from the start, more registered when a stream opens
// with more channels; they stay until the client closes); the process, xrun and shutdown callbacks;
// the server's devices (its clients and their ports) and the connections to them. When the server
// goes away the session says so and opens a new client on the next call that needs one, so the
// program carries on once the server is back. Non-real-time threads (UI, a command's thread, the
// streams' movers); the real-time part is jack_cycle.h.
#pragma once

#include "jack_cycle.h"

#include <QString>
#include <QStringList>

#include <jack/jack.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace tonalyx::audio {

// A device on the JACK graph: one client of the server and its audio ports
// of one direction (inputs for playback, outputs for recording).
struct JackDevice {
    QString client;     // "system", "dut", ...
    QStringList ports;  // full port names, in the server's order
};

class JackSession {
  public:
    static JackSession& Instance();
    ~JackSession();

    // Opens the client when there is none, or a new one after the server
    // went away. False with the reason in *why when no server answers.
    bool Connect(QString* why = nullptr);
    // Why JACK is not available now; empty when a client is open.
    QString AbsentReason();
    // Whether the server went away since client generation `generation`.
    bool Lost(uint64_t generation) const;
    uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

    uint32_t Rate() const { return rate_.load(std::memory_order_relaxed); }
    // The steady-clock time (ns) that the cycle's frame clock counts from.
    int64_t ClockStartNs() const { return clockStartNs_; }
    JackCycle& Cycle() { return cycle_; }

    // The devices now on the graph, other than this program's client:
    // playback devices take sound (input ports), recording devices give it.
    std::vector<JackDevice> Devices(bool playback);

    // Connects `channels` playback ports, or capture slot `slot`'s ports, to
    // the device's ports (channel c to port c; a device with fewer ports
    // gives its last one to the channels beyond for recording, and nothing
    // for playback), registering the ports that are not there yet.
    // Disconnects all of the direction's ports first.
    bool ConnectPlayback(const JackDevice& device, int channels);
    bool ConnectCapture(int slot, const JackDevice& device, int channels);
    void DisconnectPlayback();
    void DisconnectCapture(int slot);
    // The latency ranges JACK reports for the connected ports, in frames.
    QString PlaybackLatencyText();
    QString CaptureLatencyText(int slot);

    // Waits until two process cycles have passed (a ring taken back is out
    // of the cycle's hands), or the server is gone, or 0.5 s.
    void WaitTwoCycles();

  private:
    JackSession();
    bool OpenLocked(QString* why);
    void CloseLocked();
    // Registers the ports of channels 0..channels-1 that are not there yet:
    // playback when `slot` < 0, else capture slot `slot`.
    bool RegisterPortsLocked(int slot, int channels);
    static int Process(jack_nframes_t frames, void* self);
    static int XrunCallback(void* self);
    static void Shutdown(jack_status_t code, const char* reason, void* self);

    mutable std::mutex mutex_;  // non-real-time calls only
    jack_client_t* client_ = nullptr;
    // Written under mutex_, read by the process cycle: a port is published
    // once registered and cleared only when the client is closed.
    std::atomic<jack_port_t*> out_[JackMaxChannels] = {};
    std::atomic<jack_port_t*> in_[JackCaptureSlots][JackMaxChannels] = {};
    JackCycle cycle_;
    std::atomic<uint32_t> rate_{0};
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> gone_{false};  // the server shut this client down
    QString lastFailure_;
    const int64_t clockStartNs_;
};

}  // namespace tonalyx::audio
