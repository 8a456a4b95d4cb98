#include "Commands.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "Ending.h"
#include "MemoryCheck.h"
#include "Outputs.h"
#include "Report.h"
#include "Signals.h"
#include "Summary.h"

namespace enclave::batch {

int RunSummarize(const TBatchPlan& Plan) {
  std::atomic<bool> Stop{false};
  TEnding Ending;
  // First of all, before any file exists.
  TSignalWatch Signals(Stop, [&Ending](int Signal) { Ending.End(Signal); });
  TOutputs Outputs(Plan);
  // A summary is whole or absent: a signal drops it.
  const TEndingScope End(Ending, [&](int) { Report("stopped at once; " + Outputs.Drop()); });
  TSummaryOutput Summary(Plan, Outputs);
  Summary.Header();
  TSummarizer Summarizer(Summary.Sink());
  // Most of what the process may still take, leaving some for the rest of the program.
  const TMemoryRoom Room = AvailableBytes();
  std::uint64_t Limit = UINT64_MAX;
  for (const auto& Bytes : {Room.Memory, Room.Address, Room.Data}) {
    if (Bytes) Limit = std::min(Limit, *Bytes / 4 * 3);
  }
  Summarizer.LimitMemory(Limit);
  // The plot draws every row at the end, so they are all held then.
  if (Plan.Plot) Summarizer.CountKeptRows();
  // Ends through the same lock a second signal takes, so that exactly one of the two drops
  // the outputs and says so.
  const auto Interrupted = [&]() -> int {
    Ending.Register([&](int) { Report("interrupted; " + Outputs.Drop()); });
    Ending.End(Signals.Received());
  };
  if (!SummarizeFiles(Plan.SummarizeFiles, Summarizer, Stop)) return Interrupted();
  QByteArray Plot;
  if (Plan.Plot && !Stop) Plot = Summary.Plot();
  if (Stop) return Interrupted();
  // From here the summary is whole: a second signal leaves it be.
  Ending.Register({});
  Outputs.CommitCsv();
  if (Plan.Plot) Outputs.CommitPlot(Plot);
  return 0;
}

}  // namespace enclave::batch
