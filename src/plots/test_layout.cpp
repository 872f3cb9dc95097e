// Layout of the test windows' plots.
#include "plots/test_layout.h"

#include "core/state.h"
#include "plots/canvas.h"

void SetTestLayout(int imageWidth, int imageHeight) {
    CurrentEngine().display.testLeft = 25;
    CurrentEngine().display.testRight = imageWidth - 16;
    CurrentEngine().display.testTop = 16;
    CurrentEngine().display.testBottom = imageHeight - 25;
}

QImage CreateTestBitmap() {
    return CreatePlotBitmap(TestImageWidth, TestImageHeight);
}
