// The strip: points gathered in order, halved in number when full.
#include "residual_strip.h"

#include <algorithm>

namespace tonalyx::measurements {

ResidualStrip::ResidualStrip(int capacity, int64_t framesPerPoint)
    : points_(std::max(2, capacity - capacity % 2)),
      framesPerPoint_(std::max<int64_t>(1, framesPerPoint)) {}

void ResidualStrip::Add(int64_t frame, double peak) {
    while (frame >= (count_ + 1) * framesPerPoint_) {
        Push(current_);
        current_ = 0.0f;
    }
    current_ = std::max(current_, static_cast<float>(peak));
}

void ResidualStrip::Push(float value) {
    points_[count_++] = value;
    if (count_ < static_cast<int>(points_.size())) return;
    for (int i = 0; i < count_ / 2; ++i) points_[i] = std::max(points_[2 * i], points_[2 * i + 1]);
    count_ /= 2;
    framesPerPoint_ *= 2;
}

}  // namespace tonalyx::measurements
