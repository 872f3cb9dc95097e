// A private PulseAudio daemon for one test process: the loop of
// scripts/audio-loop in a folder of its own under /tmp, so that tests can
// kill and restart it without disturbing anyone else. Set up before any Qt
// audio object exists (Qt connects with the XDG_RUNTIME_DIR of that moment).
// The daemon is stopped by its process id.
#pragma once

#include "support/pulse_loop.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QThread>

#include <sys/types.h>
#include <csignal>
#include <cstdlib>

class PrivatePulseDaemon {
  public:
    PrivatePulseDaemon() {
        char folder[] = "/tmp/tonalyx-private-pulse-XXXXXX";
        if (mkdtemp(folder)) dir_ = folder;
        unsetenv("TONALYX_AUDIO_RUNTIME");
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
        QFile file(QString::fromLocal8Bit(dir_) + "/pulse/pid");
        if (!file.open(QIODevice::ReadOnly)) return false;
        pid_ = static_cast<pid_t>(file.readAll().trimmed().toLong());
        return pid_ > 0;
    }
    // Kills the daemon outright (SIGKILL) and waits until it is gone.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        for (int i = 0; i < 100 && Alive(pid_); ++i) QThread::msleep(20);
        pid_ = 0;
        // Without a parent that reaps it, the killed daemon stays a zombie
        // whose number the new daemon would take for a running one.
        QFile::remove(QString::fromLocal8Bit(dir_) + "/pulse/pid");
    }
    // Stops and continues the daemon (SIGSTOP / SIGCONT).
    void Signal(int signal) {
        if (pid_ > 0) ::kill(pid_, signal);
    }
    pid_t Pid() const { return pid_; }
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
    pid_t pid_ = 0;
};
