// Text for the command line: control characters shown escaped, and the
// nearest name to a mistyped one.
#include "core/nearest_name.h"
#include "core/terminal_text.h"

#include <gtest/gtest.h>

using namespace tonalyx;

namespace {

struct EscapeCase {
    const char* name;
    QString text;
    bool keepLayout;
    QString shown;
};

TEST(EscapeControlCharacters, ShowsEveryControlCharacterAsHex) {
    const EscapeCase cases[] = {
        {"plain", QStringLiteral("mic1 (USB)"), false, QStringLiteral("mic1 (USB)")},
        {"clear_screen", QStringLiteral("\x1b[2Jmic"), false, QStringLiteral("\\x1B[2Jmic")},
        {"bell_and_delete",
         QStringLiteral("a\x07"
                        "b\x7f"),
         false, QStringLiteral("a\\x07b\\x7F")},
        {"c1_csi", QStringLiteral("a") + QChar(0x9B) + QStringLiteral("2J"), false,
         QStringLiteral("a\\x9B2J")},
        {"line_break_escaped", QStringLiteral("a\nb\tc"), false, QStringLiteral("a\\x0Ab\\x09c")},
        {"line_break_kept", QStringLiteral("a\r\nb\tc\x1b"), true,
         QStringLiteral("a\r\nb\tc\\x1B")},
        {"letters_beyond_ascii", QStringLiteral("Mikrofon \u00fc \u65e5"), false,
         QStringLiteral("Mikrofon \u00fc \u65e5")},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(EscapeControlCharacters(c.text, c.keepLayout), c.shown) << c.name;
        // The bytes on their way to a terminal come out the same.
        EXPECT_EQ(EscapeControlCharacters(c.text.toUtf8(), c.keepLayout), c.shown.toUtf8())
            << c.name;
    }
    // Bytes that are no UTF-8 pass as they are.
    EXPECT_EQ(EscapeControlCharacters(QByteArray("a\xff\xc3(\x1b"), false),
              QByteArray("a\xff\xc3(\\x1B"));
}

struct NearestCase {
    const char* typed;
    const char* nearest;  // empty: no hint
};

TEST(NearestName, HintsAtTheOptionMeantAndOnlyWhenOneIsNear) {
    const QStringList options{"help",   "version", "virtual-audio", "json",  "out",
                              "quiet",  "output",  "input",         "level", "rate",
                              "format", "signal",  "analyse",       "path"};
    const NearestCase cases[] = {
        {"outptu", "output"},  // two neighbours swapped
        {"ouput", "output"},   // one left out
        {"levle", "level"},
        {"LEVEL", "level"},         // case does not count
        {"virt", "virtual-audio"},  // a unique beginning
        {"analyze", "analyse"},
        {"v", ""},       // the beginning of two names
        {"colour", ""},  // nothing near
        {"inptu", "input"},
        {"rat", "rate"},
        {"", ""},
    };
    for (const NearestCase& c : cases)
        EXPECT_EQ(NearestName(QString::fromLatin1(c.typed), options),
                  QString::fromLatin1(c.nearest))
            << c.typed;
    // Two names equally near: no guess.
    EXPECT_EQ(NearestName(QStringLiteral("mic"), {"mix", "mac"}), QString());
    EXPECT_EQ(DidYouMean(QStringLiteral("outptu"), options, QStringLiteral("--")),
              QStringLiteral("; did you mean `--output`?"));
    EXPECT_EQ(DidYouMean(QStringLiteral("colour"), options, QStringLiteral("--")), QString());
}

}  // namespace
