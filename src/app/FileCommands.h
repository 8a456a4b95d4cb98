#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "GifAnimation.h"
#include "MeasureHistory.h"
#include "RunSettings.h"

class QWidget;

namespace enclave {

class TForm1;
class TLiveMeasures;
class TOverlays;
class TStatusLine;

// What the window hands on about the run on screen: its picture as PNG, its measures as
// enclave-batch's CSV, and the enclave-batch command that rebuilds it. The commands ask for a
// file name in the folder last saved into, which is the one thing the program keeps between
// runs and which only a file actually saved changes, and report on the status line or, when a
// file could not be saved, in a message box.
class TFileCommands {
  Q_DECLARE_TR_FUNCTIONS(TFileCommands)

 public:
  // Measures holds the measures Form's run has recorded; dialogs open over Window.
  TFileCommands(const TForm1& Form, const TLiveMeasures& Measures, TStatusLine& StatusLine,
                QWidget& Window);

  // The marks shown on screen, which a saved picture carries when they say so.
  void SetOverlays(const TOverlays* Overlays) { Overlays_ = Overlays; }
  // A step of the past on screen, as the timeline recorded the run up to it.
  struct TPast {
    std::int64_t Step = 0;
    TWorldStatistics Measures;  // of its world
    TIndices Indices;           // and the indices the views ask for
    TThresholds Thresholds;     // the step ran with; at step 0, those the world was set up with
    // Those every step up to it ran with; none at step 0, and none when they varied.
    std::optional<TThresholds> RunThresholds;
    bool ThresholdVaried = false;
  };
  // The step of the past on screen, while the timeline shows one; none: the live step. The
  // commands then describe that step, as if the run had stopped there.
  void SetPast(std::function<std::optional<TPast>()> Past) { Past_ = std::move(Past); }

  // What the timeline knows for Save Animation's choices: the step from which nobody moved up
  // to a step (none when that step moved someone), and the picture of a step (none when the
  // run's past is not kept; valid until the next call).
  struct TAnimationSource {
    std::function<std::optional<std::int64_t>(std::int64_t Step)> StillSince;
    std::function<const TImageCanvas*(std::int64_t Step)> PictureAt;
  };
  void SetAnimationSource(TAnimationSource Source) { Animation_ = std::move(Source); }

  // The folder the last file was saved into; empty before the first.
  static QString LastFolder();

  // The world on screen as enclave-batch names it; none when its seed is not known.
  std::optional<TRunSpec> RunIdentity() const;
  // Writes the picture on screen as PNG, or the recorded measures as CSV, to Path without ever
  // leaving a half file; returns an empty string, or why it failed. The picture is the world's
  // drawing pixel for pixel, with the marks shown only when the user asked for them in
  // pictures; while a step of the past is on screen, that step's drawing, without marks.
  QString SavePicture(const QString& Path) const;
  QString ExportMeasures(const QString& Path) const;
  // Writes the run since the last setup as the animated GIF that RunCommand's command writes
  // with --gif (a frame for every step, at its default rate), rebuilt from the seed; returns an
  // empty string, or why it failed. Progress, when given, hears of every step rebuilt and may
  // stop the rebuilding by returning false, which leaves no file.
  QString SaveAnimation(const QString& Path,
                        const std::function<bool(std::int64_t Step)>& Progress = {}) const;
  // The same with the frames chosen, up to the step on screen at most.
  QString SaveAnimation(const QString& Path, const TAnimationFrames& Frames,
                        const std::function<bool(std::int64_t Step)>& Progress = {}) const;
  // The choices Save Animation offers first: from step 0 to the step on screen, or to the step
  // from which nothing moved when the world stood still before it, every step unless that
  // makes more than kAnimationFramesDefaultMost frames, at the default rate.
  TAnimationFrames DefaultAnimationFrames() const;
  // Saves Frames to Path as SaveAnimation does, showing its progress. Meanwhile the window takes
  // no input, but its close button and Quit ask whether to stop saving: stopping leaves no file
  // and closes the window; the file it would have replaced stays as it was.
  void SaveAnimationShowingProgress(const QString& Path, const TAnimationFrames& Frames);
  // The same, and the file's folder becomes the last folder when, and only when, it was saved.
  QString SavePictureTo(const QString& Path);
  QString ExportMeasuresTo(const QString& Path);
  // The CSV ExportMeasures writes: a row for every step the chart keeps and one for the step
  // on screen; empty when the world's seed is not known.
  std::string MeasuresCsvText() const;
  // The enclave-batch command that rebuilds the run on screen up to its current step; none,
  // with the reason in Why, when no single command can.
  std::optional<std::string> RunCommand(QString* Why = nullptr) const;

  // The commands of the File menu: ask for a file name, then save or export and report.
  void SavePictureAs();
  void ExportMeasuresAs();
  // Asks for the animation's frames, then for a file name.
  // Save Animation asks for the animation's frames, then for a file name.
  void SaveAnimationAs();
  // Puts RunCommand on the clipboard, or says in the status line why it cannot.
  bool CopyRunCommand();

 private:
  // Asks for a file name in the folder last saved into; an empty string when the user cancels.
  QString AskFileName(const QString& Title, const QString& Name, const QString& Filter);
  std::optional<TPast> Past() const { return Past_ ? Past_() : std::nullopt; }
  // The step the commands describe: the past one shown, else the live one.
  std::int64_t ShownStep() const;
  // Reports how saving to Path ended: Error, or that it was done, in the words of Done.
  void Report(const QString& Path, const QString& Error, const QString& Done);

  const TForm1& Form_;
  const TLiveMeasures& Measures_;
  TStatusLine& StatusLine_;
  QWidget& Window_;
  const TOverlays* Overlays_ = nullptr;
  std::function<std::optional<TPast>()> Past_;
  TAnimationSource Animation_;
};

}  // namespace enclave
