// Messages of the engine on stderr for the headless commands.
#include "console_dialogs.h"

#include "cli_support.h"

void ConsoleDialogs::ShowMessage(const QString& text) {
    ++messageCount;
    PrintError(command_, text);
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
