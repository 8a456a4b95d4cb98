#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Random.h"

namespace enclave {

// An agent's moment in a random-order step whose seed is Seed: the agents take their turns in
// the order of their moments, ties (about once in 2^65 / n^2 steps of n agents) by index.
// The moment is the SplitMix64 output at the agent's place in the sequence the seed starts, so
// each agent's moment is known at once, without drawing the others': independent, uniform
// moments put the agents in a uniformly random order, and a step needs to look only at the
// agents whose turn can change anything.
inline std::uint64_t TurnMoment(std::uint64_t Seed, std::uint32_t Agent) {
  return SplitMix64(Seed + Agent * 0x9E3779B97F4A7C15ull);
}

// Whether the turn of agent A at moment MA comes before that of agent B at moment MB.
inline bool TurnsBefore(std::uint64_t MA, std::uint32_t A, std::uint64_t MB, std::uint32_t B) {
  return MA < MB || (MA == MB && A < B);
}

// The agents waiting for their turn in a random-order step, taken in the order of their
// moments. A step never puts a turn into its past: every push comes after the last pop in
// that order. Moments are uniform over 64 bits, so their top bits sort them into buckets of
// about one agent each, and a pop only looks forward from the last: pushing and popping take
// a few steps each, however many agents wait.
// tst_turn_queue: TTurnQueue.PopsInTheOrderOfTheMoments holds it to sorting.
class TTurnQueue {
 public:
  // Room for agents 0 .. Agents - 1, none waiting.
  void Reset(std::size_t Agents) {
    const std::size_t Buckets = BucketsFor(Agents);
    Shift_ = 64 - std::countr_zero(Buckets);
    Heads_.assign(Buckets, kNone);
    Filled_.assign(Buckets / 64, 0);
    Next_.assign(Agents, kNone);
    Moments_.assign(Agents, 0);
    Word_ = Filled_.size();
  }

  // Agent, which is not waiting, waits for its turn at Moment.
  [[gnu::always_inline]] void Push(std::uint32_t Agent, std::uint64_t Moment) {
    Moments_[Agent] = Moment;
    const std::size_t Bucket = Moment >> Shift_;
    std::uint32_t* Link = &Heads_[Bucket];
    while (*Link != kNone && TurnsBefore(Moments_[*Link], *Link, Moment, Agent)) {
      Link = &Next_[*Link];
    }
    Next_[Agent] = *Link;
    *Link = Agent;
    Filled_[Bucket / 64] |= std::uint64_t{1} << (Bucket % 64);
    if (Bucket / 64 < Word_) Word_ = Bucket / 64;
  }

  // The waiting agent whose turn comes first, and its moment; false when none waits, and then
  // the next push may start a new order.
  [[gnu::always_inline]] bool Pop(std::uint32_t& Agent, std::uint64_t& Moment) {
    while (Word_ < Filled_.size() && Filled_[Word_] == 0) ++Word_;
    if (Word_ >= Filled_.size()) return false;
    const auto Bit = static_cast<std::size_t>(std::countr_zero(Filled_[Word_]));
    const std::size_t Bucket = Word_ * 64 + Bit;
    Agent = Heads_[Bucket];
    Moment = Moments_[Agent];
    Heads_[Bucket] = Next_[Agent];
    // Whether the bucket is left empty falls by chance: its bit is cleared by a mask.
    const std::uint64_t Emptied = Heads_[Bucket] == kNone ? 1 : 0;
    Filled_[Word_] &= ~(Emptied << Bit);
    return true;
  }

  // The bytes it holds for Agents agents, by capacity once Reset.
  static std::int64_t BytesFor(std::int64_t Agents) {
    const auto Buckets = static_cast<std::int64_t>(BucketsFor(static_cast<std::size_t>(Agents)));
    return Buckets * static_cast<std::int64_t>(sizeof(std::uint32_t)) + Buckets / 8 +
           Agents * static_cast<std::int64_t>(sizeof(std::uint32_t) + sizeof(std::uint64_t));
  }
  std::int64_t HeldBytes() const {
    return static_cast<std::int64_t>(
        Heads_.capacity() * sizeof(std::uint32_t) + Filled_.capacity() * sizeof(std::uint64_t) +
        Next_.capacity() * sizeof(std::uint32_t) + Moments_.capacity() * sizeof(std::uint64_t));
  }

 private:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  // A bucket for each agent or up to twice as many, and whole words of the bitmap: most pushes
  // then find their bucket empty, and few must seek their place among others.
  static std::size_t BucketsFor(std::size_t Agents) {
    return std::bit_ceil(Agents > 64 ? Agents : std::size_t{64});
  }

  std::vector<std::uint32_t> Heads_;    // each bucket's first agent, or kNone
  std::vector<std::uint64_t> Filled_;   // a bit for each bucket with an agent
  std::vector<std::uint32_t> Next_;     // the next agent in the same bucket, or kNone
  std::vector<std::uint64_t> Moments_;  // each waiting agent's moment
  int Shift_ = 58;                      // a moment's bucket is its top bits
  std::size_t Word_ = 0;                // no word of Filled_ before this one has a bit
};

}  // namespace enclave
