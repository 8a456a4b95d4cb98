// The random order's moments and the queue that takes the agents in their order.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Random.h"
#include "TurnQueue.h"

using namespace enclave;

namespace {

using TTurnKey = std::pair<std::uint64_t, std::uint32_t>;  // moment, agent

// Pops everything, checking each pop against the smallest key of Expected, which it empties.
void ExpectPopsInOrder(TTurnQueue& Queue, std::set<TTurnKey>& Expected) {
  std::uint32_t Agent = 0;
  std::uint64_t Moment = 0;
  while (!Expected.empty()) {
    ASSERT_TRUE(Queue.Pop(Agent, Moment));
    ASSERT_EQ(TTurnKey(Moment, Agent), *Expected.begin());
    Expected.erase(Expected.begin());
  }
  EXPECT_FALSE(Queue.Pop(Agent, Moment));
}

}  // namespace

// Whatever the moments (spread, crowded into one bucket, equal, at the ends of the range), the
// pops come in the order of moment and then agent, also with pushes between the pops, and a
// queue emptied starts a new order.
TEST(TTurnQueue, PopsInTheOrderOfTheMoments) {
  const struct {
    const char* Name;
    std::uint32_t Agents;
    std::uint64_t Mask;  // the moments' bits kept
    std::uint64_t Base;
  } Cases[] = {
      {"spread", 1000, ~std::uint64_t{0}, 0},
      {"one bucket", 300, 0xFFFF, 0},
      {"few values", 200, 3, 0},
      {"top of the range", 100, 0xFF, ~std::uint64_t{0} - 0xFF},
      {"fewer agents than a word of buckets", 5, ~std::uint64_t{0}, 0},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTurnQueue Queue;
    Queue.Reset(Case.Agents);
    TRandom Rng = TRandom::FromSeed(Case.Agents);
    for (int Round = 0; Round < 3; ++Round) {
      // Half the agents wait from the start; the others come in as turns are taken, each
      // after the last one taken, as a step puts them.
      std::vector<std::uint32_t> Later;
      std::set<TTurnKey> Expected;
      for (std::uint32_t Agent = 0; Agent < Case.Agents; ++Agent) {
        const std::uint64_t Moment = Case.Base + (Rng.Word() & Case.Mask);
        if (Agent % 2 == 0) {
          Queue.Push(Agent, Moment);
          Expected.emplace(Moment, Agent);
        } else {
          Later.push_back(Agent);
        }
      }
      TTurnKey Last{0, 0};
      std::uint32_t Agent = 0;
      std::uint64_t Moment = 0;
      while (Queue.Pop(Agent, Moment)) {
        ASSERT_FALSE(Expected.empty());
        ASSERT_EQ(TTurnKey(Moment, Agent), *Expected.begin());
        Expected.erase(Expected.begin());
        Last = {Moment, Agent};
        if (Later.empty()) continue;
        // A moment from the last one taken to the top of the mask, or equal to it for a
        // later agent.
        const std::uint32_t Next = Later.back();
        Later.pop_back();
        const std::uint64_t Span = Case.Base + Case.Mask - Last.first;
        std::uint64_t Pushed =
            Last.first + (Span == ~std::uint64_t{0} ? Rng.Word() : Rng.Word() % (Span + 1));
        if (Pushed == Last.first && Next < Last.second) ++Pushed;
        if (Pushed < Last.first) continue;  // wrapped past the top: left out
        Queue.Push(Next, Pushed);
        Expected.emplace(Pushed, Next);
      }
      EXPECT_TRUE(Expected.empty()) << "round " << Round;
    }
  }
}

// The queue does not rely on the order of the pushes: one that comes before turns already
// taken is still popped first.
TEST(TTurnQueue, AnEarlierPushIsStillTakenFirst) {
  TTurnQueue Queue;
  Queue.Reset(4096);
  std::set<TTurnKey> Expected;
  TRandom Rng = TRandom::FromSeed(9);
  for (std::uint32_t Agent = 0; Agent < 2000; ++Agent) {
    const std::uint64_t Moment = Rng.Word();
    Queue.Push(Agent, Moment);
    Expected.emplace(Moment, Agent);
  }
  std::uint32_t Agent = 0;
  std::uint64_t Moment = 0;
  for (int Pop = 0; Pop < 1000; ++Pop) {
    ASSERT_TRUE(Queue.Pop(Agent, Moment));
    ASSERT_EQ(TTurnKey(Moment, Agent), *Expected.begin());
    Expected.erase(Expected.begin());
  }
  Queue.Push(3000, 5);
  Expected.emplace(5, 3000);
  ExpectPopsInOrder(Queue, Expected);
}

// The moments of one seed put the agents in a uniformly random order: over many seeds each of
// the 24 orders of four agents comes up as often as the others. Equal moments go by index.
TEST(TurnMoment, OrdersTheAgentsUniformly) {
  constexpr int kSeeds = 48000;
  std::map<std::array<std::uint32_t, 4>, int> Orders;
  TRandom Rng = TRandom::FromSeed(4);
  for (int Seed = 0; Seed < kSeeds; ++Seed) {
    const std::uint64_t Word = Rng.Word();
    std::array<std::uint32_t, 4> Order = {0, 1, 2, 3};
    std::sort(Order.begin(), Order.end(), [Word](std::uint32_t A, std::uint32_t B) {
      return TurnsBefore(TurnMoment(Word, A), A, TurnMoment(Word, B), B);
    });
    ++Orders[Order];
  }
  ASSERT_EQ(Orders.size(), 24u);
  const double Expected = kSeeds / 24.0;
  double ChiSquare = 0;
  for (const auto& [Order, Count] : Orders) {
    ChiSquare += (Count - Expected) * (Count - Expected) / Expected;
  }
  EXPECT_LT(ChiSquare, 49.7);  // p = 0.001 at 23 degrees of freedom
  EXPECT_TRUE(TurnsBefore(5, 9, 6, 0));
  EXPECT_TRUE(TurnsBefore(5, 1, 5, 2));
  EXPECT_FALSE(TurnsBefore(5, 2, 5, 2));
}
