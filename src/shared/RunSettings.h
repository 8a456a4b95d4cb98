#pragma once

// The settings a world is built and run with, as one type for the window's form, both
// programs' command lines, the exported run and the batch runner, and the values a sweep gives
// them. Defaults come from the settings header, so a setting left alone means the same
// everywhere; what each setting is called, read and written as is its row in SettingRows.h.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Settings.h"
#include "World.h"

namespace enclave {

// The drawing area a world's grid is sized for.
struct TArea {
  std::int32_t Width = settings::kAreaWidthDefault;    // pixels
  std::int32_t Height = settings::kAreaHeightDefault;  // pixels
  bool operator==(const TArea&) const = default;
};

// One world's settings.
struct TRunSettings {
  std::int32_t AgentCount = settings::kAgentCountDefault;
  std::int32_t CellSize = settings::kCellSizeDefault;  // pixels
  TCenterMode CenterMode = settings::kCenterModeDefault;
  TThresholds Thresholds{settings::ThresholdPercent(settings::kThresholdEighthsDefault)};
  TArea Area;
  TModel Model{};  // groups, their shares, radius and move mode
  bool operator==(const TRunSettings&) const = default;
};

// Builds World from Settings on Surface: the one way every program sets up a run's world.
template <std::derived_from<TCanvas> Canvas>
void SetUpWorld(TWorld& World, const TRunSettings& Settings, Canvas& Surface) {
  World.SetupWorld(Settings.AgentCount, Settings.CellSize, Settings.CenterMode, Settings.Area.Width,
                   Settings.Area.Height, Settings.Model, Surface);
}

// One world of a sweep: its place in the output, its seed and its settings.
struct TRunSpec {
  std::int64_t Id = 0;         // position in the whole sweep's output, from 0
  std::int64_t Replicate = 0;  // k of the replicates, from 0
  std::uint64_t Seed = 0;      // base seed + Replicate, modulo 2^64
  TRunSettings Settings;
  bool operator==(const TRunSpec&) const = default;
};

// Values a sweep takes: single values and arithmetic ranges, kept as ranges so that a long
// range costs no memory until a run asks for its value.
template <class T>
class TSweep {
 public:
  TSweep() = default;
  explicit TSweep(T Value) { Add(Value, T{}, 1); }

  // Count values First, First + Step, ...
  void Add(T First, T Step, std::int64_t Count) {
    if (Count <= 0) return;
    Segments_.push_back({First, Step, Size_});
    Size_ += Count;
  }
  std::int64_t Size() const { return Size_; }
  T operator[](std::int64_t Index) const {
    // The last segment that starts at or before Index.
    std::size_t Lo = 0;
    std::size_t Hi = Segments_.size();
    while (Hi - Lo > 1) {
      const std::size_t Mid = (Lo + Hi) / 2;
      (Segments_[Mid].Start <= Index ? Lo : Hi) = Mid;
    }
    const TSegment& Segment = Segments_[Lo];
    return static_cast<T>(Segment.First + Segment.Step * static_cast<T>(Index - Segment.Start));
  }
  std::vector<T> Values() const {
    std::vector<T> All;
    for (std::int64_t I = 0; I < Size_; ++I) All.push_back((*this)[I]);
    return All;
  }

 private:
  struct TSegment {
    T First;
    T Step;
    std::int64_t Start;  // index of First in the whole sweep
  };
  std::vector<TSegment> Segments_;
  std::int64_t Size_ = 0;
};

// The values one setting takes in a sweep, in the order its runs take them.
struct TSettingValues {
  std::int64_t Size = 1;
  // Puts the Index-th value into a run's settings; none for a setting left at its default,
  // which TRunSettings holds already.
  std::function<void(std::int64_t Index, TRunSettings& Into)> Put;
  // For a setting that may give one value per group: the values each of its values gives
  // (0 for one that holds for every group), and how it was written, for messages.
  std::vector<std::int32_t> GroupCounts;
  std::vector<std::string> GroupTexts;
};

// Every value each setting takes in a sweep: one TSettingValues for every row of
// SettingRows(), in their order. A run's settings are a combination of one value of each, the
// last row's varying fastest.
class TSettingsSweep {
 public:
  // Every setting at its default.
  TSettingsSweep();

  std::size_t RowCount() const { return Values_.size(); }
  TSettingValues& operator[](std::size_t Row) { return Values_[Row]; }
  const TSettingValues& operator[](std::size_t Row) const { return Values_[Row]; }

  // Combinations of the settings' values; call it once the sweep's size is checked, as the
  // product may overflow otherwise.
  std::int64_t Combinations() const;
  // The settings of the Index-th combination.
  TRunSettings Combination(std::int64_t Index) const;
  // The first value of every setting: the run of a program that takes one value each.
  TRunSettings First() const { return Combination(0); }
  // The defaults with only Row's Index-th value put in.
  TRunSettings With(std::size_t Row, std::int64_t Index) const;
  // Calls Visit with the defaults and each of Row's values put in, in order.
  template <class Visitor>
  void EachValue(std::size_t Row, Visitor&& Visit) const {
    TRunSettings Settings;
    const TSettingValues& Values = Values_[Row];
    for (std::int64_t I = 0; I < Values.Size; ++I) {
      if (Values.Put) Values.Put(I, Settings);
      Visit(static_cast<const TRunSettings&>(Settings));
    }
  }

 private:
  std::vector<TSettingValues> Values_;
};

}  // namespace enclave
