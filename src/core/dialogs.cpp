#include "dialogs.h"

namespace tonalyx {

void ScriptedDialogs::ShowMessage(const QString& text) { messages << text; }

bool ScriptedDialogs::Confirm(const QString& text) {
    questions << text;
    if (answers.empty()) {
        ReportUnscripted(QStringLiteral("question \"") + text + QLatin1Char('"'));
        return false;
    }
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::SaveFileName(const QString&, const QString& proposedName,
                                                     const QStringList& filters,
                                                     QString* chosenFilter) {
    proposedNames << proposedName;
    std::optional<QString> path;
    if (!savePaths.empty()) {
        path = std::move(savePaths.front());
        savePaths.pop_front();
    } else {
        ReportUnscripted(QStringLiteral("save dialog proposing \"") + proposedName +
                         QLatin1Char('"'));
    }
    QString filter = filters.isEmpty() ? QString() : filters.first();
    if (!saveFilters.empty()) {
        filter = saveFilters.front();
        saveFilters.pop_front();
    }
    if (chosenFilter) *chosenFilter = filter;
    return path;
}

std::optional<QString> ScriptedDialogs::ChooseFolder(const QString& title, const QString&) {
    if (folders.empty())
        ReportUnscripted(QStringLiteral("folder dialog \"") + title + QLatin1Char('"'));
    if (folders.empty() || !folders.front().has_value()) {
        if (!folders.empty()) folders.pop_front();
        return std::nullopt;
    }
    const QString folder = *folders.front();
    folders.pop_front();
    return folder;
}

}  // namespace tonalyx
