#pragma once

// What the window hands on about the run on screen: its measures as enclave-batch's CSV, the
// enclave-batch command that rebuilds it, and the names its files are offered under. Nothing
// here needs a window, so tests can compare it with the batch runner directly.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "MeasureHistory.h"
#include "Settings.h"

namespace enclave {

// A world as enclave-batch would name it: its seed and the settings it was built from.
struct TRunIdentity {
  std::uint64_t Seed = 0;
  std::int32_t AgentCount = 0;
  std::int32_t CellSize = 0;
  TCenterMode CenterMode = cmNoCenter;
  std::int32_t AreaWidth = settings::kAreaWidthDefault;    // pixels
  std::int32_t AreaHeight = settings::kAreaHeightDefault;  // pixels
};

// The CSV enclave-batch writes for this run (run 0, replicate 0), with one row per recorded
// step, in the order given, each with the threshold its step ran with.
std::string MeasuresCsv(const TRunIdentity& Run, const std::vector<TMeasureHistory::TPoint>& Steps);

// The enclave-batch command line that builds the same world and runs it Steps steps at the
// threshold ThresholdEighths. Every setting is spelled out, so that a change of a default
// cannot change what it builds.
std::string BatchCommand(const TRunIdentity& Run, std::int32_t ThresholdEighths,
                         std::int64_t Steps);

// The names a picture and an export are offered under: they carry the seed and the step.
QString PictureFileName(std::uint64_t Seed, std::int64_t Step);
QString MeasuresFileName(std::uint64_t Seed, std::int64_t Step);

}  // namespace enclave
