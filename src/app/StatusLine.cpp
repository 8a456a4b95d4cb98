/*
 * Turns the numbers of a simulated world into the short texts of the window's bottom line. Callers
 * push values in through the Show methods, which write them to the labels at once; the values
 * themselves are not kept, so a text stays until the next call for it. The static index and model
 * functions only build text, which lets other views use the same wording. Numbers in the measures
 * are padded with digit-wide spaces, and a missing value becomes a dash.
 */
#include "StatusLine.h"

#include <QAction>
#include <QLabel>
#include <QLocale>

#include <cmath>

#include "LocalNumbers.h"
#include "SettingRows.h"

namespace enclave {

namespace {

constexpr int kNoteTimeout = 10000;  // ms a note stays

// Text padded on the left with figure spaces, which are as wide as a digit, to Width
// characters.
QString Padded(const QString& Text, int Width) {
  // A text already longer than Width comes back whole: qMax turns the negative count into no
  // padding.
  return QString(qMax(0, Width - int(Text.size())), QChar(0x2007)) + Text;
}

// Share is a fraction: 0.425 becomes 42.5, gets one figure space to fill five characters, then the
// sign. NaN becomes a dash padded to the same width.
QString Percent(double Share) {
  const QString Number =
      std::isnan(Share) ? QStringLiteral("–") : QLocale().toString(Share * 100.0, 'f', 1);
  return Padded(Number, 5) + QStringLiteral(" %");  // up to 100.0
}

// Without group separators, which are narrower than a digit.
QString Count(qlonglong Value) { return Padded(PlainNumber(Value), 5); }

}  // namespace

TStatusLine::TStatusLine(QWidget* Parent)
    : QStatusBar(Parent),
      SettingsHint_(new QLabel(this)),
      MeasuresLabel_(new QLabel(this)),
      SeedLabel_(new QLabel(this)),
      ModelNote_(new QLabel(this)),
      ToggleView_(new QAction(this)) {
  SettingsHint_->setObjectName(QStringLiteral("SettingsHint"));
  SettingsHint_->setAccessibleName(tr("Settings hint"));
  SettingsHint_->setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; }"));
  SettingsHint_->setMinimumWidth(1);
  // The stretch of 1 gives the hint the width the permanent labels leave. Being a normal widget,
  // it is hidden while a note shows; the permanent ones stay.
  addWidget(SettingsHint_, 1);

  MeasuresLabel_->setObjectName(QStringLiteral("MeasuresLabel"));
  MeasuresLabel_->setAccessibleName(tr("Measures"));
  MeasuresLabel_->setToolTip(
      tr("Same-group: the mean share of an agent's occupied neighbour cells that hold its own "
         "group (about 50 % when mixed at random). Content: the share of agents whose "
         "neighbourhood meets the threshold. Moved: agents that moved in the last step. Then "
         "the steps per second reached."));
  MeasuresLabel_->setTextFormat(Qt::PlainText);
  // The line's texts are cut short in a narrow window rather than keep it from narrowing.
  MeasuresLabel_->setMinimumWidth(1);
  addPermanentWidget(MeasuresLabel_);

  SeedLabel_->setObjectName(QStringLiteral("SeedLabel"));
  SeedLabel_->setAccessibleName(tr("Seed of the world"));
  SeedLabel_->setToolTip(
      tr("The seed the world on screen was built from: enclave-batch --seed with this seed "
         "and the same settings builds the same world."));
  SeedLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SeedLabel_->setMinimumWidth(1);
  addPermanentWidget(SeedLabel_);

  ModelNote_->setObjectName(QStringLiteral("ModelNote"));
  ModelNote_->setAccessibleName(tr("Model of the world"));
  ModelNote_->setToolTip(
      tr("The variants of the model the world on screen was built with, where they differ from "
         "the classic rule, and the threshold that judges its groups (View > Model)."));
  ModelNote_->setTextFormat(Qt::PlainText);
  addPermanentWidget(ModelNote_);

  ToggleView_->setCheckable(true);
  ToggleView_->setChecked(true);
  // Connected after setChecked, so building the line does not itself call setVisible.
  connect(ToggleView_, &QAction::toggled, this, &QWidget::setVisible);
}

void TStatusLine::ShowChangedSettings(const QStringList& Changed, const QString& NewSetupKey) {
  if (Changed.isEmpty()) {
    SettingsHint_->clear();
    SettingsHint_->setToolTip(QString());
    return;
  }
  // One arg call fills both places, so a percent sign and digit inside a setting's name are not
  // taken for a place to fill.
  SettingsHint_->setText(tr("Settings changed (%1): new Setup (%2) uses them")
                             .arg(Changed.join(QStringLiteral(", ")), NewSetupKey));
  SettingsHint_->setToolTip(
      tr("The world on screen was built from other settings than those shown in the form."));
}

void TStatusLine::ShowMeasures(const TWorldStatistics& Measures, bool Running,
                               std::optional<double> StepsPerSecond,
                               std::optional<std::int64_t> PastStep, bool Judged,
                               const QString& Chosen) {
  // The past is asked about first, so a given PastStep wins over Running. A rate of 59.6 is
  // rounded to 60 and padded to five characters, and the dash for an unknown rate takes the same
  // room.
  const QString Rate =
      PastStep   ? tr("showing step %1 of the past").arg(PlainNumber(*PastStep))
      : !Running ? tr("paused")
                 : tr("%1 steps/s")
                       .arg(Padded(StepsPerSecond ? PlainNumber(std::llround(*StepsPerSecond))
                                                  : QStringLiteral("–"),
                                   5));
  // Each counter is widened before the addition, so the sum is made in 64 bits and not in a
  // narrower type that could overflow.
  const qlonglong Moved = qlonglong{Measures.Jumps} + qlonglong{Measures.Drifts};
  MeasuresLabel_->setText(
      tr("same-group neighbours %1   content %2   enclaves %3 (largest %4)   moved %5   %6")
          .arg(Percent(Measures.SameGroupShare),
               Judged ? Percent(Measures.ContentShare) : Padded(tr("not judged yet"), 7),
               Count(qlonglong{Measures.Enclaves.Enclaves}),
               Percent(Measures.Enclaves.LargestEnclaveShare), Count(Moved),
               Chosen.isEmpty() ? Rate : Chosen + QStringLiteral("   ") + Rate));
}

QString TStatusLine::IndexNumber(const csv::TColumnInfo& Column, const TIndices& Indices,
                                 std::int32_t Groups) {
  double Value = csv::IndexValue(Column, Indices, Groups);
  // A rounding residue shows as 0.000, not -0.000.
  if (std::abs(Value) < 0.0005) Value = 0;
  // NaN fails the comparison above, as it does every ordered one, so it arrives here unchanged and
  // becomes the dash.
  return std::isnan(Value) ? QStringLiteral("–") : QLocale().toString(Value, 'f', 3);
}

QString TStatusLine::IndexText(const csv::TColumnInfo& Column, const TIndices& Indices,
                               std::int32_t Groups) {
  // Up to -1.000: the sign and five more characters.
  return QString::fromStdString(Column.Title) + QLatin1Char(' ') +
         Padded(IndexNumber(Column, Indices, Groups), 6);
}

void TStatusLine::ShowSeed(std::optional<std::uint64_t> Seed) {
  // The test is whether a seed is given, not its value: seed 0 is shown as a seed.
  SeedLabel_->setText(Seed ? tr("seed %1").arg(SeedText(*Seed)) : tr("seed unknown"));
}

QString TStatusLine::ModelText(const TRunSettings& Settings) {
  const QLocale Locale;
  QStringList Parts;
  for (const std::string& Note : options::VariantNotes(Settings))
    Parts << QString::fromStdString(Note);
  if (Settings.Thresholds.IsPerGroup()) {
    QStringList Each;
    for (const double Percent : Settings.Thresholds.Values())
      Each << Locale.toString(Percent, 'g', 15);
    Parts << tr("thresholds per group %1 %").arg(Each.join(QStringLiteral(" : ")));
  } else if (!Parts.isEmpty()) {
    // Said only beside a variant: with neither variants nor per-group thresholds, Parts stays
    // empty.
    Parts << tr("slider threshold for every group");
  }
  return LocalDigits(Parts.join(QStringLiteral(" \u00b7 ")));
}

void TStatusLine::ShowModel(const TRunSettings& Settings) {
  ModelNote_->setText(ModelText(Settings));
}

// A second note replaces the first and starts its own ten seconds.
void TStatusLine::Note(const QString& Text) { showMessage(Text, kNoteTimeout); }

}  // namespace enclave
