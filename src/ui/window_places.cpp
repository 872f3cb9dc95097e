#include "ui/window_places.h"

#include "ui/main_window.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

constexpr char PlacedProperty[] = "tonalyxPlaced";
constexpr int FirstOffset = 24;  // pixels into the display panels
constexpr int StepOffset = 32;   // between the test windows

}  // namespace

void PlaceTestWindow(QWidget* testWindow, const TFMain& main, int order) {
    if (!testWindow || testWindow->property(PlacedProperty).toBool()) return;
    testWindow->setProperty(PlacedProperty, true);
    const QPoint panels = main.PanelSignal1->mapToGlobal(QPoint(0, 0));
    QPoint place(panels.x() + FirstOffset + order * StepOffset,
                 panels.y() + FirstOffset + order * StepOffset);
    // Kept on the screen of the main window, whatever its size.
    if (const QScreen* screen = main.screen()) {
        const QRect free = screen->availableGeometry();
        const QSize size = testWindow->frameGeometry().size();
        place.setX(std::max(free.left(), std::min(place.x(), free.right() + 1 - size.width())));
        place.setY(std::max(free.top(), std::min(place.y(), free.bottom() + 1 - size.height())));
    }
    testWindow->move(place);
}

bool RestoreWindowPosition(QWidget* window, const QPoint& position) {
    if (!window || !QGuiApplication::screenAt(position)) return false;
    window->move(position);
    window->setProperty(PlacedProperty, true);
    return true;
}
