// Messages and questions of runs that nobody watches.
#include "core/console_dialogs.h"

#include "core/terminal_text.h"

namespace tonalyx {

void ConsoleDialogs::ShowMessage(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    messages_ << line.simplified();
    if (!hold_) Flush();
}

bool ConsoleDialogs::Confirm(const QString& text) {
    ShowMessage(text);
    return false;
}

std::optional<QString> ConsoleDialogs::SaveFileName(const QString&, const QString&,
                                                    const QStringList&, QString*) {
    return std::nullopt;
}

std::optional<QString> ConsoleDialogs::ChooseFolder(const QString&, const QString&) {
    return std::nullopt;
}

void ConsoleDialogs::Flush() {
    for (const QString& message : messages_) PrintErrorLine(who_, message);
    messages_.clear();
}

QString ConsoleDialogs::TakeMessages() {
    const QString joined = messages_.join(QStringLiteral("; "));
    messages_.clear();
    return joined;
}

QString ConsoleDialogs::TakeMessages(DialogSeam& seam) {
    auto* console = dynamic_cast<ConsoleDialogs*>(&seam);
    return console ? console->TakeMessages() : QString();
}

}  // namespace tonalyx
