// The dialog seam of the headless commands: messages are kept until the
// command takes them (to name the cause of a failure in one line) or the run
// ends (then each is one line on stderr); a question is answered No, and
// file or folder dialogs are cancelled. Nothing waits for a person.
#pragma once

#include "core/dialogs.h"

class ConsoleDialogs : public DialogSeam {
  public:
    explicit ConsoleDialogs(const QString& command) : command_(command) {}

    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    std::optional<QString> SaveFileName(const QString& title, const QString& proposedName,
                                        const QStringList& filters, QString* chosenFilter) override;
    std::optional<QString> ChooseFolder(const QString& title, const QString& startFolder) override;

    // Prints the messages not yet taken, one line each.
    void Flush();

    // The messages shown since the last call, joined into one line.
    static QString TakeMessages();

  private:
    QString command_;
    QStringList messages_;
};
