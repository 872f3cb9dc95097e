// Where the help page lives: beside the program (build tree) or in the
// installed data folder. UI thread.
#pragma once

#include <QString>

namespace tonalyx::ui {

// The first existing of <program folder>/help.html and
// <program folder>/../share/tonalyx/help.html; the installed place when
// neither exists.
QString HelpFilePath();

}  // namespace tonalyx::ui
