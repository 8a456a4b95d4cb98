#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BatchOptions.h"
#include "Columns.h"

namespace enclave::batch {

// Shard files that do not add up to one sweep; the message says which file and why.
class TMergeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest first line a shard may have; --shard refuses a sweep whose line would be longer.
inline constexpr std::size_t kMaxShardLineBytes = 1 << 20;
// The longest line a merge takes for a row: several times the longest row there can be.
inline constexpr std::size_t kMaxRowBytes = 1024;

// The first line of a shard's output, with its line end:
//   # enclave-batch VERSION shard K/N of R runs, sweep F: OPTIONS
// OPTIONS are the options that make the sweep (settings, replicates, seed, steps, spacing of
// rows) as enclave-batch reads them, so that a merge rebuilds the sweep's runs from them; F is
// a fingerprint of VERSION and of the text the rows give every value. Throws TUsageError when
// the line would be longer than kMaxShardLineBytes.
std::string ShardLine(const TBatchPlan& Plan, std::uint64_t BaseSeed, std::string_view Version);

// Whether Field is a statistic of Format as enclave-batch writes it: nullptr when it is, else
// what it should be ("a percentage with four decimals"). The merge and the summary read every
// statistic by this one rule.
const char* StatisticProblem(csv::TFormat Format, std::string_view Field);

// Writes, through Write, the output the whole sweep would have written, from the outputs of
// all its shards in any order; with no Write it only checks them. The shards must come from
// this Version, and every row must be the one the sweep puts there: the run's columns as the
// shard line's sweep makes them, the steps in order, and statistics written as enclave-batch
// writes them. Files are read one after another, with a few open at a time whatever their
// number. Throws TMergeError, naming the file and line, when a file cannot be read, is not a
// shard of the sweep, is missing or given twice, or holds a row that is not the sweep's.
// Returns false, with part of the output written, when Stop is set.
bool MergeShards(const std::vector<std::string>& Files, std::string_view Version,
                 const std::function<void(std::string_view)>& Write, const std::atomic<bool>& Stop);

}  // namespace enclave::batch
