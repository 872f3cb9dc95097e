// Where the test windows open: over the main window's right-hand display
// panels, so that the generator and device panels stay in sight, each a
// little lower than the one before; once placed (or moved by the user, or
// restored from the settings) a window keeps its own place. UI thread.
#pragma once

#include <QPoint>

class QWidget;
class TFMain;

// Moves `testWindow` to its first place over the right-hand panels of `main`
// unless it has a place already. `order` staggers the windows (0, 1, 2).
void PlaceTestWindow(QWidget* testWindow, const TFMain& main, int order);
// Puts `window` at a kept position when that lies on a screen, and marks it
// placed; returns false (and leaves it) otherwise.
bool RestoreWindowPosition(QWidget* window, const QPoint& position);
