#pragma once

#include <QFont>
#include <QWidget>

#include <optional>
#include <string_view>
#include <vector>

#include "Columns.h"
#include "MeasureHistory.h"

class QAction;
class QActionGroup;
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
//
// The context menu also offers the segregation indices of the CSV's columns, each a dashed
// line on an axis of their own at the right, 0 to 1 level with the percent axis' 0 to 100, and
// below 0 only as far as a value shown goes (Moran's I can reach -1): they are fractions, not
// percentages, and scaling them to the percent axis would read as shares of something. It
// chooses their block size, and one index for the status line and the large view. What is
// chosen is asked for (IndexRequest) and computed only then.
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

  // The index columns' checkable actions of the context menu, in the columns' order; the
  // chart draws a series for each one checked.
  const std::vector<QAction*>& IndexActions() const { return IndexActions_; }
  void SetIndexShown(std::string_view Column, bool Shown);
  bool IndexShown(std::string_view Column) const;
  // The series of index column Column; nullptr for a column that is not an index's.
  const QLineSeries* IndexSeries(std::string_view Column) const;
  const QValueAxis* IndexAxis() const { return IndexAxis_; }
  // Whether it is on the chart: while an index series shows.
  bool IndexAxisShown() const;
  // The side of the blocks the block indices are computed over, kBlockDefault at first.
  void SetBlock(std::int32_t Block);
  std::int32_t Block() const;
  const std::vector<QAction*>& BlockActions() const { return BlockActions_; }
  // The index the status line and the large view show; none (at first): nothing more.
  void SetStatusColumn(std::string_view Column);
  const csv::TColumnInfo* StatusColumn() const;
  // The actions choosing it: the first chooses none, the others follow the index columns.
  const std::vector<QAction*>& StatusActions() const { return StatusActions_; }
  // The indices that must be computed for what is shown: the chart's and the status line's.
  TIndexRequest IndexRequest() const;

 signals:
  // The indices asked for, or the one the status line shows, changed.
  void IndicesChanged();
  void StatusColumnChanged();

 public:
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
  // The index columns, with their actions and series in the same order.
  std::vector<const csv::TColumnInfo*> IndexColumns_;
  std::vector<QAction*> IndexActions_;
  std::vector<QLineSeries*> IndexSeries_;
  std::vector<QAction*> BlockActions_;
  std::vector<QAction*> StatusActions_;
  QActionGroup* BlockGroup_;
  QActionGroup* StatusGroup_;
  QValueAxis* IndexAxis_;
  QFont LegendFont_;  // the legend's own, for up to four entries
  // Builds the context menu's index entries.
  void AddIndexMenus();
  void ShowIndexAxis(bool Shown);
  // Puts the legend where its entries fit.
  void FitLegend();
  // The series drawn on the plot, the marker's aside.
  std::vector<QLineSeries*> AllSeries() const;
  bool Logarithmic_ = false;
  std::optional<std::int64_t> Marked_;
  std::vector<TMeasureHistory::TPoint> Points_;  // shown, by step
};

}  // namespace enclave
