// Layout of the test windows' plots.
#include "plots/test_layout.h"

#include "core/state.h"
#include "plots/canvas.h"

void SetTestLayout(int imageWidth, int imageHeight) {
    TestLeft = 25;
    TestRight = imageWidth - 16;
    TestTop = 16;
    TestBottom = imageHeight - 25;
}

QImage CreateTestBitmap() {
    return CreatePlotBitmap(TestImageWidth, TestImageHeight);
}
