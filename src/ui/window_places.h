// Where the test windows open: over the main window's right-hand display
// panels, so that the generator and device panels stay in sight, each a
// little lower than the one before; once placed (or moved by the user, or
// restored from the settings) a window keeps its own place. UI thread.
#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

namespace tonalyx::ui {

class MainWindow;

// Moves `testWindow` to its first place over the right-hand panels of `main`
// unless it has a place already. `order` staggers the windows (0, 1, 2).
void PlaceTestWindow(QWidget* testWindow, const MainWindow& main, int order);
// Puts `window` at a kept position, moved as little as needed to lie wholly
// on the screen under it (or the nearest screen, when the position is on
// none), and marks it placed; false (and left alone) when there is no screen.
bool RestoreWindowPosition(QWidget* window, const QPoint& position);
// `position` for a window of `size`, moved onto the nearest screen's free area.
QPoint ClampOntoScreen(const QPoint& position, const QSize& size);

}  // namespace tonalyx::ui
