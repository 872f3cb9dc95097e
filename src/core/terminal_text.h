// Text bound for a terminal: names that come from outside (device names,
// file names) may hold control characters, which a terminal would obey
// (an escape sequence can clear the screen or retitle the window). They are
// shown escaped instead. Any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace tonalyx {

// `text` with every control character (C0, DEL, C1) written as \xNN, so that
// a terminal shows it instead of obeying it. With `keepLayout`, line breaks
// and tabs stay as they are (for tables and multi-line text).
QString EscapeControlCharacters(const QString& text, bool keepLayout = false);

// The same for UTF-8 bytes on their way to a terminal.
QByteArray EscapeControlCharacters(const QByteArray& utf8, bool keepLayout);

// Prints "WHO: message" on stderr as one line: line breaks become spaces,
// control characters are escaped.
void PrintErrorLine(const QString& who, const QString& message);

}  // namespace tonalyx
