// A private sound server for one test process: the loop of scripts/audio-loop
// (PulseAudio) or scripts/pipewire-loop (PipeWire, its session bus and its
// Pulse server), as TONALYX_AUDIO_SERVER says, in a folder of its own under
// /tmp, so that tests can kill and restart it without disturbing anyone else.
// Set up before the first device is listed (the process connects with the
// XDG_RUNTIME_DIR of that moment). The server is stopped by its process ids.
#pragma once

#include "support/pulse_loop.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/types.h>
#include <csignal>
#include <cstdlib>
#include <vector>

class PrivatePulseDaemon {
  public:
    PrivatePulseDaemon() {
        char folder[] = "/tmp/tonalyx-private-pulse-XXXXXX";
        if (mkdtemp(folder)) dir_ = folder;
        unsetenv("TONALYX_AUDIO_RUNTIME");
        unsetenv("TONALYX_PIPEWIRE_RUNTIME");
        setenv("XDG_RUNTIME_DIR", dir_.constData(), 1);
    }
    ~PrivatePulseDaemon() {
        Kill();
        if (!dir_.isEmpty()) QDir(QString::fromLocal8Bit(dir_)).removeRecursively();
    }
    PrivatePulseDaemon(const PrivatePulseDaemon&) = delete;
    PrivatePulseDaemon& operator=(const PrivatePulseDaemon&) = delete;

    // Starts the loop in the private folder; true when it answers.
    bool Start() {
        EnsurePulseLoop();  // honours the XDG_RUNTIME_DIR set above
        pids_.clear();
        QFile file(QString::fromLocal8Bit(dir_) +
                   (OnPipeWire() ? QStringLiteral("/loop-pids") : QStringLiteral("/pulse/pid")));
        if (!file.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (const long pid = line.trimmed().toLong(); pid > 0)
                pids_.push_back(static_cast<pid_t>(pid));
        return !pids_.empty() && PulseServerAnswers();
    }
    // Kills the server outright (SIGKILL; on PipeWire every process of it)
    // and waits until it is gone.
    void Kill() {
        for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (const pid_t pid : pids_)
            for (int i = 0; i < 100 && Alive(pid); ++i) QThread::msleep(20);
        pids_.clear();
        // Without a parent that reaps it, the killed daemon stays a zombie
        // whose number the new daemon would take for a running one.
        QFile::remove(QString::fromLocal8Bit(dir_) + "/pulse/pid");
        QFile::remove(QString::fromLocal8Bit(dir_) + "/loop-pids");
    }
    // Stops and continues the server (SIGSTOP / SIGCONT).
    void Signal(int signal) {
        for (const pid_t pid : pids_) ::kill(pid, signal);
    }
    QByteArray Dir() const { return dir_; }

  private:
    // Running, and not only a zombie waiting for its parent.
    static bool Alive(pid_t pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        return close >= 0 && close + 2 < text.size() && text[close + 2] != 'Z';
    }

    QByteArray dir_;
    std::vector<pid_t> pids_;
};
