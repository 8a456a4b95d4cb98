#include "LiveMeasures.h"

#include <QDockWidget>
#include <QTimer>

#include "CellForm.h"
#include "MeasureChart.h"
#include "StatusLine.h"

namespace enclave {

namespace {

constexpr int kRefreshInterval = 250;  // ms between updates of the status line and the chart

}  // namespace

TLiveMeasures::TLiveMeasures(const TForm1& Form, TStatusLine& StatusLine, QDockWidget& ChartDock,
                             TMeasureChart& Chart)
    : Form_(Form),
      StatusLine_(StatusLine),
      ChartDock_(ChartDock),
      Chart_(Chart),
      Refresh_(new QTimer(this)) {
  // Shown again, the chart catches up with the run at once.
  connect(&ChartDock_, &QDockWidget::visibilityChanged, this, [this](bool Visible) {
    if (Visible) Show();
  });
  connect(Refresh_, &QTimer::timeout, this, &TLiveMeasures::Show);
  // Stopped, the run's history is whole again.
  connect(&Form_, &TForm1::RunningChanged, this, [this] { Settle(); });
  Refresh_->start(kRefreshInterval);
  Elapsed_.start();
  Clock_ = [this] { return Elapsed_.elapsed(); };
}

void TLiveMeasures::StartRun() {
  Measurer_.Forget();
  History_.Clear();
  PastStep_.reset();
  Chart_.MarkStep(std::nullopt);
  ShownStep_.reset();
  Latest_.reset();
  Rate_.Restart();
  Keep(0);
  Show();
}

void TLiveMeasures::Record(qint64 StepCount) {
  Rate_.Add(Clock_());
  Keep(StepCount);
}

void TLiveMeasures::Keep(qint64 StepCount) {
  // Only the steps the chart keeps are measured here; Show measures the step on screen itself.
  Collect();
  if (!History_.Wants(StepCount)) return;
  if (Form_.IsRunning()) {
    Measurer_.Measure(StepCount, Form_.World(), Form_.LastStepThresholds(), Indices_);
    return;
  }
  Settle();
  History_.Add(MeasureNow(StepCount, Form_.World(), Form_.LastStepThresholds()));
  ChartBehind_ = true;
}

TMeasureHistory::TPoint TLiveMeasures::MeasureNow(qint64 Step, const TWorld& World,
                                                  const TThresholds& Thresholds) {
  return MeasurePoint(Step, World, Thresholds, Indices_, EnclaveCounter_, IndexCounter_);
}

void TLiveMeasures::SetIndices(const TIndexRequest& Request,
                               const std::function<TMeasureHistory::TPoint(qint64)>& Remeasure) {
  if (Request == Indices_) return;
  // What the measuring thread still has was asked for with the old request.
  Settle();
  Indices_ = Request;
  const auto Lacks = [&Request](const TMeasureHistory::TPoint& Point) {
    return Request.Which != 0 &&
           (Point.IndicesOf.Block != Request.Block || Point.IndicesOf.Weights != Request.Weights ||
            (Point.IndicesOf.Which & Request.Which) != Request.Which);
  };
  History_.ChangePoints([&](TMeasureHistory::TPoint& Point) {
    if (!Lacks(Point)) return;
    if (Remeasure) {
      const TMeasureHistory::TPoint Again = Remeasure(Point.Step);
      Point.Indices = Again.Indices;
      Point.IndicesOf = Again.IndicesOf;
    } else {
      Point.Indices = {};
      Point.IndicesOf = {};
    }
  });
  ChartBehind_ = true;
  ShownStep_.reset();
  Latest_.reset();
  if (PastStep_) {
    // The past's step keeps its world in the timeline only.
    if (Remeasure) {
      ShownIndices_ = Remeasure(*PastStep_).Indices;
    } else {
      ShownIndices_ = {};
    }
    ShowInStatusLine(false, PastStep_, *PastStep_ > 0);
  }
  Show();
}

void TLiveMeasures::SetStatusColumn(const csv::TColumnInfo* Column) {
  StatusColumn_ = Column;
  if (PastStep_) {
    ShowInStatusLine(false, PastStep_, *PastStep_ > 0);
  } else {
    ShownStep_.reset();
    Show();
  }
  emit Shown();
}

void TLiveMeasures::ShowInStatusLine(bool Running, std::optional<qint64> PastStep, bool Judged) {
  const QString Chosen = StatusColumn_
                             ? TStatusLine::IndexText(*StatusColumn_, ShownIndices_, Shown_.Groups)
                             : QString();
  StatusLine_.ShowMeasures(Shown_, Running, Running ? StepsPerSecond() : std::nullopt, PastStep,
                           Judged, Chosen);
}

void TLiveMeasures::Collect() const {
  for (const TMeasureHistory::TPoint& Point : Measurer_.Take()) {
    History_.Add(Point);
    ChartBehind_ = true;
  }
}

void TLiveMeasures::Settle() const {
  for (const TMeasureHistory::TPoint& Point : Measurer_.TakeAll()) {
    History_.Add(Point);
    ChartBehind_ = true;
  }
}

void TLiveMeasures::RestartRate() { Rate_.Restart(); }

std::optional<double> TLiveMeasures::StepsPerSecond() const {
  return Form_.IsRunning() ? Rate_.PerSecond() : std::nullopt;
}

void TLiveMeasures::Show() {
  Collect();
  const qint64 StepCount = Form_.StepCount();
  // Hidden by the user, not merely off screen as before the window first shows.
  const bool StatusShown = !StatusLine_.isHidden();
  const bool ChartShown = !ChartDock_.isHidden();
  if (!StatusShown && !ChartShown && !Watched_) return;

  if (PastStep_) {
    // The status line keeps the past step's measures; the chart still catches up.
    if (ChartShown && ChartBehind_) {
      Chart_.Show(History_, Latest_);
      ChartBehind_ = false;
    }
    return;
  }
  if (ShownStep_ != StepCount) {
    Latest_ = MeasureNow(StepCount, Form_.World(), Form_.LastStepThresholds());
    Shown_ = Latest_->Statistics;
    ShownIndices_ = Latest_->Indices;
    ShownStep_ = StepCount;
    ChartBehind_ = true;
  }
  ShowInStatusLine(Form_.IsRunning(), std::nullopt, StepCount > 0);
  if (ChartShown && ChartBehind_) {
    Chart_.Show(History_, Latest_);
    ChartBehind_ = false;
  }
  emit Shown();
}

void TLiveMeasures::ShowPast(qint64 Step, const TWorld& World) {
  PastStep_ = Step;
  // These are the measures on screen now, for every view of them; the live ones are taken
  // again when the live run shows.
  const TMeasureHistory::TPoint Point = MeasureNow(Step, World, {});
  Shown_ = Point.Statistics;
  ShownIndices_ = Point.Indices;
  ShownStep_.reset();
  ShowInStatusLine(false, Step, Step > 0);
  Chart_.MarkStep(Step);
  emit Shown();
}

void TLiveMeasures::ShowLive() {
  if (!PastStep_) return;
  PastStep_.reset();
  Chart_.MarkStep(std::nullopt);
  ShownStep_.reset();
  Show();
}

void TLiveMeasures::RebuildTo(qint64 Step,
                              const std::function<TMeasureHistory::TPoint(qint64)>& Measure) {
  Settle();
  History_.RebuildTo(Step, Measure);
  Latest_.reset();
  ShownStep_.reset();
  ChartBehind_ = true;
}

}  // namespace enclave
