#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BatchOptions.h"

namespace enclave::batch {

// Shard files that do not add up to one sweep; the message says which file and why.
class TMergeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The first line of a shard's output: which part of which sweep it holds. Plan identifies the
// sweep: the same settings, seed, steps and spacing of rows give the same text.
std::string ShardLine(const TBatchPlan& Plan, std::uint64_t BaseSeed);

// Writes, through Write, the output the whole sweep would have written, from the outputs of
// all its shards in any order. Throws TMergeError when a file cannot be read, the files come
// from different sweeps, a shard is missing or given twice, or a shard's rows are incomplete.
void MergeShards(const std::vector<std::string>& Files,
                 const std::function<void(std::string_view)>& Write);

}  // namespace enclave::batch
