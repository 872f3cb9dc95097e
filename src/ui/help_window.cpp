#include "ui/help_window.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace tonalyx::ui {

namespace {

constexpr int HelpWidth = 720;   // pixels
constexpr int HelpHeight = 560;  // pixels

constexpr char HelpWindowName[] = "HelpWindow";

QTextBrowser* CreateHelpWindow(QWidget* owner) {
    auto* window = new QWidget(owner, Qt::Window);
    window->setObjectName(QLatin1String(HelpWindowName));
    window->setWindowTitle(QStringLiteral("Tonalyx Help"));
    window->resize(HelpWidth, HelpHeight);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browser = new QTextBrowser(window);
    // Links to other sites go to the browser, if there is one.
    browser->setOpenExternalLinks(true);
    layout->addWidget(browser);
    return browser;
}

}  // namespace

QTextBrowser* ShowHelpWindow(const QString& path, QWidget* owner) {
    // The owner's help window, once made, is shown again.
    QWidget* made = owner ? owner->findChild<QWidget*>(QLatin1String(HelpWindowName),
                                                       Qt::FindDirectChildrenOnly)
                          : nullptr;
    QTextBrowser* browser = made ? made->findChild<QTextBrowser*>() : CreateHelpWindow(owner);
    if (QFileInfo::exists(path)) {
        browser->setSource(QUrl::fromLocalFile(path));
    } else {
        browser->setPlainText(QStringLiteral("The help page was not found:\n") + path);
    }
    QWidget* window = browser->window();
    window->show();
    window->raise();
    window->activateWindow();
    return browser;
}

}  // namespace tonalyx::ui
