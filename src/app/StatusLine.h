#pragma once

#include <QStatusBar>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "Columns.h"
#include "RunSettings.h"
#include "Statistics.h"

class QAction;
class QLabel;

namespace enclave {

// The window's status line: on the left a hint when the settings in the form differ from those
// of the world on screen, on the right the live measures and the world's seed; notes about what
// a command did show there for a while.
class TStatusLine : public QStatusBar {
  Q_OBJECT

 public:
  explicit TStatusLine(QWidget* Parent = nullptr);

  QLabel* SettingsHint() const { return SettingsHint_; }
  QLabel* MeasuresLabel() const { return MeasuresLabel_; }
  QLabel* SeedLabel() const { return SeedLabel_; }
  QLabel* ModelNote() const { return ModelNote_; }
  // Shows and hides the status line; checked while it is shown.
  QAction* ToggleViewAction() const { return ToggleView_; }

  // Names the settings that differ (none: the hint goes) and the key of a new setup.
  void ShowChangedSettings(const QStringList& Changed, const QString& NewSetupKey);
  // The measures of the step on screen, then the steps per second reached while Running (a
  // dash until it is known), or "paused", or, when PastStep is given, that this step of the past
  // is shown. Each number keeps a fixed width, so that the line does not jump sideways as the
  // numbers change. Before anyone Judged their neighbours (at step 0) nobody is counted as
  // content or not. Chosen, when given, comes after the usual measures: an index chosen to
  // be shown (IndexText).
  void ShowMeasures(const TWorldStatistics& Measures, bool Running,
                    std::optional<double> StepsPerSecond,
                    std::optional<std::int64_t> PastStep = std::nullopt, bool Judged = true,
                    const QString& Chosen = QString());
  // An index column's title and its value in Indices for a world of Groups groups, with three
  // decimals (a dash where it has none), as the status line and the large view show it.
  static QString IndexText(const csv::TColumnInfo& Column, const TIndices& Indices,
                           std::int32_t Groups);
  // The value alone.
  static QString IndexNumber(const csv::TColumnInfo& Column, const TIndices& Indices,
                             std::int32_t Groups);
  // The seed of the world on screen, or that it is not known.
  void ShowSeed(std::optional<std::uint64_t> Seed);
  // The variants of the model of the world on screen (Settings) that differ from their
  // defaults, and which thresholds judge its groups: one per group, or the slider's for every
  // group. Nothing while the model is the classic one with the slider's threshold.
  void ShowModel(const TRunSettings& Settings);
  // The note ShowModel shows.
  static QString ModelText(const TRunSettings& Settings);
  // A note about what a command did, shown for a few seconds.
  void Note(const QString& Text);

 private:
  QLabel* SettingsHint_;
  QLabel* MeasuresLabel_;
  QLabel* SeedLabel_;
  QLabel* ModelNote_;
  QAction* ToggleView_;
};

}  // namespace enclave
