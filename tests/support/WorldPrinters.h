#pragma once

// How GoogleTest shows the world's value types in a failure: their fields by name, where it
// would otherwise dump their bytes in hexadecimal. Found by argument-dependent lookup, so a test
// only includes this header.

#include <ostream>
#include <vector>

#include "ImageCanvas.h"
#include "Settings.h"

namespace enclave {

inline void PrintTo(TCenterMode Mode, std::ostream* Out) {
  switch (Mode) {
    case cmNoCenter:
      *Out << "no centre";
      return;
    case cmOneCenter:
      *Out << "one centre";
      return;
    case cmTenCenters:
      *Out << "ten centres";
      return;
  }
  *Out << "centre mode " << static_cast<int>(Mode);
}

inline void PrintTo(TMoveMode Move, std::ostream* Out) {
  switch (Move) {
    case mmNearby:
      *Out << "nearby";
      return;
    case mmAnywhere:
      *Out << "anywhere";
      return;
  }
  *Out << "move mode " << static_cast<int>(Move);
}

// The numbers with a colon between them, as the options write per-group values: 70:30.
inline void PrintPerGroup(const std::vector<double>& Values, std::ostream* Out) {
  for (std::size_t K = 0; K < Values.size(); ++K) *Out << (K == 0 ? "" : ":") << Values[K];
}

// One threshold for every group as "37.5%", or one per group as "37.5:62.5%".
inline void PrintTo(const TThresholds& Thresholds, std::ostream* Out) {
  PrintPerGroup(Thresholds.Values(), Out);
  *Out << "%";
}

inline void PrintTo(const TModel& Model, std::ostream* Out) {
  *Out << "{" << Model.Groups << " groups, shares ";
  if (Model.GroupShares.empty())
    *Out << "equal";
  else
    PrintPerGroup(Model.GroupShares, Out);
  *Out << ", radius " << Model.NeighbourhoodRadius << ", moves ";
  PrintTo(Model.Move, Out);
  *Out << "}";
}

inline void PrintTo(const TImageCanvas::TBox& Box, std::ostream* Out) {
  *Out << Box.Width << "x" << Box.Height << " at (" << Box.X << ", " << Box.Y << ")";
}

}  // namespace enclave
