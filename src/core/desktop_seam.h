// Everything the program hands to the desktop: opening a folder, page or web
// address with its default handler, and starting a helper program (the sound
// settings). Each engine has one (Engine::Desktop): the window's program
// installs the system's (ui/desktop_seam.h), tests a scripted one, so nothing
// is opened. UI thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace tonalyx {

class DesktopSeam {
  public:
    virtual ~DesktopSeam() = default;
    // Opens `url` with the desktop's default handler; false when no handler
    // could be started.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Full path of an installed program found on PATH, or empty.
    virtual QString FindProgram(const QString& name) = 0;
    // Starts `program` with `arguments` (no shell) and does not wait.
    virtual bool StartProgram(const QString& program, const QStringList& arguments) = 0;
};

// The desktop of an engine whose owner installed none: nothing can be opened
// or started, and every request says so.
class NoDesktop : public DesktopSeam {
  public:
    bool OpenUrl(const QUrl&) override { return false; }
    QString FindProgram(const QString&) override { return {}; }
    bool StartProgram(const QString&, const QStringList&) override { return false; }
};

}  // namespace tonalyx
