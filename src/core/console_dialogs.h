// The dialog seam of runs that nobody watches (the headless commands, and
// the window's runs that end by themselves): a question is answered No and
// file or folder dialogs are cancelled, so nothing waits for a person.
// Messages become lines on stderr, "WHO: message", control characters
// escaped: at once, or (held) kept until the run takes them, to name the
// cause of a failure in one line, or until Flush.
#pragma once

#include "core/dialogs.h"

namespace tonalyx {

class ConsoleDialogs : public DialogSeam {
  public:
    ConsoleDialogs(const QString& who, bool holdMessages) : who_(who), hold_(holdMessages) {}

    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    std::optional<QString> SaveFileName(const QString& title, const QString& proposedName,
                                        const QStringList& filters, QString* chosenFilter) override;
    std::optional<QString> ChooseFolder(const QString& title, const QString& startFolder) override;

    // Prints the messages not yet taken, one line each.
    void Flush();

    // The held messages shown since the last call, joined into one line.
    QString TakeMessages();
    // The same of `seam` when it is a ConsoleDialogs; empty otherwise.
    static QString TakeMessages(DialogSeam& seam);

  private:
    QString who_;
    bool hold_;
    QStringList messages_;
};

}  // namespace tonalyx
