// Choosing the name of the next recording. UI thread.
#include "record_file_name.h"

#include <QDir>
#include <QSet>

namespace tonalyx::files {

QString RecordFileName(int number) {
    return QStringLiteral("record%1.wav").arg(number, 3, 10, QLatin1Char('0'));
}

bool NextRecordFileName(Engine& engine) {
    // One listing of the folder instead of up to 200000 existence tests.
    const QStringList entries =
        QDir(engine.folders.outputFolder)
            .entryList({QStringLiteral("record*")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    const QSet<QString> taken(entries.begin(), entries.end());
    for (int n = 1; n <= MaxRecordNumber; ++n) {
        const QString wav = RecordFileName(n);
        QString mp3 = wav;
        mp3.replace(mp3.size() - 3, 3, QStringLiteral("mp3"));
        if (taken.contains(wav) || taken.contains(mp3)) continue;
        engine.recorder.file = QDir(engine.folders.outputFolder).filePath(wav);
        return true;
    }
    return false;
}

}  // namespace tonalyx::files
