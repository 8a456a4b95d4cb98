#pragma once

#include "Enclaves.h"
#include "World.h"

// One measure with a counter of its own, for a test that measures a world once.
inline enclave::TEnclaveMeasures MeasureEnclaves(const enclave::TWorld& World) {
  enclave::TEnclaveCounter Counter;
  return Counter.Measure(World);
}
