#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "Random.h"

using namespace enclave;

namespace {

std::vector<double> Reals(TRandom& Rng, int Count) {
  std::vector<double> Values;
  for (int K = 0; K < Count; ++K) Values.push_back(Rng.Real());
  return Values;
}

}  // namespace

TEST(TRandom, RealsFillTheHalfOpenUnitInterval) {
  TRandom Rng = TRandom::FromSeed(1);
  double Sum = 0;
  double Lowest = 1;
  double Highest = 0;
  constexpr int Count = 1'000'000;
  for (int K = 0; K < Count; ++K) {
    const double R = Rng.Real();
    ASSERT_GE(R, 0.0);
    ASSERT_LT(R, 1.0);
    Sum += R;
    Lowest = std::min(Lowest, R);
    Highest = std::max(Highest, R);
  }
  EXPECT_NEAR(Sum / Count, 0.5, 0.002);
  EXPECT_LT(Lowest, 1e-4);
  EXPECT_GT(Highest, 1 - 1e-4);
}

TEST(TRandom, IntegersAreUniformOverTheirRange) {
  // A range that does not divide 2^32, where a plain modulo would be biased.
  TRandom Rng = TRandom::FromSeed(2);
  constexpr int N = 7;
  constexpr int Draws = 700'000;
  std::array<int, N> Counts{};
  for (int K = 0; K < Draws; ++K) {
    const int Value = Rng.Random(N);
    ASSERT_GE(Value, 0);
    ASSERT_LT(Value, N);
    ++Counts[static_cast<std::size_t>(Value)];
  }
  double ChiSquare = 0;
  for (int Count : Counts) {
    const double Expected = Draws / double{N};
    ChiSquare += (Count - Expected) * (Count - Expected) / Expected;
  }
  EXPECT_LT(ChiSquare, 22.5);  // p = 0.001 at 6 degrees of freedom
}

TEST(TRandom, IntegersStayInRangeAtTheExtremes) {
  TRandom Rng = TRandom::FromSeed(3);
  for (int K = 0; K < 1000; ++K) {
    EXPECT_EQ(Rng.Random(1), 0);
    const int Big = Rng.Random(INT32_MAX);
    EXPECT_GE(Big, 0);
    EXPECT_LT(Big, INT32_MAX);
  }
}

// A pair takes one draw, and its two values are uniform and independent of each other: the
// joint counts of a 7 x 6 table, where a split of one output that leaked between the halves or
// a plain modulo would show. Ranges that make a half's value biased one time in three take the
// redraw, which must keep them uniform too.
TEST(TRandom, PairsAreUniformAndDrawnFromOneOutput) {
  TRandom Rng = TRandom::FromSeed(9);
  constexpr int N = 7;
  constexpr int M = 6;
  constexpr int Draws = 420'000;
  std::array<int, N * M> Counts{};
  const TRandom Start = Rng;
  for (int K = 0; K < Draws; ++K) {
    const auto [A, B] = Rng.RandomPair(N, M);
    ASSERT_GE(A, 0);
    ASSERT_LT(A, N);
    ASSERT_GE(B, 0);
    ASSERT_LT(B, M);
    ++Counts[static_cast<std::size_t>(A * M + B)];
  }
  // Small ranges are almost never redrawn: a pair is one draw.
  EXPECT_LT(Rng.DrawsSince(Start), static_cast<std::uint64_t>(Draws) + 10);
  double ChiSquare = 0;
  for (const int Count : Counts) {
    const double Expected = Draws / double{N * M};
    ChiSquare += (Count - Expected) * (Count - Expected) / Expected;
  }
  EXPECT_LT(ChiSquare, 74.7);  // p = 0.001 at 41 degrees of freedom

  // 2^32 mod 1.5e9 is about 0.3 of 2^32: each half is redrawn about one time in three.
  constexpr std::int32_t Wide = 1'500'000'000;
  constexpr int Buckets = 10;
  constexpr int WideDraws = 200'000;
  std::array<std::array<int, Buckets>, 2> Tenths{};
  const TRandom WideStart = Rng;
  for (int K = 0; K < WideDraws; ++K) {
    const auto Pair = Rng.RandomPair(Wide, Wide);
    for (std::size_t Half = 0; Half < 2; ++Half) {
      ASSERT_GE(Pair[Half], 0);
      ASSERT_LT(Pair[Half], Wide);
      ++Tenths[Half][static_cast<std::size_t>(std::int64_t{Pair[Half]} * Buckets / Wide)];
    }
  }
  EXPECT_GT(Rng.DrawsSince(WideStart), static_cast<std::uint64_t>(WideDraws) * 3 / 2);
  for (const auto& Half : Tenths) {
    double Chi = 0;
    for (const int Count : Half) {
      const double Expected = WideDraws / double{Buckets};
      Chi += (Count - Expected) * (Count - Expected) / Expected;
    }
    EXPECT_LT(Chi, 27.9);  // p = 0.001 at 9 degrees of freedom
  }
}

TEST(TRandom, SameSeedGivesTheSameSequenceThroughReseeds) {
  TRandom A = TRandom::FromSeed(42);
  TRandom B = TRandom::FromSeed(42);
  TRandom Other = TRandom::FromSeed(43);
  EXPECT_EQ(Reals(A, 100), Reals(B, 100));
  A.Reseed();
  B.Reseed();
  Other.Reseed();
  const auto AfterReseed = Reals(A, 100);
  EXPECT_EQ(AfterReseed, Reals(B, 100));
  EXPECT_NE(AfterReseed, Reals(Other, 100));
  // A re-seeding starts a new sequence rather than repeating the first one.
  TRandom Fresh = TRandom::FromSeed(42);
  EXPECT_NE(Reals(Fresh, 100), AfterReseed);
}

TEST(TRandom, DiscardingRealsMatchesDrawingThem) {
  TRandom Drawn = TRandom::FromSeed(7);
  TRandom Skipped = TRandom::FromSeed(7);
  Reals(Drawn, 18);
  Skipped.DiscardReals(18);
  EXPECT_EQ(Reals(Drawn, 10), Reals(Skipped, 10));
}

// The count a replay uses to tell how much work a step did: every kind of draw counts, and the
// count is exact however far the generator went.
TEST(TRandom, DrawsSinceCountsEveryDraw) {
  TRandom Rng = TRandom::FromSeed(5);
  const TRandom Start = Rng;
  EXPECT_EQ(Rng.DrawsSince(Start), 0u);
  Reals(Rng, 3);
  Rng.Bits();
  EXPECT_EQ(Rng.DrawsSince(Start), 4u);
  Rng.DiscardReals(1'000'000'007);
  EXPECT_EQ(Rng.DrawsSince(Start), 1'000'000'011u);
  // Random takes one draw per try, so a copy moved on by Bits lands on the same state.
  const TRandom BeforeIntegers = Rng;
  for (int K = 0; K < 1000; ++K) Rng.Random(7 + K);
  TRandom Stepped = BeforeIntegers;
  std::uint64_t Steps = 0;
  while (Stepped.PeekOutput(0) != Rng.PeekOutput(0) && Steps < 2000) {
    Stepped.Bits();
    ++Steps;
  }
  EXPECT_EQ(Rng.DrawsSince(BeforeIntegers), Steps);
}

// Reading draws ahead and then discarding them must leave the generator exactly where drawing
// them one by one does, having seen the same bits.
TEST(TRandom, PeekingAheadMatchesDrawing) {
  TRandom Drawn = TRandom::FromSeed(11);
  TRandom Peeked = TRandom::FromSeed(11);
  for (const int Run : {1, 2, 7, 200}) {
    for (int Ahead = 0; Ahead < Run; ++Ahead) {
      ASSERT_EQ(Peeked.PeekOutput(static_cast<std::uint64_t>(Ahead)) >> 11, Drawn.Bits())
          << Ahead << " of " << Run;
    }
    Peeked.DiscardReals(Run);
  }
  EXPECT_EQ(Reals(Drawn, 10), Reals(Peeked, 10));
}

TEST(TRandom, ClockSeedingDiffersFromOneMomentToTheNext) {
  TRandom First;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  TRandom Second;
  EXPECT_NE(Reals(First, 4), Reals(Second, 4));
}
