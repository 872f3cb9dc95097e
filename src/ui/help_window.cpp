#include "ui/help_window.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int HelpWidth = 720;   // pixels
constexpr int HelpHeight = 560;  // pixels

QPointer<QTextBrowser> g_browser;

QTextBrowser* CreateHelpWindow(QWidget* owner) {
    auto* window = new QWidget(owner, Qt::Window);
    window->setObjectName("HelpWindow");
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
    if (!g_browser) g_browser = CreateHelpWindow(owner);
    if (QFileInfo::exists(path)) {
        g_browser->setSource(QUrl::fromLocalFile(path));
    } else {
        g_browser->setPlainText(QStringLiteral("The help page was not found:\n") + path);
    }
    QWidget* window = g_browser->window();
    window->show();
    window->raise();
    window->activateWindow();
    return g_browser;
}
