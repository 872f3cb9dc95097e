// The tests' private ALSA configuration (see alsa_test_config.h).
#include "alsa_test_config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

AlsaTestConfig UseAlsaTestConfig(const QString& pulseServer) {
    static QTemporaryDir dir;  // lives as long as the test program
    AlsaTestConfig config{dir.path(), dir.filePath(QStringLiteral("played.raw")), {}, {}};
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
    config.file = dir.filePath(QStringLiteral("asoundrc"));
    config.text = text;
    SetAlsaTestConfigExtra(config, {});
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + config.file).toUtf8().constData(),
           1);
    return config;
}

void SetAlsaTestConfigExtra(const AlsaTestConfig& config, const QString& extra) {
    // libasound notices a changed file by its inode, size or time in
    // seconds: a new file renamed over the old one has another inode.
    const QString fresh = config.file + QStringLiteral(".new");
    QFile file(fresh);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write((config.text + extra).toUtf8());
    file.close();
    std::rename(fresh.toUtf8().constData(), config.file.toUtf8().constData());
}

unsigned ClockedTestPcmOpens(const QString& pcm) {
    // The same module libasound loads (by the same path): one count.
    static void* module = dlopen(TONALYX_CLOCKED_PCM_MODULE, RTLD_NOW);
    static auto opens =
        module ? reinterpret_cast<unsigned (*)(const char*)>(dlsym(module, "tonalyx_clocked_opens"))
               : nullptr;
    return opens ? opens(pcm.toUtf8().constData()) : 0;
}
