// Layout of the test windows' plots.
#include "plots/test_layout.h"

#include "core/engine.h"
#include "plots/canvas.h"

namespace tonalyx::plots {

void SetTestLayout(Engine& engine, int imageWidth, int imageHeight) {
    engine.display.testLeft = 25;
    engine.display.testRight = imageWidth - 16;
    engine.display.testTop = 16;
    engine.display.testBottom = imageHeight - 25;
}

QImage CreateTestBitmap() { return CreatePlotBitmap(TestImageWidth, TestImageHeight); }

}  // namespace tonalyx::plots
