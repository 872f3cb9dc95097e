// Everything the program hands to the desktop: opening a folder, page or web
// address with its default handler, and starting a helper program (the sound
// settings). Tests install ScriptedDesktop so nothing is opened. UI thread.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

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

// The installed seam; the system desktop until something else is installed.
DesktopSeam& Desktop();
// Installs `seam` (not owned); nullptr goes back to the system desktop.
void SetDesktop(DesktopSeam* seam);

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
