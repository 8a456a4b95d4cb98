#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <optional>

#include "MeasureHistory.h"
#include "Statistics.h"

class QDockWidget;
class QTimer;

namespace enclave {

class TForm1;
class TMeasureChart;
class TStatusLine;

// The measures of the run on screen, for the status line and the chart: recorded at the steps
// the chart keeps as they run, and taken of the step on screen a few times a second while the
// status line or the chart shows, together with the steps per second reached.
class TLiveMeasures : public QObject {
  Q_OBJECT

 public:
  // Shows the measures in StatusLine and in Chart, which ChartDock holds.
  TLiveMeasures(const TForm1& Form, TStatusLine& StatusLine, QDockWidget& ChartDock,
                TMeasureChart& Chart);

  // The steps the chart keeps since the last setup.
  const TMeasureHistory& History() const { return History_; }

  // A new world is on screen: its run starts at step 0.
  void StartRun();
  // A step has run; it is kept when it is one the chart keeps.
  void Record(qint64 StepCount);
  // The rate counts from now, when the simulation runs: not from before a pause or a change of
  // pace.
  void RestartRate();
  // Measures the step on screen, when it is new, and shows it in the status line and the chart.
  void Show();

 private:
  const TForm1& Form_;
  TStatusLine& StatusLine_;
  QDockWidget& ChartDock_;
  TMeasureChart& Chart_;
  QTimer* Refresh_;  // calls Show a few times a second

  // About one point for every one or two pixels of the chart's width, which also bounds how
  // often a fast run is measured: measuring the largest world costs a third of a step.
  TMeasureHistory History_{500};
  bool ChartBehind_ = true;          // the chart does not yet show History_
  std::optional<qint64> ShownStep_;  // the step whose measures the status line shows
  TWorldStatistics Shown_;           // those measures
  std::optional<TMeasureHistory::TPoint> Latest_;
  QElapsedTimer RateClock_;  // since RateSteps_ was taken
  qint64 RateSteps_ = 0;     // the step count when RateClock_ started
  double StepsPerSecond_ = 0;
};

}  // namespace enclave
