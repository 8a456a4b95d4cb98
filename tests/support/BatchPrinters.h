#pragma once

// How GoogleTest shows the batch runner's value types in a failure, beside the run settings'
// (see WorldPrinters.h).

#include <ostream>

#include "BatchOptions.h"
#include "PlotData.h"
#include "SettingsPrinters.h"

namespace enclave::batch {

// As --shard takes it, counted from 1.
inline void PrintTo(const TShard& Shard, std::ostream* Out) {
  *Out << "shard " << Shard.Index + 1 << "/" << Shard.Count;
}

inline void PrintTo(TPlotFormat Format, std::ostream* Out) {
  switch (Format) {
    case TPlotFormat::Svg:
      *Out << "SVG";
      return;
    case TPlotFormat::Png:
      *Out << "PNG";
      return;
  }
  *Out << "plot format " << static_cast<int>(Format);
}

}  // namespace enclave::batch
