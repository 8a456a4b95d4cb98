#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "MeasureHistory.h"

class QAction;
class QAbstractAxis;
class QChart;
class QChartView;
class QLineSeries;
class QCategoryAxis;
class QValueAxis;

namespace enclave {

// A chart of a run's same-group share and content share, in percent, against the step since
// the setup; on request (the view's context menu) also its enclaves: the largest one's share
// of the occupied cells, in percent, and their number, on an axis of its own at the right. It
// shows what it is given and keeps nothing of its own.
//
// The step axis is linear or logarithmic. The linear one ends at a round number just past the
// last step. The logarithmic one starts at step 1, so that the first steps, where the measures
// rise, take as much room as the thousands after them; step 0, the setup, is not on it. Its
// points lie at the logarithm of their step (see LogPosition) on an axis whose labels are the
// steps themselves, written here in the locale's digits: Qt's own logarithmic axis writes no
// localized labels and warns about the points it cannot place. Content is drawn from
// step 1 on either way: at step 0 nobody has judged their neighbours yet, and its 0 % would
// read as a fall. Hovering over the plot names the nearest step shown and its measures.
class TMeasureChart : public QWidget {
  Q_OBJECT

 public:
  // The series' colours, solid and distinct from anything the world draws.
  static constexpr QRgb kSameGroupColor = 0x1f5fbf;
  static constexpr QRgb kContentColor = 0xd9730d;
  static constexpr QRgb kLargestEnclaveColor = 0x2e8b57;
  static constexpr QRgb kEnclaveCountColor = 0x8e44ad;
  static constexpr QRgb kMarkerColor = 0x606060;

  explicit TMeasureChart(QWidget* Parent = nullptr);

  // Shows the history's points, then Latest when it lies beyond them, so that the chart
  // reaches the step on screen even between kept points. One batch per series, not a point at
  // a time.
  void Show(const TMeasureHistory& History, const std::optional<TMeasureHistory::TPoint>& Latest);
  // Marks Step with a vertical line, the step of the past on screen; none: no mark.
  void MarkStep(std::optional<std::int64_t> Step);
  std::optional<std::int64_t> MarkedStep() const { return Marked_; }

  // Switches the step axis; the action that toggles it follows.
  void SetLogarithmic(bool Logarithmic);
  bool IsLogarithmic() const { return Logarithmic_; }
  // Checkable, checked while the axis is logarithmic.
  QAction* LogarithmicAction() const { return LogarithmicAction_; }

  // What hovering at Step shows: the nearest step shown and its measures; empty when none is.
  QString DescribeStep(double Step) const;
  // The tooltip for a point of the view, in its viewport's coordinates: DescribeStep of the
  // step under it inside the plot, else empty.
  QString DescribeAt(QPoint Position) const;

  const QLineSeries* SameGroupSeries() const { return SameGroup_; }
  const QLineSeries* ContentSeries() const { return Content_; }
  const QLineSeries* LargestEnclaveSeries() const { return LargestEnclave_; }
  const QLineSeries* EnclaveCountSeries() const { return EnclaveCount_; }
  const QValueAxis* EnclaveCountAxis() const { return CountAxis_; }
  // Whether the enclave series show; off at first, so that the chart opens with the two
  // measures the About box explains and no more lines than those.
  bool EnclavesShown() const;
  void SetEnclavesShown(bool Shown);
  // The checkable action of the view's context menu that shows them.
  QAction* EnclavesAction() const { return EnclavesAction_; }
  const QLineSeries* MarkerSeries() const { return Marker_; }
  // The linear step axis, kept at the run's range when not shown.
  const QValueAxis* StepAxis() const { return StepAxis_; }
  // The logarithmic step axis: its values are LogPosition of the steps, its labels the steps.
  const QCategoryAxis* LogStepAxis() const { return LogStepAxis_; }
  // Its labels, from step 1 on.
  QStringList LogStepLabels() const;
  // Where step Step (at least 1) lies on the logarithmic axis, and the step at a position.
  static double LogPosition(double Step);
  static double StepAtLogPosition(double Position);
  // The view that takes the keyboard focus.
  QChartView* View() const { return View_; }
  QChart* Chart() const { return Chart_; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QAbstractAxis* ShownStepAxis() const;
  // Puts the points and the mark on the axis shown.
  void Redraw();
  // The axes' ranges and labels for a run that reached LastStep.
  void FitStepAxes(std::int64_t LastStep);

  QChart* Chart_;
  QChartView* View_;
  QLineSeries* SameGroup_;
  QLineSeries* Content_;
  QLineSeries* LargestEnclave_;
  QLineSeries* EnclaveCount_;
  QLineSeries* Marker_;
  QValueAxis* StepAxis_;
  QCategoryAxis* LogStepAxis_;
  QValueAxis* PercentAxis_;
  QValueAxis* CountAxis_;
  QAction* EnclavesAction_;
  QAction* LogarithmicAction_;
  bool Logarithmic_ = false;
  std::optional<std::int64_t> Marked_;
  std::vector<TMeasureHistory::TPoint> Points_;  // shown, by step
};

}  // namespace enclave
