// Control characters shown escaped.
#include "core/terminal_text.h"

#include <cstdio>

namespace tonalyx {

namespace {

bool IsLayout(unsigned code) { return code == '\n' || code == '\r' || code == '\t'; }

void AppendEscaped(QString& out, unsigned code) {
    static const char Hex[] = "0123456789ABCDEF";
    out += QLatin1String("\\x");
    out += QLatin1Char(Hex[(code >> 4) & 0xF]);
    out += QLatin1Char(Hex[code & 0xF]);
}

}  // namespace

QString EscapeControlCharacters(const QString& text, bool keepLayout) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Control || (keepLayout && IsLayout(c.unicode())))
            out += c;
        else
            AppendEscaped(out, c.unicode());
    }
    return out;
}

QByteArray EscapeControlCharacters(const QByteArray& utf8, bool keepLayout) {
    // Byte by byte, so that bytes which are no valid UTF-8 pass unchanged.
    // A C1 control is the two bytes C2 80 ... C2 9F in UTF-8.
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        unsigned control = 0x100;  // none
        if ((byte < 0x20 && !(keepLayout && IsLayout(byte))) || byte == 0x7F) {
            control = byte;
        } else if (byte == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                control = next;
                ++i;
            }
        }
        if (control == 0x100) {
            out += static_cast<char>(byte);
        } else {
            QString escaped;
            AppendEscaped(escaped, control);
            out += escaped.toLatin1();
        }
    }
    return out;
}

void PrintErrorLine(const QString& who, const QString& message) {
    QString line = message;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s: %s\n", qPrintable(EscapeControlCharacters(who)),
                 qPrintable(EscapeControlCharacters(line.simplified())));
    std::fflush(stderr);
}

}  // namespace tonalyx
