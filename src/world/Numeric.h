#pragma once

#include <cmath>

namespace enclave {

// Nearest integer, exact halves to the even neighbour: Round(2.5) = 2, Round(3.5) = 4.
// Relies on the default floating-point rounding mode, which nothing in the program changes.
inline int Round(double Value) {
  // Adding 1.5 * 2^52 leaves no bits below the units, so the addition itself rounds, halves
  // to even; this is several times faster than a library call in the time step's hot loop.
  // tst_numeric: Round.AgreesWithTheLibraryOverTheIntRange holds it equal to std::nearbyint.
  constexpr double kShift = 6755399441055744.0;
  if (std::fabs(Value) < 0x1.0p51) return static_cast<int>((Value + kShift) - kShift);
  return static_cast<int>(std::nearbyint(Value));
}

// Largest integer not above Value.
inline int Floor(double Value) { return static_cast<int>(std::floor(Value)); }

}  // namespace enclave
