#pragma once

// What enclave-batch does with the plan its command line gives: each returns the exit status
// of a run that finished or was stopped by a signal, and throws for one that failed (a
// TUsageError for what the command line asked and cannot be done), which main reports.

#include "BatchOptions.h"

namespace enclave::batch {

// Runs the plan's sweep, writes its rows or their summary, and its pictures and plot.
int RunSweep(const TBatchPlan& Plan);
// Merges the plan's shard files into one CSV, whole or not at all where it can be taken back.
int RunMerge(const TBatchPlan& Plan);
// Summarizes the plan's CSV files, and plots the summary.
int RunSummarize(const TBatchPlan& Plan);

}  // namespace enclave::batch
