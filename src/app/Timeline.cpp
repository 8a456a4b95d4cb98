/*
 * Lets a run be looked at in the past and carried on from there, with a bar that displays the
 * steps and a controller that holds the state. Live steps go through Record into the recorder; a
 * pick on the slider comes back as StepChosen, waits in Pending_ and is rebuilt by a zero timer,
 * which moves it to Past_. With both empty the live world shows. StartRun has to come first, as
 * only it turns the timeline on; an exception while starting or recording turns it off until the
 * next StartRun.
 */
#include "Timeline.h"

#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>

#include "CellForm.h"
#include "DrawImage.h"
#include "LiveMeasures.h"
#include "LocalNumbers.h"
#include "Statistics.h"

namespace enclave {

namespace {

constexpr int kBarRefreshInterval = 100;  // ms between updates of the bar while running

// The slider counts in int, steps in 64 bits: step 3000000000 is held at 2147483647 instead of
// wrapping.
int SliderPosition(std::int64_t Step) {
  return static_cast<int>(std::clamp<std::int64_t>(Step, 0, INT_MAX));
}

}  // namespace

TTimelineBar::TTimelineBar(QWidget* Parent)
    : QToolBar(tr("Timeline"), Parent),
      Slider_(new QSlider(Qt::Horizontal, this)),
      StepLabel_(new QLabel(this)) {
  setObjectName(QStringLiteral("TimelineBar"));
  setMovable(false);
  StepLabel_->setObjectName(QStringLiteral("TimelineStepLabel"));
  StepLabel_->setAccessibleName(tr("Step shown"));
  // Room for "step 99,999,999 of 99,999,999" without the bar jumping as the numbers grow.
  StepLabel_->setMinimumWidth(
      StepLabel_->fontMetrics().horizontalAdvance(tr("step %1 of %1").arg(QString(10, u'9'))));
  addWidget(StepLabel_);
  Slider_->setObjectName(QStringLiteral("TimelineSlider"));
  Slider_->setAccessibleName(tr("Timeline"));
  Slider_->setToolTip(
      tr("Drag to show an earlier step of the run since the last setup, exactly as it was. "
         "Start or Step carries the run on from the step shown; Back to Live shows the newest "
         "step again."));
  Slider_->setFocusPolicy(Qt::StrongFocus);
  addWidget(Slider_);
  connect(Slider_, &QSlider::valueChanged, this, [this](int Step) { emit StepChosen(Step); });
}

void TTimelineBar::Follow(std::int64_t LastStep, std::optional<std::int64_t> Shown) {
  // Setting the range or the value can emit valueChanged, which goes out as StepChosen and would
  // be taken for the user's pick. The range is set before the value because the slider clamps a
  // value to its range.
  const QSignalBlocker Quiet(Slider_);
  Slider_->setEnabled(true);
  Slider_->setRange(0, SliderPosition(LastStep));
  // A page is a twentieth of the run: 200 steps give 10, while 10 steps give 0, raised to 1 so
  // that the page keys still move.
  Slider_->setPageStep(std::max(1, SliderPosition(LastStep / 20)));
  Slider_->setValue(SliderPosition(Shown.value_or(LastStep)));
  // Steps are written as the form's counter writes them, without group separators.
  StepLabel_->setText(Shown ? tr("step %1 of %2").arg(PlainNumber(*Shown), PlainNumber(LastStep))
                            : tr("step %1, live").arg(PlainNumber(LastStep)));
  StepLabel_->setToolTip(QString());
}

void TTimelineBar::ShowOff(const QString& Reason) {
  const QSignalBlocker Quiet(Slider_);
  Slider_->setRange(0, 0);
  Slider_->setEnabled(false);
  StepLabel_->setText(tr("timeline off"));
  StepLabel_->setToolTip(Reason);
}

TTimeline::TTimeline(TForm1& Form, TLiveMeasures& Measures, TTimelineBar& Bar)
    : Form_(Form),
      Measures_(Measures),
      Bar_(Bar),
      Rebuild_(new QTimer(this)),
      BarRefresh_(new QTimer(this)) {
  Rebuild_->setSingleShot(true);
  Rebuild_->setInterval(0);
  connect(Rebuild_, &QTimer::timeout, this, &TTimeline::ShowChosen);
  connect(BarRefresh_, &QTimer::timeout, this, [this] {
    if (BarBehind_) UpdateBar();
  });
  BarRefresh_->start(kBarRefreshInterval);
  connect(&Bar_, &TTimelineBar::StepChosen, this, &TTimeline::ShowStep);
}

TTimeline::~TTimeline() = default;

std::int64_t TTimeline::ChosenStep() const {
  if (Pending_) return *Pending_;
  return Past_.value_or(LastStep());
}

void TTimeline::StartRun() {
  Past_.reset();
  Pending_.reset();
  Rebuild_->stop();
  const auto Seed = Form_.WorldSeed();
  // Both are needed: the seed starts the recorder, and Record dereferences the generator.
  if (!Seed || Form_.SeededRandom() == nullptr) {
    TurnOff(
        tr("The world on screen was not built from a known seed, so its past cannot be "
           "rebuilt."));
    return;
  }
  try {
    Recorder_.Start(*Seed, Form_.WorldSettings());
    On_ = true;
  } catch (const std::exception& Error) {
    TurnOff(QString::fromStdString(Error.what()));
    return;
  }
  UpdateBar();
}

void TTimeline::TurnOff(const QString& Reason) {
  // A rebuild still queued finds On_ false in ShowChosen and does nothing.
  On_ = false;
  Past_.reset();
  Pending_.reset();
  Bar_.ShowOff(Reason);
  emit Changed();
}

void TTimeline::Record() {
  if (!On_) return;
  try {
    Recorder_.Record(Form_.LastStepThresholds(), Form_.World(), *Form_.SeededRandom(),
                     Form_.DrawImage()->Canvas());
  } catch (const std::exception& Error) {
    // Not expected: the live run went somewhere the timeline cannot follow.
    TurnOff(QString::fromStdString(Error.what()));
    return;
  }
  // A running simulation would spend more on the bar than on its steps.
  if (Form_.IsRunning()) {
    // BarRefresh_ sees this at its next tick and UpdateBar clears it, so many steps cost one
    // update.
    BarBehind_ = true;
    return;
  }
  UpdateBar();
}

void TTimeline::ShowStep(std::int64_t Step) {
  if (!On_) return;
  // StepBack at step 0 asks for -1 and stays at 0; StepForward at the newest step asks for one too
  // many and lands on the live world.
  Step = std::clamp<std::int64_t>(Step, 0, LastStep());
  if (Step == LastStep()) {
    BackToLive();
    return;
  }
  // The past is looked at with the run paused: carrying on from it is a choice of its own.
  if (Form_.IsRunning()) Form_.B_stopNClick();
  Pending_ = Step;
  UpdateBar();
  // A rebuild already queued reads Pending_ only when it fires: picks of 40, 41 and 42 before then
  // rebuild just 42.
  if (!Rebuild_->isActive()) Rebuild_->start();
}

void TTimeline::ShowChosen() {
  // ResumeIfPast also calls this directly, so the timer may fire later and find nothing pending.
  if (!Pending_ || !On_) return;
  const std::int64_t Step = *Pending_;
  Pending_.reset();
  const TRunTimeline::TView View = Recorder_.Rebuild(Step);
  ++Rebuilds_;
  Form_.ShowPast(View.Image, Step);
  Measures_.ShowPast(Step, View.World);
  Past_ = Step;
  UpdateBar();
}

const TImageCanvas* TTimeline::PictureAt(std::int64_t Step) {
  // A step outside the run is refused, not clamped as in ShowStep, and Past_ and Pending_ are left
  // alone.
  if (!On_ || Step < 0 || Step > Recorder_.LastStep()) return nullptr;
  return &Recorder_.Rebuild(Step).Image;
}

std::optional<TFileCommands::TPast> TTimeline::Past() const {
  if (!Past_ || !On_) return std::nullopt;
  TFileCommands::TPast Shown;
  Shown.Step = *Past_;
  Shown.Measures = Measures_.Measures();
  Shown.Indices = Measures_.ShownIndices();
  Shown.Thresholds = Form_.WorldSettings().Thresholds;
  // No step led to step 0, so the world's settings supply its thresholds; later steps use the
  // recorded ones. RunThresholds is filled in only when they did not vary up to this step, as
  // those of step 1 then hold throughout.
  if (Shown.Step > 0) {
    Shown.Thresholds = Recorder_.ThresholdsAt(Shown.Step);
    Shown.ThresholdVaried = Recorder_.ThresholdRunsTo(Shown.Step) > 1;
    if (!Shown.ThresholdVaried) Shown.RunThresholds = Recorder_.ThresholdsAt(1);
  }
  return Shown;
}

void TTimeline::BackToLive() {
  // A waiting pick is dropped even when nothing of the past is on screen yet; the form and the
  // measures are switched back only if they had left the live world.
  Pending_.reset();
  Rebuild_->stop();
  if (Past_) {
    Past_.reset();
    Form_.ShowLive();
    Measures_.ShowLive();
  }
  if (On_) UpdateBar();
}

// With step 30 on screen and 42 picked but not rebuilt, the run carries on from 42. The form goes
// back first, then the measures are rebuilt from the record; Past_ is empty by the time the bar is
// updated, so it reads as live.
bool TTimeline::ResumeIfPast() {
  // What the bar shows is what the run carries on from, even when not rebuilt yet.
  if (Pending_) ShowChosen();
  if (!Past_ || !On_) return false;
  const std::int64_t Step = *Past_;
  Form_.ResumeFrom(Recorder_, Step);
  Past_.reset();
  // The chart and the export as if the run had stopped there: the steps thinned out since are
  // rebuilt, in order, so that each replays from the one before.
  Measures_.RebuildTo(Step, [this](qint64 Earlier) { return MeasureStep(Earlier); });
  Measures_.ShowLive();
  UpdateBar();
  return true;
}

TMeasureHistory::TPoint TTimeline::MeasureStep(std::int64_t Step) {
  const TRunTimeline::TView View = Recorder_.Rebuild(Step);
  return MeasurePoint(Step, View.World,
                      Step > 0 ? Recorder_.ThresholdsAt(Step) : Form_.WorldSettings().Thresholds,
                      Measures_.Indices());
}

void TTimeline::UpdateBar() {
  BarBehind_ = false;
  // A pick not yet rebuilt wins over the step on screen; with neither, the bar shows live.
  Bar_.Follow(LastStep(), Pending_ ? Pending_ : Past_);
  emit Changed();
}

}  // namespace enclave
