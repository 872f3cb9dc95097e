// The About window: a banner with the product name and version drawn with a
// shadow, the maker's web address as a link, and an OK button. Shown modally
// from the Help menu. UI thread.
#pragma once

#include "core/engine.h"

#include <QDialog>
#include <QLabel>
#include <QUrl>

class QPushButton;

namespace tonalyx::ui {

inline constexpr char kProductNameAndVersion[] = "Tonalyx 1.1";
inline constexpr char kMakerWebAddress[] = "https://quenwick.example/tonalyx";

// The banner across the top of the About window.
class AboutBanner : public QWidget {
  public:
    explicit AboutBanner(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A navy link text with a hand cursor; runs `onClick` when clicked.
class LinkLabel : public QLabel {
  public:
    LinkLabel(const QString& text, QWidget* parent);
    std::function<void()> onClick;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class AboutWindow : public QDialog {
  public:
    explicit AboutWindow(Engine& engine, QWidget* parent = nullptr);

    // The link: closes the window, then opens the web site in the browser.
    void OpenWebSite();

    AboutBanner* ImageBanner = nullptr;
    LinkLabel* LabWebAddress = nullptr;
    QPushButton* BitBtnClose = nullptr;

  private:
    Engine& engine_;  // its desktop opens the web site
};

// Draws the product name at (x, y) as the About window does: grey one pixel
// down and right, black over it. Arial (or a metric twin), 16 pixels.
void DrawProductName(QPainter& painter, int x, int y);

}  // namespace tonalyx::ui
