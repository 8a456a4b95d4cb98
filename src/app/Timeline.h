#pragma once

#include <QObject>
#include <QToolBar>

#include <cstdint>
#include <optional>

#include "FileCommands.h"
#include "RunTimeline.h"

class QLabel;
class QSlider;
class QTimer;

namespace enclave {

class TForm1;
class TLiveMeasures;

// The bar of the timeline: a slider from step 0 to the newest step of the run and the number of
// the step shown. It shows what it is told and says which step the user picked.
class TTimelineBar : public QToolBar {
  Q_OBJECT

 public:
  explicit TTimelineBar(QWidget* Parent = nullptr);

  QSlider* Slider() const { return Slider_; }
  QLabel* StepLabel() const { return StepLabel_; }

  // The run reaches LastStep; Shown is the step of the past on screen, none while live.
  void Follow(std::int64_t LastStep, std::optional<std::int64_t> Shown);
  // The timeline cannot show this world's past, for the reason given.
  void ShowOff(const QString& Reason);

 signals:
  // The user moved the slider to Step.
  void StepChosen(std::int64_t Step);

 private:
  QSlider* Slider_;
  QLabel* StepLabel_;
};

// The run since the last setup as a timeline the user can go back in: every live step is
// recorded, and any earlier one is shown as it was, its picture in the form's drawing and its
// measures in the status line, while the live world stays as it is. Going into the past pauses
// the run. Starting or stepping while the past is shown carries the run on from the step shown,
// and the steps after it are forgotten; Back to Live shows the newest step again, changing
// nothing.
//
// A world not built from a known seed (a generator handed in from outside) has no timeline.
class TTimeline : public QObject {
  Q_OBJECT

 public:
  TTimeline(TForm1& Form, TLiveMeasures& Measures, TTimelineBar& Bar);
  ~TTimeline() override;

  bool IsOn() const { return On_; }
  // The newest step recorded.
  std::int64_t LastStep() const { return Recorder_.LastStep(); }
  // The step of the past on screen; none while the live world shows.
  std::optional<std::int64_t> PastStep() const { return Past_; }
  // A step of the past is shown or asked for.
  bool ShowsPast() const { return Past_ || Pending_; }
  // The step asked for and not shown yet, or else the one shown.
  std::int64_t ChosenStep() const;
  // The step of the past on screen as the run stood then; none while the live world shows.
  std::optional<TFileCommands::TPast> Past() const;
  const TRunTimeline& Recorder() const { return Recorder_; }
  // From which step nobody moved up to Step; none when Step moved someone or the timeline is off.
  std::optional<std::int64_t> StillSince(std::int64_t Step) const {
    return On_ ? Recorder_.StillSince(Step) : std::nullopt;
  }
  // The picture of step Step (0 .. LastStep()) as the run drew it, valid until the next call;
  // none when the timeline is off. Changes nothing on screen.
  const TImageCanvas* PictureAt(std::int64_t Step);
  // How many steps have been rebuilt to be shown since the window opened.
  std::int64_t Rebuilds() const { return Rebuilds_; }

  // A new world is on screen: its timeline starts at step 0.
  void StartRun();
  // A live step has run.
  void Record();
  // Shows step Step (clamped to the run) soon: while steps are asked for faster than they
  // are rebuilt, only the last one asked for is. The newest step is the live world.
  void ShowStep(std::int64_t Step);
  void StepBack() { ShowStep(ChosenStep() - 1); }
  void StepForward() { ShowStep(ChosenStep() + 1); }
  void ShowFirstStep() { ShowStep(0); }
  // Shows the live world again, changing nothing.
  void BackToLive();
  // When the past is shown, the run carries on from the step shown: the live world goes back
  // to it and the later steps are forgotten. True when it did.
  bool ResumeIfPast();
  // The point the chart keeps of step Step (at most LastStep()), rebuilt from the record, with
  // the indices the views ask for now.
  TMeasureHistory::TPoint MeasureStep(std::int64_t Step);

 signals:
  // Whether the timeline is on, the step shown or the newest step changed.
  void Changed();

 private:
  void ShowChosen();
  void UpdateBar();
  void TurnOff(const QString& Reason);

  TForm1& Form_;
  TLiveMeasures& Measures_;
  TTimelineBar& Bar_;
  TRunTimeline Recorder_;
  bool On_ = false;
  std::optional<std::int64_t> Past_;     // the step of the past on screen
  std::optional<std::int64_t> Pending_;  // asked for, to be rebuilt
  QTimer* Rebuild_;                      // rebuilds Pending_ once the events waiting are seen
  QTimer* BarRefresh_;                   // follows a running simulation a few times a second
  bool BarBehind_ = false;
  std::int64_t Rebuilds_ = 0;
};

}  // namespace enclave
