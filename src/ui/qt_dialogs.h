// The dialog seam shown for real: message boxes, Yes/No confirmations, save
// and folder dialogs with Qt's QMessageBox and QFileDialog. UI thread; never
// called while the engine's lock is held.
#pragma once

#include "core/dialogs.h"

class QWidget;

namespace tonalyx::ui {

// "\r" (and "\r\n") line breaks of the program's messages as "\n".
QString MessageBoxText(const QString& text);

class QtDialogs : public DialogSeam {
  public:
    // Dialogs are owned by the application's active window, else `owner`.
    explicit QtDialogs(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }

    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    std::optional<QString> SaveFileName(const QString& title, const QString& proposedName,
                                        const QStringList& filters, QString* chosenFilter) override;
    std::optional<QString> ChooseFolder(const QString& title, const QString& startFolder) override;

  private:
    QWidget* Owner() const;
    QWidget* owner_;
};

}  // namespace tonalyx::ui
