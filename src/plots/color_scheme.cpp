// Panel plot layout and the two colour schemes.
#include "plots/color_scheme.h"

#include "core/engine.h"
#include "plots/canvas.h"
#include "plots/panel_bitmaps.h"
#include "plots/panel_plots.h"

namespace tonalyx::plots {

namespace {

struct SchemeColors {
    uint32_t background;
    TracePair traces[3];
};

constexpr SchemeColors DarkScheme{
    DarkBackground, {{0x00FFFF, 0x00FF00}, {0x00FFFF, 0x00FF00}, {0x00FFFF, 0x00FF00}}};
constexpr SchemeColors LightScheme{
    LightBackground, {{0x000000, 0x00AF00}, {0x00B4B4, 0x009600}, {0x00B4B4, 0x009600}}};

}  // namespace

void ApplyColorScheme(Engine& engine, int imageWidth, int imageHeight) {
    PanelPlots& panels = Panels(engine);
    engine.display.plotLeft = 25;
    engine.display.plotRight = imageWidth - 16;
    engine.display.plotTop = 16;
    engine.display.plotBottom = imageHeight - 25;
    for (int panel = 1; panel <= 2; ++panel) {
        SizePlotBitmap(panels.waveBitmap[panel], imageWidth, imageHeight);
        SizePlotBitmap(panels.specBitmap[panel], imageWidth, imageHeight);
    }
    engine.display.plotQuarterRow =
        engine.display.plotTop + (engine.display.plotBottom - engine.display.plotTop) / 4;
    engine.display.plotMidRow =
        engine.display.plotTop + (2 * (engine.display.plotBottom - engine.display.plotTop)) / 4;
    engine.display.plotThreeQuarterRow =
        engine.display.plotTop + (3 * (engine.display.plotBottom - engine.display.plotTop)) / 4;

    // Only 1 and 2 are offered; anything else (a hand-edited setting) is the default.
    if (engine.display.colorScheme < 1 || engine.display.colorScheme > 2)
        engine.display.colorScheme = 1;
    const SchemeColors& scheme = engine.display.colorScheme == 1 ? DarkScheme : LightScheme;
    engine.display.plotBackground = scheme.background;
    for (int i = 0; i < 3; ++i) engine.display.traceColor[i] = scheme.traces[i];
}

void ApplyColorScheme(Engine& engine) {
    ApplyColorScheme(engine, PanelImageWidth, PanelImageHeight);
}

uint32_t TowardBackground(const Engine& engine, uint32_t color) {
    uint32_t mixed = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t a = (color >> shift) & 0xFFu;
        const uint32_t b = (engine.display.plotBackground >> shift) & 0xFFu;
        mixed |= ((a + b) / 2) << shift;
    }
    return mixed;
}

}  // namespace tonalyx::plots
