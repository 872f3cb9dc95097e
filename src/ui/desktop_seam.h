// The desktop seams of the window's program: the system's own desktop, and
// the scripted one tests install so that nothing is opened. The engine holds
// the one in use (Engine::Desktop, core/desktop_seam.h). UI thread.
#pragma once

#include "core/desktop_seam.h"

#include <QList>

namespace tonalyx::ui {

// Opens with QDesktopServices, finds programs on PATH, starts them detached.
class SystemDesktop : public DesktopSeam {
  public:
    bool OpenUrl(const QUrl& url) override;
    QString FindProgram(const QString& name) override;
    bool StartProgram(const QString& program, const QStringList& arguments) override;
};

// Records every request; FindProgram knows only the names in `installed`;
// OpenUrl answers `opens`.
class ScriptedDesktop : public DesktopSeam {
  public:
    bool OpenUrl(const QUrl& url) override {
        openedUrls << url;
        return opens;
    }
    QString FindProgram(const QString& name) override {
        return installed.contains(name) ? "/usr/bin/" + name : QString();
    }
    bool StartProgram(const QString& program, const QStringList& arguments) override {
        started << (QStringList{program} + arguments).join(' ');
        return true;
    }

    QStringList installed;
    bool opens = true;  // what OpenUrl answers
    QList<QUrl> openedUrls;
    QStringList started;  // program and arguments joined by blanks
};

}  // namespace tonalyx::ui
