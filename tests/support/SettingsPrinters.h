#pragma once

// How GoogleTest shows the run settings in a failure: their fields by name, where it would
// otherwise dump their bytes in hexadecimal (see WorldPrinters.h).

#include <ostream>

#include "RunSettings.h"
#include "WorldPrinters.h"

namespace enclave {

inline void PrintTo(const TArea& Area, std::ostream* Out) {
  *Out << Area.Width << "x" << Area.Height;
}

inline void PrintTo(const TRunSettings& Settings, std::ostream* Out) {
  *Out << "{" << Settings.AgentCount << " agents, cell size " << Settings.CellSize << ", ";
  PrintTo(Settings.CenterMode, Out);
  *Out << ", threshold ";
  PrintTo(Settings.Thresholds, Out);
  *Out << ", area ";
  PrintTo(Settings.Area, Out);
  *Out << ", model ";
  PrintTo(Settings.Model, Out);
  *Out << "}";
}

inline void PrintTo(const TRunSpec& Run, std::ostream* Out) {
  *Out << "{run " << Run.Id << ", replicate " << Run.Replicate << ", seed " << Run.Seed << ", ";
  PrintTo(Run.Settings, Out);
  *Out << "}";
}

}  // namespace enclave
