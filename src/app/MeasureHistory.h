#pragma once

#include <cstdint>
#include <vector>

#include "Statistics.h"

namespace enclave {

// The measures of one run, kept at every Stride-th step from step 0 on. When more than the
// limit have piled up, every other point goes and the stride doubles, so that a run of any
// length fits in a bounded number of points that still span it from its first step, evenly.
class TMeasureHistory {
 public:
  // The world's statistics after the step, and the threshold the step ran with (for step 0,
  // the threshold shown when the world was set up): the slider's, or one per group.
  struct TPoint {
    std::int64_t Step = 0;
    TWorldStatistics Statistics;
    TThresholds Thresholds;
  };

  // MaxPoints must be at least 2.
  explicit TMeasureHistory(std::size_t MaxPoints = 1000) : MaxPoints_(MaxPoints) {}

  // Forgets the run: the next run starts at stride 1.
  void Clear() {
    Points_.clear();
    Stride_ = 1;
  }
  // Whether a point at Step would be kept; asking first spares measuring steps that would not.
  bool Wants(std::int64_t Step) const {
    return Step % Stride_ == 0 && (Points_.empty() || Step > Points_.back().Step);
  }
  // Keeps Point if Wants(Point.Step), thinning out when the limit is passed.
  void Add(const TPoint& Point) {
    if (!Wants(Point.Step)) return;
    Points_.push_back(Point);
    if (Points_.size() <= MaxPoints_) return;
    Stride_ *= 2;
    std::size_t Kept = 0;
    for (const TPoint& Old : Points_)
      if (Old.Step % Stride_ == 0) Points_[Kept++] = Old;
    Points_.resize(Kept);
  }

  // Forgets the points after Step: the run goes on from Step again, and its later steps will be
  // others. The stride stays, so that the points kept stay evenly spaced.
  void DropAfter(std::int64_t Step) {
    while (!Points_.empty() && Points_.back().Step > Step) Points_.pop_back();
  }

  const std::vector<TPoint>& Points() const { return Points_; }
  std::int64_t Stride() const { return Stride_; }
  std::size_t MaxPoints() const { return MaxPoints_; }

 private:
  std::size_t MaxPoints_;
  std::int64_t Stride_ = 1;  // steps between kept points
  std::vector<TPoint> Points_;
};

}  // namespace enclave
