#include "ui/desktop_seam.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace {

class SystemDesktop : public DesktopSeam {
  public:
    bool OpenUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    QString FindProgram(const QString& name) override {
        return QStandardPaths::findExecutable(name);
    }
    bool StartProgram(const QString& program, const QStringList& arguments) override {
        return QProcess::startDetached(program, arguments);
    }
};

SystemDesktop g_system;
DesktopSeam* g_seam = nullptr;

}  // namespace

DesktopSeam& Desktop() { return g_seam ? *g_seam : g_system; }

void SetDesktop(DesktopSeam* seam) { g_seam = seam; }
