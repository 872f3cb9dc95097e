#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace tonalyx::ui {

namespace {
const QString kBoxTitle = "Tonalyx";
}

QString MessageBoxText(const QString& text) {
    QString shown = text;
    shown.replace("\r\n", "\n");
    shown.replace('\r', '\n');
    return shown;
}

QWidget* QtDialogs::Owner() const {
    if (QWidget* active = QApplication::activeWindow()) return active;
    return owner_;
}

void QtDialogs::ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, kBoxTitle, MessageBoxText(text), QMessageBox::Ok, Owner());
    box.exec();
}

bool QtDialogs::Confirm(const QString& text) {
    QMessageBox box(QMessageBox::Question, kBoxTitle, MessageBoxText(text),
                    QMessageBox::Yes | QMessageBox::No, Owner());
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// The callers ask the overwrite question themselves, once the extension rule
// has settled the name that will really be written.
std::optional<QString> QtDialogs::SaveFileName(const QString& title, const QString& proposedName,
                                               const QStringList& filters, QString* chosenFilter) {
    QString filter = filters.isEmpty() ? QString() : filters.first();
    const QString path =
        QFileDialog::getSaveFileName(Owner(), title, proposedName, filters.join(";;"), &filter,
                                     QFileDialog::DontConfirmOverwrite);
    if (chosenFilter) *chosenFilter = filter;
    if (path.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(path);
}

std::optional<QString> QtDialogs::ChooseFolder(const QString& title, const QString& startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(Owner(), title, startFolder);
    if (folder.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(folder);
}

}  // namespace tonalyx::ui
