#pragma once

#include <QWidget>

#include <optional>

#include "MeasureHistory.h"

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace enclave {

// A chart of a run's same-group share and content share, in percent, against the step since
// the setup. It shows what it is given and keeps nothing of its own.
class TMeasureChart : public QWidget {
  Q_OBJECT

 public:
  // The series' colours, solid and distinct from anything the world draws.
  static constexpr QRgb kSameGroupColor = 0x1f5fbf;
  static constexpr QRgb kContentColor = 0xd9730d;

  explicit TMeasureChart(QWidget* Parent = nullptr);

  // Shows the history's points, then Latest when it lies beyond them, so that the chart
  // reaches the step on screen even between kept points. One batch per series, not a point at
  // a time.
  void Show(const TMeasureHistory& History, const std::optional<TMeasureHistory::TPoint>& Latest);

  const QLineSeries* SameGroupSeries() const { return SameGroup_; }
  const QLineSeries* ContentSeries() const { return Content_; }
  const QValueAxis* StepAxis() const { return StepAxis_; }
  // The view that takes the keyboard focus.
  QChartView* View() const { return View_; }

 private:
  QChart* Chart_;
  QChartView* View_;
  QLineSeries* SameGroup_;
  QLineSeries* Content_;
  QValueAxis* StepAxis_;
  QValueAxis* PercentAxis_;
};

}  // namespace enclave
