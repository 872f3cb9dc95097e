// The one seam through which every message box, Yes/No confirmation, save
// dialog and folder dialog is shown. Each engine has one (Engine::Dialogs):
// the owner installs it, the window's program the Qt implementation, a
// command the console's; tests install ScriptedDialogs, which records what
// was shown and answers from a script, so no test ever waits on a modal
// window. UI thread only, and never while the engine's lock is held.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace tonalyx {

class DialogSeam {
  public:
    virtual ~DialogSeam() = default;
    // A modal message box with an OK button. Line breaks are "\r".
    virtual void ShowMessage(const QString& text) = 0;
    // A Yes/No confirmation; true for Yes.
    virtual bool Confirm(const QString& text) = 0;
    // A save dialog proposing `proposedName`; `filters` as Qt name filters
    // ("Bitmap (*.bmp)"), the first the default. Returns the chosen path, or
    // nothing when cancelled; `chosenFilter` receives the filter picked.
    virtual std::optional<QString> SaveFileName(const QString& title, const QString& proposedName,
                                                const QStringList& filters,
                                                QString* chosenFilter) = 0;
    // A folder dialog starting at `startFolder`; nothing when cancelled.
    virtual std::optional<QString> ChooseFolder(const QString& title,
                                                const QString& startFolder) = 0;
};

// Records every message and question; answers from queues. A question or
// file dialog met with an empty queue is answered No / cancelled and
// reported to `onUnscripted`, which the tests set to fail the test naming
// the dialog: a test says what each dialog is to answer.
class ScriptedDialogs : public DialogSeam {
  public:
    using UnscriptedHandler = void (*)(const QString& dialog);
    explicit ScriptedDialogs(UnscriptedHandler handler = nullptr) : onUnscripted(handler) {}

    void ShowMessage(const QString& text) override;
    bool Confirm(const QString& text) override;
    std::optional<QString> SaveFileName(const QString& title, const QString& proposedName,
                                        const QStringList& filters, QString* chosenFilter) override;
    std::optional<QString> ChooseFolder(const QString& title, const QString& startFolder) override;

    QStringList messages;                          // every message shown, in order
    QStringList questions;                         // every confirmation asked, in order
    QStringList proposedNames;                     // the name each save dialog proposed
    std::deque<bool> answers;                      // next confirmation answers
    std::deque<std::optional<QString>> savePaths;  // next save dialog results
    std::deque<QString> saveFilters;               // filter picked with each save path
    std::deque<std::optional<QString>> folders;    // next folder dialog results
    UnscriptedHandler onUnscripted;                // told of each unscripted dialog

  private:
    void ReportUnscripted(const QString& dialog) const {
        if (onUnscripted) onUnscripted(dialog);
    }
};

}  // namespace tonalyx
