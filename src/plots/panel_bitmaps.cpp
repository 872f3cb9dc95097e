// The four panel bitmaps, created with the main window and freed with it, and
// the engine's panel plots that hold them.
#include "plots/panel_bitmaps.h"

#include "plots/canvas.h"
#include "plots/panel_plots.h"

namespace tonalyx::plots {

PanelPlots& Panels(Engine& engine) {
    if (!engine.panels) engine.panels = MakeRoomPart<PanelPlots>();
    return *engine.panels;
}

void CreatePanelBitmaps(Engine& engine) {
    PanelPlots& panels = Panels(engine);
    for (int panel = 1; panel <= 2; ++panel) {
        SizePlotBitmap(panels.waveBitmap[panel], PanelImageWidth, PanelImageHeight);
        SizePlotBitmap(panels.specBitmap[panel], PanelImageWidth, PanelImageHeight);
    }
}

void FreePanelBitmaps(Engine& engine) {
    PanelPlots& panels = Panels(engine);
    for (int panel = 1; panel <= 2; ++panel) {
        panels.waveBitmap[panel] = QImage();
        panels.specBitmap[panel] = QImage();
    }
}

}  // namespace tonalyx::plots
