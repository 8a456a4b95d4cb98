#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <optional>
#include <utility>

#include "Columns.h"
#include "HistoryMeasurer.h"
#include "MeasureHistory.h"
#include "Statistics.h"
#include "StepRate.h"

class QDockWidget;
class QTimer;

namespace enclave {

class TForm1;
class TMeasureChart;
class TStatusLine;
class TWorld;

// The measures of the run on screen, for the status line and the chart: recorded at the steps
// the chart keeps as they run, and taken of the step on screen a few times a second while the
// status line or the chart shows, together with the steps per second reached.
class TLiveMeasures : public QObject {
  Q_OBJECT

 public:
  // Shows the measures in StatusLine and in Chart, which ChartDock holds.
  TLiveMeasures(const TForm1& Form, TStatusLine& StatusLine, QDockWidget& ChartDock,
                TMeasureChart& Chart);

  // The steps the chart keeps since the last setup, up to the step on screen.
  const TMeasureHistory& History() const {
    Settle();
    return History_;
  }

  // A new world is on screen: its run starts at step 0.
  void StartRun();
  // A step has run; it is kept when it is one the chart keeps.
  void Record(qint64 StepCount);
  // The rate counts from the next step: not from before a pause or a change of pace.
  void RestartRate();
  // What times the steps for the rate: milliseconds of any steady clock, by default the
  // machine's. A test gives its own, so that the rate shown depends on the times it sets and
  // not on how busy the machine is.
  using TClock = std::function<qint64()>;
  void SetClock(TClock Clock) { Clock_ = std::move(Clock); }
  // Measures the step on screen, when it is new, and shows it in the status line and the chart.
  void Show();
  // Another view shows the measures too, so they are taken even while the status line and the
  // chart are hidden.
  void SetWatched(bool Watched) { Watched_ = Watched; }

  // The segregation indices measured with every point from now on and with the step shown;
  // none at first, when nothing more than the statistics is computed. The points kept before
  // get them from Remeasure, which gives the point of a step kept (all but its indices are
  // left as they are); without it, they stay without.
  void SetIndices(const TIndexRequest& Request,
                  const std::function<TMeasureHistory::TPoint(qint64)>& Remeasure);
  const TIndexRequest& Indices() const { return Indices_; }
  // The index column the status line shows after the usual measures; none: nothing more.
  void SetStatusColumn(const csv::TColumnInfo* Column);
  const csv::TColumnInfo* StatusColumn() const { return StatusColumn_; }

  // The measures last shown, of the step StepCount() gave then, and the steps per second
  // reached, none while stopped or before two steps ran.
  const TWorldStatistics& Measures() const { return Shown_; }
  // The indices Indices() asked for, of the same step.
  const TIndices& ShownIndices() const { return ShownIndices_; }
  std::optional<double> StepsPerSecond() const;

  // Shows the measures of World, the run's world as it was after step Step, instead of the
  // live ones until ShowLive; the chart marks the step.
  void ShowPast(qint64 Step, const TWorld& World);
  void ShowLive();
  // The step of the past shown; none while the live run shows.
  std::optional<qint64> PastStep() const { return PastStep_; }
  // The run goes on from Step again: the points become those a run to Step keeps, the later
  // ones forgotten. Measure gives the point of a step kept then that was thinned out since.
  void RebuildTo(qint64 Step, const std::function<TMeasureHistory::TPoint(qint64)>& Measure);

 signals:
  // Show has taken the measures of the step on screen.
  void Shown();

 private:
  // The measures of the world on screen (or of the past's World) after step Step.
  TMeasureHistory::TPoint MeasureNow(qint64 Step, const TWorld& World,
                                     const TThresholds& Thresholds);
  // Shows Shown_ in the status line.
  void ShowInStatusLine(bool Running, std::optional<qint64> PastStep, bool Judged);
  // Keeps the measures of StepCount when it is a step the chart keeps.
  void Keep(qint64 StepCount);
  // Keeps the points measured in the background so far; Settle waits for all of them.
  void Collect() const;
  void Settle() const;

  const TForm1& Form_;
  TStatusLine& StatusLine_;
  QDockWidget& ChartDock_;
  TMeasureChart& Chart_;
  QTimer* Refresh_;  // calls Show a few times a second

  // About one point for every one or two pixels of the chart's width, which also bounds how
  // often a fast run is measured: measuring the largest world costs a third of a step.
  // While the simulation runs, its steps are measured in the background, and kept here as
  // they come back: History and a stop wait for them.
  mutable TMeasureHistory History_{500};
  mutable THistoryMeasurer Measurer_;
  mutable bool ChartBehind_ = true;  // the chart does not yet show History_
  std::optional<qint64> ShownStep_;  // the live step whose measures the status line shows
  std::optional<qint64> PastStep_;   // the step of the past shown instead
  TWorldStatistics Shown_;           // those measures
  TIndices ShownIndices_;            // and indices
  TIndexRequest Indices_;            // asked for by the views
  const csv::TColumnInfo* StatusColumn_ = nullptr;
  TEnclaveCounter EnclaveCounter_;  // for what is measured on the window's thread
  TIndexCounter IndexCounter_;
  std::optional<TMeasureHistory::TPoint> Latest_;
  QElapsedTimer Elapsed_;  // since the window opened
  TClock Clock_;           // the time of each step, for Rate_
  TStepRate Rate_;
  bool Watched_ = false;
};

}  // namespace enclave
