#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace enclave {

// One SplitMix64 output for the input Z: the generator's output function, and a good mixer
// for turning a (seed, index) pair into a seed.
inline constexpr std::uint64_t SplitMix64(std::uint64_t Z) {
  Z += 0x9E3779B97F4A7C15ull;
  Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
  Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
  return Z ^ (Z >> 31);
}

// The high-resolution clock's count, in its full resolution.
std::uint64_t ClockTicks();

// Where the world's random values come from. The world draws through this so that tests can
// script exact sequences; the program uses TRandom.
class TRandomSource {
 public:
  virtual ~TRandomSource() = default;

  // A uniform real in [0, 1).
  virtual double Real() = 0;
  // A uniform integer in 0 .. N - 1; N must be positive.
  virtual std::int32_t Random(std::int32_t N) = 0;
  // 64 uniform bits: a random-order step's seed.
  virtual std::uint64_t Word() = 0;
  // Two uniform integers, in 0 .. N - 1 and 0 .. M - 1; N and M must be positive. A source
  // may draw both from one value: the random order's move anywhere takes its tries so.
  virtual std::array<std::int32_t, 2> RandomPair(std::int32_t N, std::int32_t M) {
    const std::int32_t First = Random(N);
    return {First, Random(M)};
  }
  // Starts a new sequence (from the clock, unless the source says otherwise).
  virtual void Reseed() = 0;
  // Consumes Count reals whose values nobody needs; the sequence afterwards is the same as if
  // they had been drawn one by one.
  virtual void DiscardReals(std::int64_t Count) {
    for (std::int64_t K = 0; K < Count; ++K) Real();
  }
};

// The program's generator: SplitMix64, small, fast and of good statistical quality. Its state
// advances by a constant per draw, which lets DiscardReals skip any number of draws at once.
class TRandom final : public TRandomSource {
 public:
  // Seeded from the clock; every Reseed takes a new clock seed.
  TRandom();
  // Reproducible: the first sequence comes from BaseSeed, and each Reseed derives the next seed
  // from BaseSeed and the number of re-seedings so far.
  static TRandom FromSeed(std::uint64_t BaseSeed);

  // Sets the state directly, starting the sequence of Seed.
  void Seed(std::uint64_t Seed) { State_ = Seed; }

  double Real() override { return ToReal(Next()); }
  std::uint64_t Word() override { return Next(); }
  // The 53 random bits behind one real draw, which is Bits() * 2^-53; draws as Real() does.
  // tst_agent: TRoundBetweenTable.BitsDrawAsRealsDo holds the two equal.
  std::uint64_t Bits() { return Next() >> 11; }
  // The whole output behind the draw Ahead places after the next one (its top 53 bits are
  // that draw's Bits()), without drawing anything: each output depends only on the state and
  // its distance, so a caller can read a run of draws in registers and pay for them afterwards
  // with DiscardReals. tst_random: TRandom.PeekingAheadMatchesDrawing holds it equal to drawing.
  std::uint64_t PeekOutput(std::uint64_t Ahead) const {
    return SplitMix64(State_ + Ahead * kGamma);
  }

  std::int32_t Random(std::int32_t N) override {
    // Lemire's multiply-and-shift with rejection of the few values that would bias the result.
    const auto Range = static_cast<std::uint32_t>(N);
    std::uint64_t Product = (Next() >> 32) * Range;
    auto Low = static_cast<std::uint32_t>(Product);
    if (Low < Range) {
      const std::uint32_t Threshold = (0u - Range) % Range;
      while (Low < Threshold) {
        Product = (Next() >> 32) * Range;
        Low = static_cast<std::uint32_t>(Product);
      }
    }
    return static_cast<std::int32_t>(Product >> 32);
  }

  // The two from one output: the upper half for N and the lower half for M, each by Lemire's
  // multiply; a half that would bias its result is drawn again on its own by Random.
  // tst_random: TRandom.PairsAreUniformAndDrawnFromOneOutput holds them to this.
  std::array<std::int32_t, 2> RandomPair(std::int32_t N, std::int32_t M) override {
    const std::uint64_t Output = Next();
    const std::uint64_t ProductN = (Output >> 32) * static_cast<std::uint32_t>(N);
    const std::uint64_t ProductM = (Output & 0xFFFFFFFFu) * static_cast<std::uint32_t>(M);
    std::array<std::int32_t, 2> Pair = {static_cast<std::int32_t>(ProductN >> 32),
                                        static_cast<std::int32_t>(ProductM >> 32)};
    // Only a low part below the range can be one of the few biased values: rare enough to be
    // out of line, which keeps the tries' loop short.
    if (static_cast<std::uint32_t>(ProductN) < static_cast<std::uint32_t>(N) ||
        static_cast<std::uint32_t>(ProductM) < static_cast<std::uint32_t>(M)) [[unlikely]] {
      RedrawBiased(Pair, static_cast<std::uint32_t>(ProductN), static_cast<std::uint32_t>(ProductM),
                   N, M);
    }
    return Pair;
  }

  void Reseed() override;

  // One jump of the state instead of Count draws.
  // tst_random: TRandom.DiscardingRealsMatchesDrawingThem holds it equal to drawing them.
  void DiscardReals(std::int64_t Count) override {
    State_ += static_cast<std::uint64_t>(Count) * kGamma;
  }

  // The draws taken since this generator was Earlier, an earlier copy of it with no Reseed in
  // between: one per Real, Bits, Word and discarded real, one per try of Random. Modulo 2^64.
  std::uint64_t DrawsSince(const TRandom& Earlier) const {
    return (State_ - Earlier.State_) * kGammaInverse;
  }

  // The low 32 bits of the high-resolution clock.
  static std::uint32_t ClockSeed();

 private:
  static constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ull;
  // kGamma * kGammaInverse = 1 modulo 2^64: every draw adds kGamma to the state, so this turns
  // a distance between states back into a number of draws. Newton's iteration doubles the
  // correct low bits each round, from 3 bits for any odd number.
  static constexpr std::uint64_t kGammaInverse = [] {
    std::uint64_t Inverse = kGamma;
    for (int Round = 0; Round < 5; ++Round) Inverse *= 2 - kGamma * Inverse;
    return Inverse;
  }();
  static_assert(kGamma * kGammaInverse == 1);

  // RandomPair's halves whose low parts LowN and LowM fall among the biased values, drawn again.
  [[gnu::noinline]] void RedrawBiased(std::array<std::int32_t, 2>& Pair, std::uint32_t LowN,
                                      std::uint32_t LowM, std::int32_t N, std::int32_t M) {
    const auto RangeN = static_cast<std::uint32_t>(N);
    const auto RangeM = static_cast<std::uint32_t>(M);
    if (LowN < (0u - RangeN) % RangeN) Pair[0] = Random(N);
    if (LowM < (0u - RangeM) % RangeM) Pair[1] = Random(M);
  }

  static double ToReal(std::uint64_t Bits) { return static_cast<double>(Bits >> 11) * 0x1.0p-53; }
  // SplitMix64 adds the increment itself, so the state advances by it before each output.
  std::uint64_t Next() {
    const std::uint64_t Z = SplitMix64(State_);
    State_ += kGamma;
    return Z;
  }

  std::uint64_t State_ = 0;
  std::optional<std::uint64_t> BaseSeed_;  // set for reproducible generators
  std::uint64_t Reseeds_ = 0;              // re-seedings so far, for derived seeds
};

}  // namespace enclave
