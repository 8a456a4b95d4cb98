/*
 * Seeds the generator from the clock, or repeatably from a base seed, whose presence then decides
 * where Reseed takes its next state.
 */
#include "Random.h"

#include <chrono>

namespace enclave {

std::uint64_t ClockTicks() {
  const auto Ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  return static_cast<std::uint64_t>(Ticks);
}

TRandom::TRandom() { Seed(ClockSeed()); }

TRandom TRandom::FromSeed(std::uint64_t BaseSeed) {
  TRandom Generator;
  Generator.BaseSeed_ = BaseSeed;
  Generator.Seed(SplitMix64(BaseSeed));
  return Generator;
}

void TRandom::Reseed() {
  // Tests presence, not value, so a base seed of 0 is reproducible too.
  if (BaseSeed_) {
    ++Reseeds_;
    Seed(SplitMix64(*BaseSeed_ ^ SplitMix64(Reseeds_)));
  } else {
    Seed(ClockSeed());
  }
}

std::uint32_t TRandom::ClockSeed() { return static_cast<std::uint32_t>(ClockTicks()); }

}  // namespace enclave
