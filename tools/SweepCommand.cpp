#include "Commands.h"

#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "BatchRunner.h"
#include "Ending.h"
#include "GifAnimation.h"
#include "ImageCanvas.h"
#include "MemoryCheck.h"
#include "Merge.h"
#include "Outputs.h"
#include "PngImage.h"
#include "ProgressBar.h"
#include "Random.h"
#include "Report.h"
#include "Signals.h"
#include "Summary.h"

namespace enclave::batch {

namespace {

// A base seed when none is given: the clock's full resolution, mixed.
std::uint64_t ClockBaseSeed() { return SplitMix64(ClockTicks()); }

int JobCount(const TBatchPlan& Plan) {
  return Plan.Jobs > 0 ? Plan.Jobs
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

QByteArray CheckedPng(const TImageCanvas& Image) {
  QByteArray Bytes = EncodePng(Image);
  if (Bytes.isEmpty()) throw TOutputError("encoding the PNG failed");
  return Bytes;
}

}  // namespace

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
  if (Plan.Plot && !Stop) Plot = Summary.Plot();
  // A signal while the pictures were made: the rows are all there, the pictures are dropped.
  if (Stop) {
    Outputs.CommitCsv();
    Report("interrupted; the rows are written, the pictures are not");
    return StatusForSignal(Signals.Received());
  }
  Outputs.CommitCsv();
  if (Plan.Png) Outputs.CommitPng(CheckedPng(*Image));
  if (Gif) Outputs.CommitGif(*Gif, GifFailure);
  if (Plan.Plot) Outputs.CommitPlot(Plot);
  return 0;
}

}  // namespace enclave::batch
