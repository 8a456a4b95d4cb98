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
  Refresh_->start(kRefreshInterval);
}

void TLiveMeasures::StartRun() {
  History_.Clear();
  ShownStep_.reset();
  Latest_.reset();
  RateClock_.start();
  RateSteps_ = 0;
  StepsPerSecond_ = 0;
  Record(0);
  Show();
}

void TLiveMeasures::Record(qint64 StepCount) {
  // Only the steps the chart keeps are measured here; Show measures the step on screen itself.
  if (!History_.Wants(StepCount)) return;
  History_.Add({StepCount, MeasureWorld(Form_.World()), Form_.LastStepThreshold(),
                Form_.LastStepGroupThresholds()});
  ChartBehind_ = true;
}

void TLiveMeasures::RestartRate() {
  if (!Form_.IsRunning()) return;
  RateClock_.start();
  RateSteps_ = Form_.StepCount();
}

void TLiveMeasures::Show() {
  const qint64 StepCount = Form_.StepCount();
  if (Form_.IsRunning() && RateClock_.isValid()) {
    const qint64 Elapsed = RateClock_.elapsed();
    if (Elapsed >= kRefreshInterval / 2) {
      StepsPerSecond_ = double(StepCount - RateSteps_) * 1000.0 / double(Elapsed);
      RateClock_.start();
      RateSteps_ = StepCount;
    }
  }
  // Hidden by the user, not merely off screen as before the window first shows.
  const bool StatusShown = !StatusLine_.isHidden();
  const bool ChartShown = !ChartDock_.isHidden();
  if (!StatusShown && !ChartShown) return;

  if (ShownStep_ != StepCount) {
    Shown_ = MeasureWorld(Form_.World());
    Latest_ = TMeasureHistory::TPoint{StepCount, Shown_, Form_.LastStepThreshold()};
    ShownStep_ = StepCount;
    ChartBehind_ = true;
  }
  StatusLine_.ShowMeasures(Shown_,
                           Form_.IsRunning() ? std::optional(StepsPerSecond_) : std::nullopt);
  if (ChartShown && ChartBehind_) {
    Chart_.Show(History_, Latest_);
    ChartBehind_ = false;
  }
}

}  // namespace enclave
