#pragma once

#include <concepts>

#include "Canvas.h"
#include "World.h"

namespace enclave {

// Draws the world as it stands, afresh: every cell's square, then every agent's disc on top,
// in the order of the agents. The world's own image is the sum of its incremental drawing and
// can differ where squares of odd cell sizes overlap; this is the state alone, for views that
// draw the world at another scale.
template <std::derived_from<TCanvas> Canvas>
void DrawWorldAfresh(const TWorld& World, Canvas& Surface) {
  for (const TCell& Cell : World.Cells().All()) Cell.Draw(Surface);
  for (TAgent Agent : World.Agents()) Agent.Draw(Surface);  // Draw notes the shade on a copy
}

}  // namespace enclave
