#include "Agent.h"

#include <stdexcept>

namespace enclave {

TRoundBetweenTable::TRoundBetweenTable(std::int32_t Lo, std::int32_t Hi) {
  // Works on the 53 bits of the draw; the ranges are 2^45 of them wide.
  constexpr int kRangeShift = kShift - kLowBits;
  const auto Result = [Lo, Hi](std::uint64_t Bits) {
    return TAgent::RoundBetween(Lo, Hi, static_cast<double>(Bits) * 0x1.0p-53);
  };
  for (std::size_t Index = 0; Index < Ranges_.size(); ++Index) {
    const std::uint64_t First = std::uint64_t{Index} << kRangeShift;
    const std::uint64_t Last = ((std::uint64_t{Index} + 1) << kRangeShift) - 1;
    TRange& Range = Ranges_[Index];
    if (Result(Last) == Result(First)) {
      Range.Low = Result(First) - 1;
      Range.Split = First << kLowBits;
      continue;
    }
    Range.Low = Result(First);
    if (Result(Last) != Range.Low + 1) throw std::invalid_argument("range too wide for the table");
    // The first bits with the higher result.
    std::uint64_t Below = First;  // gives Low
    std::uint64_t Above = Last;   // gives Low + 1
    while (Above - Below > 1) {
      const std::uint64_t Middle = Below + (Above - Below) / 2;
      (Result(Middle) == Range.Low ? Below : Above) = Middle;
    }
    // Every output from Above's bits up gives Low + 1, the lower ones Low.
    Range.Split = Above << kLowBits;
  }
}

}  // namespace enclave
