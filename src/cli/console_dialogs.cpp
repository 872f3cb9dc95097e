// Messages of the engine for the headless commands.
#include "console_dialogs.h"

#include "cli_support.h"

void ConsoleDialogs::ShowMessage(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    messages_ << line.simplified();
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
    for (const QString& message : messages_) PrintError(command_, message);
    messages_.clear();
}

QString ConsoleDialogs::TakeMessages() {
    auto* console = dynamic_cast<ConsoleDialogs*>(&Dialogs());
    if (!console) return {};
    const QString joined = console->messages_.join(QStringLiteral("; "));
    console->messages_.clear();
    return joined;
}
