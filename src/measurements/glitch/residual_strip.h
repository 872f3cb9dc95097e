// The residual over the whole run, for a strip chart: the largest residual of
// each stretch of time, in at most `capacity` points. When the points run out,
// neighbours are joined and each point covers twice the time, so any length
// of run fits. Runs on the hunt's thread; allocates nothing after construction.
#pragma once

#include <cstdint>
#include <vector>

namespace tonalyx::measurements {

class ResidualStrip {
  public:
    ResidualStrip(int capacity, int64_t framesPerPoint);

    // The largest residual (full scale 1.0) of frames from `frame` on; frames
    // come in rising order.
    void Add(int64_t frame, double peak);
    // Finished points; point i covers frames [i, i + 1) * FramesPerPoint().
    int Size() const { return count_; }
    float Peak(int i) const { return points_[i]; }
    int64_t FramesPerPoint() const { return framesPerPoint_; }

  private:
    void Push(float value);

    std::vector<float> points_;
    int count_ = 0;
    int64_t framesPerPoint_;
    float current_ = 0.0f;  // the point being gathered (index count_)
};

}  // namespace tonalyx::measurements
