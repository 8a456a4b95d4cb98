#include "Agent.h"

#include <stdexcept>

namespace enclave {

TRoundBetweenTable::TRoundBetweenTable(std::int32_t Lo, std::int32_t Hi) {
  const auto Result = [Lo, Hi](std::uint64_t Bits) {
    return TAgent::RoundBetween(Lo, Hi, static_cast<double>(Bits) * 0x1.0p-53);
  };
  for (std::size_t Index = 0; Index < Ranges_.size(); ++Index) {
    const std::uint64_t First = std::uint64_t{Index} << kShift;
    const std::uint64_t Last = ((std::uint64_t{Index} + 1) << kShift) - 1;
    TRange& Range = Ranges_[Index];
    Range.Low = Result(First);
    Range.Split = Last + 1;
    if (Result(Last) == Range.Low) continue;
    if (Result(Last) != Range.Low + 1) throw std::invalid_argument("range too wide for the table");
    // The first bits with the higher result.
    std::uint64_t Below = First;  // gives Low
    std::uint64_t Above = Last;   // gives Low + 1
    while (Above - Below > 1) {
      const std::uint64_t Middle = Below + (Above - Below) / 2;
      (Result(Middle) == Range.Low ? Below : Above) = Middle;
    }
    Range.Split = Above;
  }
}

}  // namespace enclave
