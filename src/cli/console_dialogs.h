// The dialog seam of the headless commands: a message becomes one line on
// stderr, a question is answered No, and file or folder dialogs are
// cancelled; nothing waits for a person.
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

    // How many messages were shown.
    int messageCount = 0;

  private:
    QString command_;
};
