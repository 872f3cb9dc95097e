// The help page in a window of the program's own, for a desktop on which no
// browser or launcher can open it. UI thread.
#pragma once

#include <QString>

class QTextBrowser;
class QWidget;

namespace tonalyx::ui {

// Shows the page at `path` in the help window (created on first use, owned by
// `owner`) and brings it to the front. A missing page is said so in the
// window. Returns the window's browser.
QTextBrowser* ShowHelpWindow(const QString& path, QWidget* owner);

}  // namespace tonalyx::ui
