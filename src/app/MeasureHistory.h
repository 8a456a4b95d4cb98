#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Indices.h"
#include "Statistics.h"

namespace enclave {

// The measures of one run: every step up to step MaxPoints, where the measures change most,
// then every Stride-th step. When more than MaxPoints of those later steps have piled up, every
// other one goes and the stride doubles, so that a run of any length fits in a bounded number
// of points that span it from its first step, and its start stays whole however long it runs.
// Which steps are kept depends on the last step alone, not on how the run got there.
class TMeasureHistory {
 public:
  // The world's statistics after the step, and the threshold the step ran with (for step 0,
  // the threshold shown when the world was set up): the slider's, or one per group. The
  // segregation indices only when asked for: IndicesOf says which were computed.
  struct TPoint {
    std::int64_t Step = 0;
    TWorldStatistics Statistics;
    TThresholds Thresholds;
    TIndices Indices = {};
    TIndexRequest IndicesOf = {};
  };

  // MaxPoints must be at least 2.
  explicit TMeasureHistory(std::size_t MaxPoints = 1000) : MaxPoints_(MaxPoints) {}

  // Forgets the run: the next run starts at stride 1.
  void Clear() {
    Points_.clear();
    Stride_ = 1;
    Later_ = 0;
  }
  // Whether a point at Step would be kept; asking first spares measuring steps that would not.
  bool Wants(std::int64_t Step) const {
    return (IsEarly(Step) || Step % Stride_ == 0) &&
           (Points_.empty() || Step > Points_.back().Step);
  }
  // Keeps Point if Wants(Point.Step), thinning out the later steps when their limit is passed.
  void Add(const TPoint& Point) {
    if (!Wants(Point.Step)) return;
    Points_.push_back(Point);
    if (IsEarly(Point.Step) || ++Later_ <= MaxPoints_) return;
    Stride_ *= 2;
    std::size_t Kept = 0;
    Later_ = 0;
    for (const TPoint& Old : Points_) {
      if (IsEarly(Old.Step)) {
        Points_[Kept++] = Old;
      } else if (Old.Step % Stride_ == 0) {
        Points_[Kept++] = Old;
        ++Later_;
      }
    }
    Points_.resize(Kept);
  }

  // The run goes on from Step again, its later steps to be others: the points become those a
  // run to Step keeps. Those of the steps kept here are taken as they are; Measure(S) gives the
  // point of a step S this history thinned out before.
  template <class TMeasure>
  void RebuildTo(std::int64_t Step, TMeasure&& Measure) {
    std::vector<TPoint> Old = std::move(Points_);
    Clear();
    auto Next = Old.begin();
    for (std::int64_t S = 0; S <= Step; ++S) {
      if (!Wants(S)) continue;
      while (Next != Old.end() && Next->Step < S) ++Next;
      Add(Next != Old.end() && Next->Step == S ? *Next : Measure(S));
    }
  }

  const std::vector<TPoint>& Points() const { return Points_; }
  // Calls Change on every point kept, oldest first; it may change anything but the step.
  template <class TChange>
  void ChangePoints(TChange&& Change) {
    for (TPoint& Point : Points_) Change(Point);
  }
  // The spacing of the points after step MaxPoints.
  std::int64_t Stride() const { return Stride_; }
  std::size_t MaxPoints() const { return MaxPoints_; }

 private:
  bool IsEarly(std::int64_t Step) const { return Step <= static_cast<std::int64_t>(MaxPoints_); }

  std::size_t MaxPoints_;
  std::int64_t Stride_ = 1;  // steps between kept points after the early ones
  std::size_t Later_ = 0;    // points kept after the early ones
  std::vector<TPoint> Points_;
};

}  // namespace enclave
