// The tests' private ALSA configuration (see alsa_test_config.h).
#include "alsa_test_config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

AlsaTestConfig UseAlsaTestConfig(const QString& pulseServer) {
    static QTemporaryDir dir;  // lives as long as the test program
    AlsaTestConfig config{dir.path(), dir.filePath(QStringLiteral("played.raw"))};
    QString text = QStringLiteral(R"(
pcm_type.tonalyx_clocked { lib "%1" }
pcm.tonalyx_null { type null hint { show on description "Test null" } }
pcm.tonalyx_clocked44 { type tonalyx_clocked rate 44100 hint { show on description "Test clock 44100" } }
pcm.tonalyx_clocked48 { type tonalyx_clocked rate 48000 hint { show on description "Test clock 48000" } }
pcm.tonalyx_busy { type tonalyx_clocked busy true hint { show on description "Test busy card" } }
pcm.tonalyx_file {
    type file
    slave.pcm "tonalyx_clocked44"
    file "%2"
    format "raw"
    hint { show on description "Test file" }
}
)")
                       .arg(QStringLiteral(TONALYX_CLOCKED_PCM_MODULE), config.rawFile);
    if (!pulseServer.isEmpty())
        text += QStringLiteral(R"(
pcm.tonalyx_loop { type pulse server "unix:%1" device "loop" handle_underrun true
                   hint { show on description "Test loop sink" } }
pcm.tonalyx_mic1 { type pulse server "unix:%1" device "mic1"
                   hint { show on description "Test loop mic1" } }
)")
                    .arg(pulseServer);
    const QString path = dir.filePath(QStringLiteral("asoundrc"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
    file.close();
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + path).toUtf8().constData(), 1);
    return config;
}
