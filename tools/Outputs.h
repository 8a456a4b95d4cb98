#pragma once

#include <QByteArray>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "BatchOptions.h"
#include "BatchRunner.h"
#include "GifAnimation.h"
#include "OutputFile.h"
#include "PendingFile.h"
#include "Summary.h"

namespace enclave::batch {

// The outputs a sweep or a summary writes: the CSV (a file, or standard output), the PNG, the
// animation and the plot. A second signal may end the program from another thread at any
// moment; it then keeps every row the sweep completed, as the first would, and leaves no
// temporary file.
class TOutputs {
 public:
  // Throws TUsageError when two outputs name one file, or a picture would go to the standard
  // output among the rows.
  explicit TOutputs(const TBatchPlan& Plan);

  TOutputWriter& Csv() { return *Csv_; }

  // Flushes the rows and gives the CSV file its name.
  void CommitCsv();

  void CommitPng(const QByteArray& Bytes) { Commit(Png_, Bytes); }
  // The animation is written as its frames come, on the run's thread; Failure is the first
  // error its frames met, thrown here so that the CSV is kept as with a picture that fails.
  TOutputWriter& Gif() { return *GifOut_; }
  void CommitGif(TGifWriter& Writer, const std::exception_ptr& Failure);
  void CommitPlot(const QByteArray& Bytes) { Commit(Plot_, Bytes); }

  // What the CSV gets of the rows a batch still held: the rows, or what is made of them.
  using TContinue = std::function<std::string(std::string_view Rows)>;

  // For a program that stops without its outputs, from any thread: removes every temporary
  // file and says what is left, "nothing written" or that standard output may hold a part.
  std::string Drop();

  // For the second signal: every row the sweep completed, under the final name and with no
  // temporary file. When that cannot be done at once (a write blocked on a slow disk or a full
  // pipe), the file is left as it was before the run, and the message says so.
  void Abandon(TBatchRescue& Batch, const TContinue& Continue);

 private:
  void Commit(std::unique_ptr<TPendingFile>& File, const QByteArray& Bytes);

  // Two outputs in one file would overwrite each other; a picture in the standard output
  // would end up among the rows.
  static void RefuseClashes(const TBatchPlan& Plan);

  std::mutex Lock_;
  std::unique_ptr<TPendingFile> Out_;
  std::unique_ptr<TPendingFile> Png_;
  std::unique_ptr<TPendingFile> Plot_;
  std::unique_ptr<TPendingFile> Gif_;
  std::unique_ptr<TOutputWriter> GifOut_;
  std::unique_ptr<TOutputWriter> Csv_;
};

// Throws TUsageError when two outputs name one file, or an output names an input, whether the
// file exists yet or not: before anything is read or written.
void RefuseNameClashes(const TBatchPlan& Plan);

// Where the summary's rows go: to the CSV when it is the summary, and kept for the plot.
class TSummaryOutput {
 public:
  TSummaryOutput(const TBatchPlan& Plan, TOutputs& Outputs);

  void Header();
  TSummarizer::TSink Sink();
  // The plot of the rows kept, drawn before any output is committed, so that a plot that
  // cannot be drawn leaves no file behind.
  QByteArray Plot() const;

 private:
  const TBatchPlan& Plan_;
  TOutputs& Outputs_;
  const bool Write_;
  const bool KeepEveryStep_;
  std::vector<TSummaryRow> Kept_;
};

}  // namespace enclave::batch
