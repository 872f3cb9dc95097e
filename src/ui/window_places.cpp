/*
 * Gives windows their screen positions and records in a dynamic property on each widget that it
 * has been placed. A first placement staggers the window from the main window's panel, while a
 * restored position goes through ClampOntoScreen; both set the property, so a later first
 * placement leaves that window alone. Both paths confine the window to the screen's available
 * area.
 */
#include "ui/window_places.h"

#include "ui/main_window.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tonalyx::ui {

namespace {

constexpr char PlacedProperty[] = "tonalyxPlaced";
constexpr int FirstOffset = 24;  // pixels into the display panels
constexpr int StepOffset = 32;   // between the test windows

}  // namespace

void PlaceTestWindow(QWidget* testWindow, const MainWindow& main, int order) {
    if (!testWindow || testWindow->property(PlacedProperty).toBool()) return;
    testWindow->setProperty(PlacedProperty, true);
    const QPoint panels = main.PanelSignal1->mapToGlobal(QPoint(0, 0));
    // With order 2 the window lies 24 + 2 * 32 = 88 pixels right of and below the panel's corner.
    QPoint place(panels.x() + FirstOffset + order * StepOffset,
                 panels.y() + FirstOffset + order * StepOffset);
    // Kept on the screen of the main window, whatever its size.
    if (const QScreen* screen = main.screen()) {
        const QRect free = screen->availableGeometry();
        const QSize size = testWindow->frameGeometry().size();
        // right() is the last pixel inside, hence the + 1: on an area of 0 to 1919, a window 800
        // wide goes no further right than 1120. The outer max wins when the window is wider than
        // the area, keeping its left edge visible.
        place.setX(std::max(free.left(), std::min(place.x(), free.right() + 1 - size.width())));
        place.setY(std::max(free.top(), std::min(place.y(), free.bottom() + 1 - size.height())));
    }
    testWindow->move(place);
}

QPoint ClampOntoScreen(const QPoint& position, const QSize& size) {
    const QScreen* screen = QGuiApplication::screenAt(position);
    if (!screen) {
        // Off every screen (a screen unplugged since): the nearest one.
        long long best = -1;
        for (const QScreen* candidate : QGuiApplication::screens()) {
            const QRect area = candidate->availableGeometry();
            // Zero while the position lies within the area's horizontal span, else the pixels to
            // the nearer edge.
            const long long dx =
                std::max({area.left() - position.x(), 0, position.x() - area.right()});
            const long long dy =
                std::max({area.top() - position.y(), 0, position.y() - area.bottom()});
            // Squared distances order the screens as well as true ones; on a tie the earlier
            // screen stays.
            if (best < 0 || dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                screen = candidate;
            }
        }
    }
    if (!screen) return position;
    const QRect free = screen->availableGeometry();
    // The whole window on the screen where it fits; else its top-left corner.
    const int x = std::max(free.left(), std::min(position.x(), free.right() + 1 - size.width()));
    const int y = std::max(free.top(), std::min(position.y(), free.bottom() + 1 - size.height()));
    return {x, y};
}

bool RestoreWindowPosition(QWidget* window, const QPoint& position) {
    if (!window || QGuiApplication::screens().isEmpty()) return false;
    window->move(ClampOntoScreen(position, window->frameGeometry().size()));
    window->setProperty(PlacedProperty, true);
    return true;
}

}  // namespace tonalyx::ui
