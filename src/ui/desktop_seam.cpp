/*
 * Passes each desktop request straight to a static Qt function and returns its answer unchanged;
 * the class adds no state, so call order does not matter.
 */
#include "ui/desktop_seam.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace tonalyx::ui {

bool SystemDesktop::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

QString SystemDesktop::FindProgram(const QString& name) {
    return QStandardPaths::findExecutable(name);
}

bool SystemDesktop::StartProgram(const QString& program, const QStringList& arguments) {
    return QProcess::startDetached(program, arguments);
}

}  // namespace tonalyx::ui
