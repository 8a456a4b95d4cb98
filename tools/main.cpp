// enclave-batch: runs worlds without a window and writes their statistics as CSV.

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "BatchOptions.h"
#include "BatchRunner.h"
#include "ImageCanvas.h"
#include "MemoryCheck.h"
#include "Merge.h"
#include "OutputFile.h"
#include "PendingFile.h"
#include "Plot.h"
#include "PngImage.h"
#include "ProgressBar.h"
#include "Random.h"
#include "Signals.h"
#include "Summary.h"

namespace enclave::batch {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void Report(const std::string& Message) {
  std::fprintf(stderr, "enclave-batch: %s\n", Message.c_str());
}

// A closed standard descriptor would be handed to the next file the program opens, and rows
// meant for standard output would land in it. Each closed one is taken by /dev/null opened for
// reading only, so that writing to it fails as writing to a closed descriptor does.
void GuardStandardDescriptors() {
  for (int Descriptor = 0; Descriptor <= 2; ++Descriptor) {
    if (fcntl(Descriptor, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDONLY);
  }
}

// Text to standard output, every byte checked.
int Print(const std::string& Text) {
  TOutputWriter Out(STDOUT_FILENO, "standard output");
  Out.Write(Text);
  Out.Flush();
  return 0;
}

// A base seed when none is given: the clock's full resolution, mixed.
std::uint64_t ClockBaseSeed() { return SplitMix64(ClockTicks()); }

int JobCount(const TBatchPlan& Plan) {
  return Plan.Jobs > 0 ? Plan.Jobs
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The outputs a sweep or a summary writes: the CSV (a file, or standard output), the PNG and
// the plot. A second signal may end the program from another thread at any moment; it then
// keeps the rows written so far as the first would, and leaves no temporary file.
class TOutputs {
 public:
  explicit TOutputs(const TBatchPlan& Plan) {
    RefuseClashes(Plan);
    if (Plan.Out) Out_ = std::make_unique<TPendingFile>("--out", *Plan.Out);
    if (Plan.Png) Png_ = std::make_unique<TPendingFile>("--png", *Plan.Png);
    if (Plan.Plot) Plot_ = std::make_unique<TPendingFile>("--plot", *Plan.Plot);
    Csv_ = std::make_unique<TOutputWriter>(Out_ ? Out_->Descriptor() : STDOUT_FILENO,
                                           Out_ ? Quoted(Out_->Path()) : "standard output");
  }

  TOutputWriter& Csv() { return *Csv_; }

  // Flushes the rows and gives the CSV file its name.
  void CommitCsv() {
    Csv_->Flush();
    const std::lock_guard Guard(Lock_);
    if (Out_) Out_->Commit();
    Out_.reset();
  }

  void CommitPng(const QByteArray& Bytes) { Commit(Png_, Bytes); }
  void CommitPlot(const QByteArray& Bytes) { Commit(Plot_, Bytes); }

  // For the second signal: the whole rows written so far under the final name, no temporary
  // file, and the end.
  [[noreturn]] void Abandon(int Signal) {
    const std::lock_guard Guard(Lock_);
    if (Out_) {
      const std::lock_guard Writing(Csv_->WriteLock());
      try {
        Out_->Commit();
      } catch (const TOutputError&) {
      }
    }
    if (Png_) Png_->Discard();
    if (Plot_) Plot_->Discard();
    Report("stopped; the rows completed so far are written");
    _exit(StatusForSignal(Signal));
  }

 private:
  void Commit(std::unique_ptr<TPendingFile>& File, const QByteArray& Bytes) {
    TOutputWriter Writer(File->Descriptor(), Quoted(File->Path()));
    Writer.Write(std::string_view(Bytes.constData(), static_cast<std::size_t>(Bytes.size())));
    Writer.Flush();
    const std::lock_guard Guard(Lock_);
    File->Commit();
    File.reset();
  }

  // Two outputs in one file would overwrite each other; a picture in the standard output
  // would end up among the rows.
  static void RefuseClashes(const TBatchPlan& Plan) {
    const std::pair<const char*, const std::optional<std::string>*> Pictures[] = {
        {"--png", &Plan.Png}, {"--plot", &Plan.Plot}};
    for (std::size_t K = 0; K < std::size(Pictures); ++K) {
      const auto& [Option, Path] = Pictures[K];
      if (!*Path) continue;
      if (!Plan.Out && SameFileAsDescriptor(**Path, STDOUT_FILENO)) {
        throw TUsageError(std::string(Option) +
                          ": names standard output, where the CSV goes; give --out");
      }
      std::vector<std::pair<const char*, const std::optional<std::string>*>> Others = {
          {"--out", &Plan.Out}};
      for (std::size_t J = 0; J < K; ++J) Others.push_back(Pictures[J]);
      for (const auto& [Other, OtherPath] : Others) {
        if (*OtherPath && SameTarget(**Path, **OtherPath)) {
          throw TUsageError(std::string(Option) + ": names the same file as " + Other);
        }
      }
    }
  }

  // The same file, or the same name for one that does not exist yet.
  static bool SameTarget(const std::string& Left, const std::string& Right) {
    std::string LeftTarget;
    std::string RightTarget;
    return SameFile(Left, Right) || (FollowLinks(Left, LeftTarget) &&
                                     FollowLinks(Right, RightTarget) && LeftTarget == RightTarget);
  }

  std::mutex Lock_;
  std::unique_ptr<TPendingFile> Out_;
  std::unique_ptr<TPendingFile> Png_;
  std::unique_ptr<TPendingFile> Plot_;
  std::unique_ptr<TOutputWriter> Csv_;
};

// Where the summary's rows go: to the CSV when it is the summary, and kept for the plot.
class TSummaryOutput {
 public:
  TSummaryOutput(const TBatchPlan& Plan, TOutputs& Outputs)
      : Plan_(Plan),
        Outputs_(Outputs),
        Write_(Plan.Summary || Plan.Summarize),
        KeepEveryStep_(Plan.Summarize || Plan.Settings.Combinations() == 1) {}

  void Header() {
    if (Write_) Outputs_.Csv().Write(SummaryHeader());
  }
  TSummarizer::TSink Sink() {
    return [this](TSummaryRow&& Row) {
      if (Write_) Outputs_.Csv().Write(SummaryLine(Row));
      // A sweep of several combinations is plotted at its last step alone.
      if (Plan_.Plot && (KeepEveryStep_ || Row.Step == Plan_.Steps))
        Kept_.push_back(std::move(Row));
    };
  }
  // The plot of the rows kept, drawn before any output is committed, so that a plot that
  // cannot be drawn leaves no file behind.
  QByteArray Plot() const {
    try {
      return RenderPlot(MakePlot(Kept_, Plan_.PlotMeasures), *PlotFormatFor(*Plan_.Plot));
    } catch (const TPlotError& Error) {
      throw TPlotError(std::string("--plot: ") + Error.what());
    }
  }

 private:
  const TBatchPlan& Plan_;
  TOutputs& Outputs_;
  const bool Write_;
  const bool KeepEveryStep_;
  std::vector<TSummaryRow> Kept_;
};

QByteArray CheckedPng(const TImageCanvas& Image) {
  QByteArray Bytes = EncodePng(Image);
  if (Bytes.isEmpty()) throw TOutputError("encoding the PNG failed");
  return Bytes;
}

int RunSweep(const TBatchPlan& Plan) {
  std::atomic<bool> Stop{false};
  std::atomic<TOutputs*> Current{nullptr};
  // First of all, before any file or thread exists.
  TSignalWatch Signals(Stop, [&Current](int Signal) {
    if (TOutputs* Outputs = Current.load()) Outputs->Abandon(Signal);
    _exit(StatusForSignal(Signal));
  });
  const int Jobs = JobCount(Plan);
  CheckMemory(Plan, Jobs, AvailableBytes());

  TOutputs Outputs(Plan);
  Current = &Outputs;
  const std::uint64_t BaseSeed = Plan.Seed ? *Plan.Seed : ClockBaseSeed();
  const TRunList Runs(Plan, BaseSeed);
  std::unique_ptr<TImageCanvas> Image;
  if (Plan.Png)
    Image = std::make_unique<TImageCanvas>(Plan.Settings.Areas.front().Width,
                                           Plan.Settings.Areas.front().Height);
  if (Plan.Shard) Outputs.Csv().Write(ShardLine(Plan, BaseSeed));
  // A summary is made from the rows as they are written, one combination at a time.
  TSummaryOutput Summary(Plan, Outputs);
  std::optional<TSummarizer> Summarizer;
  if (Plan.Summary || Plan.Plot) {
    Summarizer.emplace(Summary.Sink(), TSummarizer::TExpected{Plan.Runs, Plan.RowsPerRun()});
    Summarizer->BeginSource("the sweep's rows");
    Summary.Header();
  }

  TProgressBar Bar(stderr);
  // Not when the rows themselves scroll past on the same terminal: the bar would cut them up.
  const bool ShowProgress =
      !Plan.Quiet && isatty(STDERR_FILENO) && (Plan.Out || !isatty(STDOUT_FILENO));
  TBatchHooks Hooks;
  Hooks.Write = [&](std::string_view Text) {
    if (!Plan.Summary) Outputs.Csv().Write(Text);
    if (Summarizer) Summarizer->AddText(Text);
  };
  if (ShowProgress) {
    Hooks.Progress = [&Bar](const TProgress& Progress, bool Final) { Bar.Show(Progress, Final); };
  }
  if (Image) Hooks.CanvasFor = [&Image](const TRunSpec&) -> TCanvas* { return Image.get(); };

  bool Finished = false;
  try {
    Finished = RunBatch(Runs, Plan.Steps, Plan.Every, Jobs, Hooks, Stop);
  } catch (const TOutputError&) {
    Bar.Clear();
    throw;
  } catch (...) {
    // A run failed: the complete rows so far are kept, as when interrupted.
    Bar.Clear();
    Outputs.CommitCsv();
    throw;
  }
  Bar.Clear();
  // An interrupted sweep's summary holds the combinations whose runs all finished.
  if (Summarizer) Summarizer->Finish();
  if (!Finished) {
    Outputs.CommitCsv();
    Report("interrupted; the rows completed so far are written");
    return StatusForSignal(Signals.Received());
  }
  QByteArray Plot;
  if (Plan.Plot) Plot = Summary.Plot();
  Outputs.CommitCsv();
  if (Image) Outputs.CommitPng(CheckedPng(*Image));
  if (Plan.Plot) Outputs.CommitPlot(Plot);
  return 0;
}

int RunMerge(const TBatchPlan& Plan) {
  std::unique_ptr<TPendingFile> Out;
  if (Plan.Out) Out = std::make_unique<TPendingFile>("--out", *Plan.Out);
  TOutputWriter Writer(Out ? Out->Descriptor() : STDOUT_FILENO,
                       Out ? Quoted(Out->Path()) : "standard output");
  MergeShards(Plan.MergeFiles, [&Writer](std::string_view Text) { Writer.Write(Text); });
  Writer.Flush();
  if (Out) Out->Commit();
  return 0;
}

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

int Run(const std::vector<std::string>& Arguments) {
  const TBatchPlan Plan = ParseArguments(Arguments);
  if (Plan.Help) return Print(HelpText());
  if (Plan.Version) return Print("enclave-batch " ENCLAVE_VERSION "\n");
  if (Plan.Merge) return RunMerge(Plan);
  if (Plan.Summarize) return RunSummarize(Plan);
  return RunSweep(Plan);
}

int Main(int Count, char** Values) {
  GuardStandardDescriptors();
  try {
    const std::vector<std::string> Arguments(Values + 1, Values + Count);
    return Run(Arguments);
  } catch (const TUsageError& Error) {
    Report(Error.what());
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    Report("out of memory");
    return kExitFailure;
  } catch (const std::system_error& Error) {
    Report("cannot start: " + Error.code().message());
    return kExitFailure;
  } catch (const std::exception& Error) {
    Report(Error.what());
    return kExitFailure;
  }
}

}  // namespace
}  // namespace enclave::batch

int main(int Count, char** Values) { return enclave::batch::Main(Count, Values); }
