// The four panel bitmaps, created with the main window and freed with it.
#include "plots/panel_bitmaps.h"

#include "plots/canvas.h"

QImage WaveBitmap[3];
QImage SpecBitmap[3];

void CreatePanelBitmaps() {
    for (int panel = 1; panel <= 2; ++panel) {
        SizePlotBitmap(WaveBitmap[panel], PanelImageWidth, PanelImageHeight);
        SizePlotBitmap(SpecBitmap[panel], PanelImageWidth, PanelImageHeight);
    }
}

void FreePanelBitmaps() {
    for (int panel = 1; panel <= 2; ++panel) {
        WaveBitmap[panel] = QImage();
        SpecBitmap[panel] = QImage();
    }
}
