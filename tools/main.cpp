// enclave-batch: runs worlds without a window and writes their statistics as CSV.

#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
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
#include "GifAnimation.h"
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
// How long a second signal waits for a write under way before it gives up on the output.
constexpr std::chrono::milliseconds kPatience{1000};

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

// What a second signal does, on the signal thread, while the main thread may be anywhere: it
// is given whatever the program has registered, and ends the program.
class TEnding {
 public:
  using TEnd = std::function<void(int Signal)>;

  // For the signal thread: runs the registered end, or ends plainly, and never returns.
  [[noreturn]] void End(int Signal) {
    Lock_.lock();  // never unlocked: whoever registers next waits for the end
    if (End_) End_(Signal);
    _exit(StatusForSignal(Signal));
  }
  // For the main thread: what End does from now on (nothing when empty).
  void Register(TEnd End) {
    const std::lock_guard Guard(Lock_);
    End_ = std::move(End);
  }

 private:
  std::mutex Lock_;
  TEnd End_;
};

// Registers an end for as long as it lives.
class TEndingScope {
 public:
  TEndingScope(TEnding& Ending, TEnding::TEnd End) : Ending_(Ending) {
    Ending_.Register(std::move(End));
  }
  TEndingScope(const TEndingScope&) = delete;
  TEndingScope& operator=(const TEndingScope&) = delete;
  ~TEndingScope() { Ending_.Register({}); }

 private:
  TEnding& Ending_;
};

// The outputs a sweep or a summary writes: the CSV (a file, or standard output), the PNG, the
// animation and the plot. A second signal may end the program from another thread at any moment; it
// then keeps every row the sweep completed, as the first would, and leaves no temporary file.
class TOutputs {
 public:
  explicit TOutputs(const TBatchPlan& Plan) {
    RefuseClashes(Plan);
    if (Plan.Out) Out_ = std::make_unique<TPendingFile>("--out", *Plan.Out);
    if (Plan.Png) Png_ = std::make_unique<TPendingFile>("--png", *Plan.Png);
    if (Plan.Gif) {
      Gif_ = std::make_unique<TPendingFile>("--gif", *Plan.Gif);
      GifOut_ = std::make_unique<TOutputWriter>(Gif_->Descriptor(), Quoted(Gif_->Path()));
    }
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
  // The animation is written as its frames come, on the run's thread; Failure is the first
  // error its frames met, thrown here so that the CSV is kept as with a picture that fails.
  TOutputWriter& Gif() { return *GifOut_; }
  void CommitGif(TGifWriter& Writer, const std::exception_ptr& Failure) {
    if (Failure) std::rethrow_exception(Failure);
    Writer.Finish();
    GifOut_->Flush();
    const std::lock_guard Guard(Lock_);
    Gif_->Commit();
    Gif_.reset();
  }
  void CommitPlot(const QByteArray& Bytes) { Commit(Plot_, Bytes); }

  // What the CSV gets of the rows a batch still held: the rows, or what is made of them.
  using TContinue = std::function<std::string(std::string_view Rows)>;

  // For the second signal: every row the sweep completed, under the final name and with no
  // temporary file. When that cannot be done at once (a write blocked on a slow disk or a full
  // pipe), the file is left as it was before the run, and the message says so.
  void Abandon(TBatchRescue& Batch, const TContinue& Continue) {
    const std::lock_guard Guard(Lock_);
    bool Whole = false;
    Batch.Rescue(kPatience, [&](std::string_view Rows) {
      try {
        Whole = Csv_->Seal(kPatience, Continue(Rows));
      } catch (const std::exception&) {
        Whole = false;
      }
    });
    if (Png_) Png_->Unlink();
    if (Gif_) Gif_->Unlink();
    if (Plot_) Plot_->Unlink();
    if (Whole && Out_) {
      try {
        Out_->Commit();
      } catch (const TOutputError&) {
        Whole = false;
      }
    }
    if (Whole) {
      Report("stopped; the rows completed so far are written");
    } else if (Out_ && !Out_->InPlace()) {
      Out_->Unlink();
      Report("stopped at once, with nothing written: " + Quoted(Out_->Path()) +
             " is as it was before the run");
    } else {
      Report(std::string("stopped at once; ") +
             (Out_ ? Quoted(Out_->Path()) : std::string("standard output")) +
             " may end within a row");
    }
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
        {"--png", &Plan.Png}, {"--plot", &Plan.Plot}, {"--gif", &Plan.Gif}};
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
  std::unique_ptr<TPendingFile> Gif_;
  std::unique_ptr<TOutputWriter> GifOut_;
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
  TEnding Ending;
  // First of all, before any file or thread exists.
  TSignalWatch Signals(Stop, [&Ending](int Signal) { Ending.End(Signal); });
  const int Jobs = JobCount(Plan);
  CheckMemory(Plan, Jobs, AvailableBytes());
  const std::uint64_t BaseSeed = Plan.Seed ? *Plan.Seed : ClockBaseSeed();
  const std::string Shard = Plan.Shard ? ShardLine(Plan, BaseSeed, ENCLAVE_VERSION) : "";

  TOutputs Outputs(Plan);
  const TRunList Runs(Plan, BaseSeed);
  std::unique_ptr<TImageCanvas> Image;
  if (Plan.Png || Plan.Gif)
    Image = std::make_unique<TImageCanvas>(Plan.Settings.First().Area.Width,
                                           Plan.Settings.First().Area.Height);
  // Frames go to the file as the run records them, so a long run's animation is not held.
  std::optional<TGifWriter> Gif;
  if (Plan.Gif) {
    Gif.emplace([&Outputs](std::string_view Bytes) { Outputs.Gif().Write(Bytes); }, Plan.Fps);
  }
  Outputs.Csv().Write(Shard);
  // A summary is made from the rows as they are written, one combination at a time.
  TSummaryOutput Summary(Plan, Outputs);
  std::optional<TSummarizer> Summarizer;
  if (Plan.Summary || Plan.Plot) {
    Summarizer.emplace(Summary.Sink(), TSummarizer::TExpected{Plan.Runs, Plan.RowsPerRun()});
    Summarizer->BeginSource("the sweep's rows");
    Summary.Header();
  }
  TBatchRescue Rescue;
  // The rows a second signal rescues go where the batch's rows go: to the CSV, or to the
  // summary, which writes the combinations they complete.
  const TEndingScope End(Ending, [&](int) {
    Outputs.Abandon(Rescue, [&](std::string_view Rows) {
      if (!Plan.Summary) return std::string(Rows);
      if (!Rows.empty()) Summarizer->AddText(Rows);
      return std::string();
    });
  });

  TProgressBar Bar(stderr, TProgressBar::TClock::now(), Jobs);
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
  // A frame that cannot be written ends the animation but not the run, whose rows are kept.
  std::exception_ptr GifFailure;
  if (Gif) {
    Hooks.Recorded = [&](const TRunSpec&, std::int64_t) {
      if (GifFailure) return;
      try {
        Gif->AddFrame(*Image);
      } catch (...) {
        GifFailure = std::current_exception();
      }
    };
  }

  bool Finished = false;
  try {
    Finished = RunBatch(Runs, Plan.Steps, Plan.Every, Jobs, Hooks, Stop, &Rescue);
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
  if (Plan.Png) Outputs.CommitPng(CheckedPng(*Image));
  if (Gif) Outputs.CommitGif(*Gif, GifFailure);
  if (Plan.Plot) Outputs.CommitPlot(Plot);
  return 0;
}

// A merge that writes over one of the files it reads would destroy it.
void RefuseOutputAmongInputs(const TBatchPlan& Plan) {
  for (const std::string& File : Plan.MergeFiles) {
    if (Plan.Out && SameFile(*Plan.Out, File)) {
      throw TUsageError("--out: " + Quoted(*Plan.Out) + " is the shard file " + Quoted(File) +
                        ", which the merge reads");
    }
    if (!Plan.Out && SameFileAsDescriptor(File, STDOUT_FILENO)) {
      throw TUsageError("--merge: standard output is the shard file " + Quoted(File) +
                        ", which the merge reads; give --out");
    }
  }
}

int RunMerge(const TBatchPlan& Plan) {
  std::atomic<bool> Stop{false};
  TEnding Ending;
  TSignalWatch Signals(Stop, [&Ending](int Signal) { Ending.End(Signal); });
  RefuseOutputAmongInputs(Plan);
  std::unique_ptr<TPendingFile> Out;
  if (Plan.Out) Out = std::make_unique<TPendingFile>("--out", *Plan.Out);
  // A merged file is whole or absent; what went to a device or a pipe cannot be taken back.
  const bool InPlace = !Out || Out->InPlace();
  const std::string Name = Out ? Quoted(Out->Path()) : "standard output";
  std::atomic<bool> Writing{false};
  const auto Left = [&] {
    return InPlace && Writing ? Name + " holds only part of the merge" : "nothing written";
  };
  const TEndingScope End(Ending, [&](int) {
    if (Out) Out->Unlink();
    Report("stopped at once; " + Left());
  });
  TOutputWriter Writer(Out ? Out->Descriptor() : STDOUT_FILENO, Name);
  // Rows that cannot be taken back are written only once every shard has been checked.
  bool Finished = !InPlace || MergeShards(Plan.MergeFiles, ENCLAVE_VERSION, {}, Stop);
  Writing = Finished;
  Finished = Finished && MergeShards(
                             Plan.MergeFiles, ENCLAVE_VERSION,
                             [&Writer](std::string_view Text) { Writer.Write(Text); }, Stop);
  if (!Finished) {
    Report("interrupted; " + Left());
    return StatusForSignal(Signals.Received());
  }
  Writer.Flush();
  // From here the merge is whole: a second signal leaves it be.
  Ending.Register({});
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
