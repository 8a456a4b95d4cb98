/*
 * Opens the files a run asked for, hands out writers for the CSV and the animation, and commits
 * each output separately once its bytes are flushed. The run's thread commits while another thread
 * may call Abandon or Drop, so Lock_ guards the pending files. A commit resets its pointer, and a
 * null pointer tells those two that there is nothing left to remove. TSummaryOutput feeds summary
 * rows into the CSV writer and keeps the rows its plot needs.
 */
#include "Outputs.h"

#include <unistd.h>

#include <chrono>
#include <iterator>
#include <optional>
#include <utility>

#include "Plot.h"
#include "Report.h"

namespace enclave::batch {

namespace {

// How long a second signal waits for a write under way before it gives up on the output.
constexpr std::chrono::milliseconds kPatience{1000};

}  // namespace

TOutputs::TOutputs(const TBatchPlan& Plan) {
  // Checked before the first pending file is made, so a refused plan has touched no output.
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

void TOutputs::CommitCsv() {
  // Flushed before the lock is taken: a flush stuck on a full pipe would otherwise hold Lock_ and
  // keep Abandon waiting without limit.
  Csv_->Flush();
  const std::lock_guard Guard(Lock_);
  if (Out_) Out_->Commit();
  Out_.reset();
}

void TOutputs::CommitGif(TGifWriter& Writer, const std::exception_ptr& Failure) {
  // A failed frame leaves here with Gif_ still pending, so the broken animation does not get its
  // final name.
  if (Failure) std::rethrow_exception(Failure);
  Writer.Finish();
  GifOut_->Flush();
  const std::lock_guard Guard(Lock_);
  Gif_->Commit();
  Gif_.reset();
}

void TOutputs::Abandon(TBatchRescue& Batch, const TContinue& Continue) {
  const std::lock_guard Guard(Lock_);
  // Stays false unless the callback runs and Seal succeeds, so a rescue that hands over no rows
  // counts as a failure below.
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
  // A commit that fails turns Whole back to false, and the choice of message below then treats the
  // rows as not saved.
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
    // A pending file can still be dropped whole. Output written in place, or to standard output,
    // has already left and gets the warning below instead.
    Out_->Unlink();
    Report("stopped at once, with nothing written: " + Quoted(Out_->Path()) +
           " is as it was before the run");
  } else {
    Report(std::string("stopped at once; ") +
           (Out_ ? Quoted(Out_->Path()) : std::string("standard output")) +
           " may end within a row");
  }
}

std::string TOutputs::Drop() {
  const std::lock_guard Guard(Lock_);
  // Pointers to the members, since a unique_ptr cannot be copied into the list; outputs not asked
  // for or already committed are null and skipped.
  for (const auto* File : {&Out_, &Png_, &Gif_, &Plot_}) {
    if (*File) (*File)->Unlink();
  }
  if (!Out_ || Out_->InPlace()) {
    return std::string("nothing written to the files; ") +
           (Out_ ? Quoted(Out_->Path()) : std::string("standard output")) +
           " may hold part of the output";
  }
  return "nothing written";
}

// File is the member itself, not a copy, so the reset at the end is what Abandon and Drop see. It
// must not be null: call this once, for an output the plan names.
void TOutputs::Commit(std::unique_ptr<TPendingFile>& File, const QByteArray& Bytes) {
  TOutputWriter Writer(File->Descriptor(), Quoted(File->Path()));
  Writer.Write(std::string_view(Bytes.constData(), static_cast<std::size_t>(Bytes.size())));
  Writer.Flush();
  const std::lock_guard Guard(Lock_);
  File->Commit();
  File.reset();
}

void TOutputs::RefuseClashes(const TBatchPlan& Plan) {
  RefuseNameClashes(Plan);
  const std::pair<const char*, const std::optional<std::string>*> Pictures[] = {
      {"--png", &Plan.Png}, {"--plot", &Plan.Plot}, {"--gif", &Plan.Gif}};
  for (const auto& [Option, Path] : Pictures) {
    // With --out the CSV leaves standard output free, so a picture may then go there.
    if (*Path && !Plan.Out && SameFileAsDescriptor(**Path, STDOUT_FILENO)) {
      throw TUsageError(std::string(Option) +
                        ": names standard output, where the CSV goes; give --out");
    }
  }
}

namespace {

// Hard links are one file under two names; a name not written yet is compared by where it
// leads, so "./x.png", "x.png", "sub/../x.png" and a link to it are all one.
bool SameTarget(const std::string& Left, const std::string& Right) {
  return SameFile(Left, Right) || ResolvedName(Left) == ResolvedName(Right);
}

}  // namespace

void RefuseNameClashes(const TBatchPlan& Plan) {
  const std::pair<const char*, const std::optional<std::string>*> Outputs[] = {
      {"--out", &Plan.Out}, {"--png", &Plan.Png}, {"--plot", &Plan.Plot}, {"--gif", &Plan.Gif}};
  for (std::size_t K = 0; K < std::size(Outputs); ++K) {
    const auto& [Option, Path] = Outputs[K];
    if (!*Path) continue;
    // Each output is compared with those before it in the table, so each pair is tested once. With
    // --out and --plot both a.csv, the clash shows at K = 2, J = 0 and the message blames --plot.
    for (std::size_t J = 0; J < K; ++J) {
      const auto& [Other, OtherPath] = Outputs[J];
      if (*OtherPath && SameTarget(**Path, **OtherPath)) {
        throw TUsageError(std::string(Option) + ": names the same file as " + Other);
      }
    }
    // Every output replaces its file, and an input replaced is lost.
    for (const std::string& File : Plan.MergeFiles) {
      if (SameTarget(**Path, File)) {
        throw TUsageError(std::string(Option) + ": " + Quoted(**Path) + " is the shard file " +
                          Quoted(File) + ", which the merge reads");
      }
    }
    for (const std::string& File : Plan.SummarizeFiles) {
      if (SameTarget(**Path, File)) {
        throw TUsageError(std::string(Option) + ": " + Quoted(**Path) + " is the file " +
                          Quoted(File) + ", which the summary reads");
      }
    }
  }
}

// Plan and Outputs are held by reference and must outlive this object.
TSummaryOutput::TSummaryOutput(const TBatchPlan& Plan, TOutputs& Outputs)
    : Plan_(Plan),
      Outputs_(Outputs),
      Write_(Plan.Summary || Plan.Summarize),
      KeepEveryStep_(Plan.Summarize || Plan.Settings.Combinations() == 1) {}

void TSummaryOutput::Header() {
  if (Write_) Outputs_.Csv().Write(SummaryHeader());
}

TSummarizer::TSink TSummaryOutput::Sink() {
  // The sink captures this, so the object must stay in place for as long as the sink is used.
  return [this](TSummaryRow&& Row) {
    // Written first, because keeping the row moves its contents away.
    if (Write_) Outputs_.Csv().Write(SummaryLine(Row));
    // A sweep of several combinations is plotted at its last step alone.
    if (Plan_.Plot && (KeepEveryStep_ || Row.Step == Plan_.Steps)) Kept_.push_back(std::move(Row));
  };
}

// Needs Plan_.Plot to be set, and draws just the rows the sink has kept so far, so call it after
// the last row.
QByteArray TSummaryOutput::Plot() const {
  try {
    return RenderPlot(MakePlot(Kept_, Plan_.PlotMeasures), *PlotFormatFor(*Plan_.Plot));
  } catch (const TPlotError& Error) {
    throw TPlotError(std::string("--plot: ") + Error.what());
  }
}

}  // namespace enclave::batch
