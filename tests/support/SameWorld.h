/*
 * Compares two worlds by exact equality, agents first and then cells, pairing them by index, so
 * equal agents in another order count as a difference.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "World.h"

// Fails the test at the first agent or cell in which two worlds differ, in any field.
inline void ExpectSameWorld(const enclave::TWorld& A, const enclave::TWorld& B) {
  // Sizes come first because the loop is bounded by A alone yet indexes B too. A failed ASSERT
  // returns from this function only; the calling test runs on.
  ASSERT_EQ(A.Agents().size(), B.Agents().size());
  for (std::size_t I = 0; I < A.Agents().size(); ++I) {
    const enclave::TAgent& X = A.Agents()[I];
    const enclave::TAgent& Y = B.Agents()[I];
    // A field added to TAgent goes uncompared until it is listed here.
    ASSERT_TRUE(X.GridX == Y.GridX && X.GridY == Y.GridY && X.Group == Y.Group &&
                X.Content == Y.Content && X.PixelX == Y.PixelX && X.PixelY == Y.PixelY &&
                X.StepX == Y.StepX && X.StepY == Y.StepY && X.Shade == Y.Shade &&
                X.Radius == Y.Radius)
        << "agent " << I;
  }
  // Reached only once all agents matched, so a cell failure means the agents agree.
  ASSERT_EQ(A.Cells().All().size(), B.Cells().All().size());
  for (std::size_t I = 0; I < A.Cells().All().size(); ++I) {
    const enclave::TCell& X = A.Cells().All()[I];
    const enclave::TCell& Y = B.Cells().All()[I];
    ASSERT_TRUE(X.Occupied == Y.Occupied && X.State == Y.State && X.AgentIndex == Y.AgentIndex &&
                X.SameCount == Y.SameCount && X.OtherCount == Y.OtherCount &&
                X.CenterDistance == Y.CenterDistance && X.IsCenter == Y.IsCenter &&
                X.GrayLevel == Y.GrayLevel && X.PositionX == Y.PositionX &&
                X.PositionY == Y.PositionY && X.Size == Y.Size)
        << "cell " << I;
  }
}
