#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

#include "Random.h"

// A generator that returns the values a test chose, in order, and fails loudly when the world
// draws more than the test scripted or an integer out of the range asked for.
class TScriptedRandom final : public enclave::TRandomSource {
 public:
  std::deque<double> Reals;
  std::deque<std::int32_t> Integers;
  std::deque<std::uint64_t> Words;
  int RealsDrawn = 0;
  int IntegersDrawn = 0;
  int Reseeds = 0;

  double Real() override {
    if (Reals.empty()) throw std::logic_error("the script has no more reals");
    const double Value = Reals.front();
    Reals.pop_front();
    ++RealsDrawn;
    return Value;
  }

  std::int32_t Random(std::int32_t N) override {
    if (Integers.empty()) throw std::logic_error("the script has no more integers");
    const std::int32_t Value = Integers.front();
    Integers.pop_front();
    if (Value < 0 || Value >= N) {
      throw std::logic_error("scripted integer " + std::to_string(Value) + " is outside 0.." +
                             std::to_string(N - 1));
    }
    ++IntegersDrawn;
    return Value;
  }

  std::uint64_t Word() override {
    if (Words.empty()) throw std::logic_error("the script has no more words");
    const std::uint64_t Value = Words.front();
    Words.pop_front();
    return Value;
  }

  void Reseed() override { ++Reseeds; }

  // The real that makes RandomBetween(-10, 10) return Offset (-10 .. 11).
  static double HeadingReal(int Offset) {
    if (Offset == -10) return 0.0;
    return (Offset + 10 - 0.25) / 21.0;
  }
  // Scripts one heading: x first, then y.
  void AddHeading(int StepX, int StepY) {
    Reals.push_back(HeadingReal(StepX));
    Reals.push_back(HeadingReal(StepY));
  }
  // Scripts a position drawn as Random(ColCount), Random(RowCount).
  void AddPosition(int X, int Y) {
    Integers.push_back(X);
    Integers.push_back(Y);
  }
};
