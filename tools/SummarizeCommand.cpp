#include "Commands.h"

#include <QByteArray>

#include "Outputs.h"
#include "Summary.h"

namespace enclave::batch {

int RunSummarize(const TBatchPlan& Plan) {
  TOutputs Outputs(Plan);
  TSummaryOutput Summary(Plan, Outputs);
  Summary.Header();
  TSummarizer Summarizer(Summary.Sink());
  SummarizeFiles(Plan.SummarizeFiles, Summarizer);
  QByteArray Plot;
  if (Plan.Plot) Plot = Summary.Plot();
  Outputs.CommitCsv();
  if (Plan.Plot) Outputs.CommitPlot(Plot);
  return 0;
}

}  // namespace enclave::batch
