#include "Commands.h"

#include <QByteArray>
#include <atomic>

#include "Ending.h"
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
  const auto Interrupted = [&] {
    Report("interrupted; " + Outputs.Drop());
    return StatusForSignal(Signals.Received());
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
