#pragma once

#include <cstdint>

#include "Random.h"

// Passes every draw on to another generator through the plain interface, and skips reals one
// by one, as a generator without a faster way would: a world built on it takes the interface
// path with the same draws as one built on the generator itself.
class TForwardingRandom final : public enclave::TRandomSource {
 public:
  explicit TForwardingRandom(enclave::TRandomSource& Inner) : Inner_(&Inner) {}

  double Real() override { return Inner_->Real(); }
  std::int32_t Random(std::int32_t N) override { return Inner_->Random(N); }
  std::uint64_t Word() override { return Inner_->Word(); }
  std::array<std::int32_t, 2> RandomPair(std::int32_t N, std::int32_t M) override {
    return Inner_->RandomPair(N, M);
  }
  void Reseed() override { Inner_->Reseed(); }

 private:
  enclave::TRandomSource* Inner_;
};
