#include "ui/help_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tonalyx::ui {

QString HelpFilePath() {
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString beside = programFolder.filePath("help.html");
    const QString installed = QDir::cleanPath(programFolder.filePath("../share/tonalyx/help.html"));
    if (QFileInfo::exists(beside)) return beside;
    return installed;
}

}  // namespace tonalyx::ui
