#include "Random.h"

#include <chrono>

namespace enclave {

namespace {

// One SplitMix64 output for a given input: a good mixer for turning (seed, index) into a seed.
std::uint64_t Mix(std::uint64_t Z) {
  Z += 0x9E3779B97F4A7C15ull;
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
  return Z ^ (Z >> 31);
}

}  // namespace

TRandom::TRandom() { Seed(ClockSeed()); }

TRandom TRandom::FromSeed(std::uint64_t BaseSeed) {
  TRandom Generator;
  Generator.BaseSeed_ = BaseSeed;
  Generator.Seed(Mix(BaseSeed));
  return Generator;
}

void TRandom::Reseed() {
  if (BaseSeed_) {
    ++Reseeds_;
    Seed(Mix(*BaseSeed_ ^ Mix(Reseeds_)));
  } else {
    Seed(ClockSeed());
  }
}

std::uint32_t TRandom::ClockSeed() {
  const auto Ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(Ticks));
}

}  // namespace enclave
