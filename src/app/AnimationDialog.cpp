/*
 * Lets the user choose an animation's steps, stride and frame rate, and reports what the choice
 * amounts to. A change in any of the four boxes runs Changed, which checks the choice, enables or
 * disables the save button and rewrites the frames line. For a valid choice it also starts a
 * single-shot timer, whose timeout runs Estimate to fill in the file's size. Nothing is cached:
 * Frames reads the boxes anew each time.
 */
#include "AnimationDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <limits>

#include "LocalNumbers.h"

namespace enclave {

namespace {

// A spin box's values are ints: a run longer than that offers its first 2^31 - 1 steps.
int ToInt(std::int64_t Value) {
  // Clamping comes before the cast, as a narrowing cast could turn a large step into a negative
  // one.
  return static_cast<int>(std::clamp<std::int64_t>(Value, 0, std::numeric_limits<int>::max()));
}

QSpinBox* StepBox(int Most, std::int64_t Value, QWidget* Parent) {
  auto* Box = new QSpinBox(Parent);
  // The range has to come before the value, because a spin box cuts a value to its current range:
  // with the default of 0 to 99, step 250 would become 99.
  Box->setRange(0, Most);
  Box->setValue(ToInt(Value));
  Box->setGroupSeparatorShown(false);  // steps are written plainly everywhere in the window
  Box->setAccelerated(true);
  return Box;
}

// How long the animation plays, as a person reads it.
QString PlayLength(std::int64_t Hundredths) {
  // Rounds to the nearest second: 1049 hundredths give 10, 1050 give 11.
  const std::int64_t Seconds = (Hundredths + 50) / 100;
  if (Hundredths < 1000) {
    return TAnimationDialog::tr("%1 s").arg(
        QLocale().toString(static_cast<double>(Hundredths) / 100, 'f', 1));
  }
  // Testing the rounded seconds avoids ever showing "120 s": 11949 hundredths read "119 s", 11950
  // read "2 min 0 s".
  if (Seconds < 120) return TAnimationDialog::tr("%1 s").arg(PlainNumber(Seconds));
  return TAnimationDialog::tr("%1 min %2 s")
      .arg(PlainNumber(Seconds / 60), PlainNumber(Seconds % 60));
}

}  // namespace

// StillSince only selects the sentence about the run. The box for the last step starts from
// Defaults.To, so the caller must have put the settled step there for that sentence to hold.
TAnimationDialog::TAnimationDialog(std::int64_t LastStep, const TAnimationFrames& Defaults,
                                   std::optional<std::int64_t> StillSince, TPictureOf PictureOf,
                                   QWidget* Parent)
    : QDialog(Parent), PictureOf_(std::move(PictureOf)) {
  setWindowTitle(tr("Save Animation"));
  const int Most = ToInt(LastStep);
  From_ = StepBox(Most, Defaults.From, this);
  From_->setObjectName(QStringLiteral("AnimationFrom"));
  To_ = StepBox(Most, Defaults.To, this);
  To_->setObjectName(QStringLiteral("AnimationTo"));
  // The stride starts at 1 rather than StepBox's 0, and the upper limit is at least 1 too, so a
  // run still at step 0 gets a usable range.
  Every_ = StepBox(std::max(Most, 1), Defaults.Every, this);
  Every_->setMinimum(1);
  Every_->setObjectName(QStringLiteral("AnimationEvery"));
  Fps_ = new QSpinBox(this);
  Fps_->setObjectName(QStringLiteral("AnimationFps"));
  Fps_->setRange(kGifFpsMin, kGifFpsMax);
  Fps_->setValue(Defaults.Fps);

  auto* Form = new QFormLayout;
  Form->addRow(tr("F&rom step:"), From_);
  Form->addRow(tr("T&o step:"), To_);
  Form->addRow(tr("Every &N-th step:"), Every_);
  Form->addRow(tr("Frames per secon&d:"), Fps_);

  // Where the run stands, so that the offered last step explains itself.
  const QString Run =
      StillSince && *StillSince < LastStep
          ? tr("The world settled at step %1: nothing moved from there to step %2, the step "
               "shown. The animation ends at step %1 unless you choose a later one.")
                .arg(PlainNumber(*StillSince), PlainNumber(LastStep))
          : tr("An animation can show the steps up to step %1, the step shown.")
                .arg(PlainNumber(LastStep));
  auto* RunLabel = new QLabel(Run, this);
  RunLabel->setWordWrap(true);
  FramesLabel_ = new QLabel(this);
  FramesLabel_->setObjectName(QStringLiteral("AnimationFrames"));
  FramesLabel_->setWordWrap(true);
  SizeLabel_ = new QLabel(this);
  SizeLabel_->setObjectName(QStringLiteral("AnimationSize"));
  SizeLabel_->setWordWrap(true);

  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Save_ = Buttons->button(QDialogButtonBox::Ok);
  Save_->setText(tr("Sa&ve..."));
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(RunLabel);
  Layout->addLayout(Form);
  Layout->addWidget(FramesLabel_);
  Layout->addWidget(SizeLabel_);
  Layout->addWidget(Buttons);
  // Room for the longest lines without a window wider than it needs.
  RunLabel->setMinimumWidth(fontMetrics().averageCharWidth() * 64);

  EstimateSoon_ = new QTimer(this);
  EstimateSoon_->setSingleShot(true);
  EstimateSoon_->setInterval(250);
  connect(EstimateSoon_, &QTimer::timeout, this, &TAnimationDialog::Estimate);
  // Connected only now, when the labels, the save button and the timer that Changed uses exist.
  // Filling the boxes above therefore sent nothing here, and Changed is called once by hand.
  for (QSpinBox* Box : {From_, To_, Every_, Fps_})
    connect(Box, &QSpinBox::valueChanged, this, &TAnimationDialog::Changed);
  Changed();
  EstimateSoon_->start(0);
}

TAnimationFrames TAnimationDialog::Frames() const {
  TAnimationFrames Frames;
  Frames.From = From_->value();
  Frames.To = To_->value();
  Frames.Every = Every_->value();
  Frames.Fps = Fps_->value();
  return Frames;
}

void TAnimationDialog::Changed() {
  const TAnimationFrames Chosen = Frames();
  const bool Valid = Chosen.Invalid().empty();
  Save_->setEnabled(Valid);
  if (!Valid) {
    // This message knows a single reason for refusal, the order of the two steps; another reason
    // in Invalid() would need its own text.
    FramesLabel_->setText(tr("No animation: the first step, %1, is after the last, %2.")
                              .arg(PlainNumber(Chosen.From), PlainNumber(Chosen.To)));
    SizeLabel_->clear();
    // Drops an estimate still waiting from an earlier, valid choice.
    EstimateSoon_->stop();
    return;
  }
  FramesLabel_->setText(tr("%1 frames, steps %2 to %3, playing for %4.")
                            .arg(PlainNumber(Chosen.Count()), PlainNumber(Chosen.From),
                                 PlainNumber(Chosen.To), PlayLength(Chosen.PlayHundredths())));
  // Replaces the previous size at once, so that it is not read as belonging to the new choice.
  SizeLabel_->setText(tr("Estimating the file's size..."));
  EstimateSoon_->start();
}

void TAnimationDialog::EstimateNow() {
  // Cancels the waiting estimate, which would otherwise repeat the same work. The label holds the
  // result when this returns.
  EstimateSoon_->stop();
  Estimate();
}

void TAnimationDialog::Estimate() {
  const TAnimationFrames Chosen = Frames();
  // EstimateNow and the timer's first start do not check the choice, so it is checked here.
  if (!Chosen.Invalid().empty()) return;
  // An empty function would throw when called, so it is tested first. The first step's picture
  // then stands for the whole range.
  if (!PictureOf_ || !PictureOf_(Chosen.From)) {
    SizeLabel_->setText(tr("No size estimate: the run's earlier steps are not kept."));
    return;
  }
  try {
    // The lambda dereferences without a test: a PictureOf that has the first step must have each
    // later one asked for. Its explicit return type passes the picture by reference instead of
    // copying it.
    const std::int64_t Bytes = EstimateAnimationBytes(
        Chosen, [this](std::int64_t Step) -> const TImageCanvas& { return *PictureOf_(Step); });
    SizeLabel_->setText(tr("Estimated size: about %1 (an estimate from a few frames encoded; "
                           "the file may differ).")
                            .arg(QLocale().formattedDataSize(Bytes, 1)));
  } catch (const std::exception& Error) {
    SizeLabel_->setText(tr("No size estimate: %1").arg(QString::fromLocal8Bit(Error.what())));
  }
}

}  // namespace enclave
