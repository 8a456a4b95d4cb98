#include "MeasureChart.h"

#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHelpEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QList>
#include <QLocale>
#include <QPen>
#include <QPointF>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

#include "LocalNumbers.h"

namespace enclave {

namespace {

QLineSeries* MakeSeries(const QString& Name, QRgb Color) {
  auto* Series = new QLineSeries;
  Series->setName(Name);
  QPen Pen(QColor::fromRgb(Color));
  Pen.setWidth(2);
  Series->setPen(Pen);
  return Series;
}

// A round number of steps between the linear axis' labels: 1, 2 or 5 times a power of ten,
// for about five labels up to LastStep.
double TickInterval(double LastStep) {
  const double Raw = LastStep / 5.0;
  const double Power = std::pow(10.0, std::floor(std::log10(Raw)));
  for (const double Factor : {1.0, 2.0, 5.0})
    if (Factor * Power >= Raw) return Factor * Power;
  return 10.0 * Power;
}

QString Percent(double Share) {
  if (std::isnan(Share)) return QStringLiteral("–");
  return QLocale().toString(Share * 100.0, 'f', 1) + QStringLiteral(" %");
}

}  // namespace

TMeasureChart::TMeasureChart(QWidget* Parent)
    : QWidget(Parent),
      Chart_(new QChart),
      SameGroup_(MakeSeries(tr("same-group neighbours"), kSameGroupColor)),
      Content_(MakeSeries(tr("content agents"), kContentColor)),
      LargestEnclave_(MakeSeries(tr("largest enclave"), kLargestEnclaveColor)),
      EnclaveCount_(MakeSeries(tr("enclaves (right axis)"), kEnclaveCountColor)),
      Marker_(new QLineSeries),
      StepAxis_(new QValueAxis),
      LogStepAxis_(new QCategoryAxis(this)),
      PercentAxis_(new QValueAxis),
      CountAxis_(new QValueAxis),
      EnclavesAction_(new QAction(tr("Show &Enclaves"), this)),
      LogarithmicAction_(new QAction(this)) {
  setObjectName(QStringLiteral("MeasureChart"));
  Chart_->addSeries(SameGroup_);
  Chart_->addSeries(Content_);
  Chart_->addSeries(LargestEnclave_);
  Chart_->addSeries(EnclaveCount_);
  Chart_->addSeries(Marker_);
  QPen MarkerPen(QColor::fromRgb(kMarkerColor));
  MarkerPen.setWidth(1);
  MarkerPen.setStyle(Qt::DashLine);
  Marker_->setPen(MarkerPen);
  Marker_->setName(tr("step shown"));
  StepAxis_->setTitleText(tr("step since setup"));
  StepAxis_->setLabelFormat(QStringLiteral("%.0f"));
  StepAxis_->setTickType(QValueAxis::TicksDynamic);
  StepAxis_->setTickAnchor(0);
  LogStepAxis_->setTitleText(tr("step since setup (logarithmic, from step 1)"));
  LogStepAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  FitStepAxes(0);
  PercentAxis_->setTitleText(tr("%"));
  PercentAxis_->setLabelFormat(QStringLiteral("%.0f"));
  PercentAxis_->setRange(0, 100);
  PercentAxis_->setTickCount(6);
  Chart_->addAxis(StepAxis_, Qt::AlignBottom);
  Chart_->addAxis(PercentAxis_, Qt::AlignLeft);
  CountAxis_->setTitleText(tr("enclaves"));
  CountAxis_->setLabelFormat(QStringLiteral("%.0f"));
  CountAxis_->setRange(0, 10);
  Chart_->addAxis(CountAxis_, Qt::AlignRight);
  for (QLineSeries* Series : {SameGroup_, Content_, LargestEnclave_, Marker_}) {
    Series->attachAxis(StepAxis_);
    Series->attachAxis(PercentAxis_);
  }
  EnclaveCount_->attachAxis(StepAxis_);
  EnclaveCount_->attachAxis(CountAxis_);
  Chart_->legend()->setAlignment(Qt::AlignRight);
  for (QLegendMarker* Legend : Chart_->legend()->markers(Marker_)) Legend->setVisible(false);
  Chart_->setMargins(QMargins(4, 4, 4, 4));
  Chart_->setAnimationOptions(QChart::NoAnimation);

  View_ = new QChartView(Chart_, this);  // takes the chart
  View_->setObjectName(QStringLiteral("MeasureChartView"));
  // Lines drawn without antialiasing cost less and keep their colours exact.
  View_->setRenderHint(QPainter::Antialiasing, false);
  View_->setAccessibleName(tr("Chart of the measures"));
  View_->setToolTip(
      tr("Blue: the mean share of an agent's occupied neighbour cells that hold its own group "
         "(about 50 % when two equal groups mix at random, less with more groups). Orange: the "
         "share of content agents, from step 1: at step 0 nobody has judged their neighbours "
         "yet. Both against the step since the last setup. Hover over the plot for a step's "
         "values. The context menu shows the enclaves too: green, the largest one's share of "
         "the occupied cells; purple, their number."));
  View_->viewport()->installEventFilter(this);
  EnclavesAction_->setObjectName(QStringLiteral("ShowEnclavesAction"));
  EnclavesAction_->setCheckable(true);
  connect(EnclavesAction_, &QAction::toggled, this, [this](bool On) { SetEnclavesShown(On); });
  View_->addAction(EnclavesAction_);
  View_->setContextMenuPolicy(Qt::ActionsContextMenu);
  SetEnclavesShown(false);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(View_);

  LogarithmicAction_->setObjectName(QStringLiteral("LogarithmicStepsAction"));
  LogarithmicAction_->setCheckable(true);
  connect(LogarithmicAction_, &QAction::toggled, this, &TMeasureChart::SetLogarithmic);
}

QAbstractAxis* TMeasureChart::ShownStepAxis() const {
  if (Logarithmic_) return LogStepAxis_;
  return StepAxis_;
}

void TMeasureChart::SetLogarithmic(bool Logarithmic) {
  if (Logarithmic != Logarithmic_) {
    QAbstractAxis* Old = ShownStepAxis();
    Logarithmic_ = Logarithmic;
    QAbstractAxis* New = ShownStepAxis();
    // The points change first, so that none lies where the new axis cannot map it.
    Redraw();
    Chart_->removeAxis(Old);
    Old->setParent(this);  // the chart lets it go; the widget keeps it for the next switch
    Chart_->addAxis(New, Qt::AlignBottom);
    for (QLineSeries* Series : {SameGroup_, Content_, LargestEnclave_, EnclaveCount_, Marker_})
      Series->attachAxis(New);
    Redraw();
  }
  const QSignalBlocker Quiet(LogarithmicAction_);
  LogarithmicAction_->setChecked(Logarithmic_);
}

bool TMeasureChart::EnclavesShown() const { return EnclavesAction_->isChecked(); }

void TMeasureChart::SetEnclavesShown(bool Shown) {
  EnclavesAction_->setChecked(Shown);  // no signal when it already is
  for (QLineSeries* Series : {LargestEnclave_, EnclaveCount_}) {
    Series->setVisible(Shown);
    for (QLegendMarker* Marker : Chart_->legend()->markers(Series)) Marker->setVisible(Shown);
  }
  CountAxis_->setVisible(Shown);
}

void TMeasureChart::Show(const TMeasureHistory& History,
                         const std::optional<TMeasureHistory::TPoint>& Latest) {
  const auto& Points = History.Points();
  Points_.assign(Points.begin(), Points.end());
  if (Latest && (Points.empty() || Latest->Step > Points.back().Step)) Points_.push_back(*Latest);
  Redraw();
}

void TMeasureChart::MarkStep(std::optional<std::int64_t> Step) {
  Marked_ = Step;
  Redraw();
}

QStringList TMeasureChart::LogStepLabels() const { return LogStepAxis_->categoriesLabels(); }

double TMeasureChart::LogPosition(double Step) { return std::log10(std::max(Step, 1.0)); }

double TMeasureChart::StepAtLogPosition(double Position) { return std::pow(10.0, Position); }

void TMeasureChart::FitStepAxes(std::int64_t LastStep) {
  const double Last = std::max<double>(10, static_cast<double>(LastStep));
  // The linear axis ends at the next half interval past the last step, not at twice it.
  const double Interval = TickInterval(Last);
  StepAxis_->setTickInterval(Interval);
  StepAxis_->setRange(0, std::ceil(Last / (Interval / 2)) * (Interval / 2));

  // The logarithmic one: a label at every power of ten, and at 2 and 5 times it while there
  // are few of them.
  const double End = LogPosition(Last);
  if (LogStepAxis_->max() == End && !LogStepAxis_->categoriesLabels().isEmpty()) return;
  for (const QString& Label : LogStepAxis_->categoriesLabels()) LogStepAxis_->remove(Label);
  // Just below step 1, so that the label of step 1 has a category to end.
  LogStepAxis_->setStartValue(-1e-6);
  const bool Fine = End <= 3;
  for (double Power = 1; Power <= Last; Power *= 10) {
    for (const double Factor : {1.0, 2.0, 5.0}) {
      const double Step = Factor * Power;
      if (Step > Last || (Factor > 1 && !Fine)) continue;
      LogStepAxis_->append(PlainNumber(static_cast<std::int64_t>(Step)), LogPosition(Step));
    }
  }
  LogStepAxis_->setRange(0, End);
}

void TMeasureChart::Redraw() {
  // The logarithmic axis cannot place step 0.
  const std::int64_t FirstStep = Logarithmic_ ? 1 : 0;
  const auto X = [this](std::int64_t Step) {
    return Logarithmic_ ? LogPosition(static_cast<double>(Step)) : static_cast<double>(Step);
  };
  QList<QPointF> Same;
  QList<QPointF> Content;
  QList<QPointF> Largest;
  QList<QPointF> Count;
  for (QList<QPointF>* Series : {&Same, &Content, &Largest, &Count})
    Series->reserve(qsizetype(Points_.size()));
  qreal MostEnclaves = 0;
  for (const auto& Point : Points_) {
    if (Point.Step < FirstStep) continue;
    const qreal Step = X(Point.Step);
    const TWorldStatistics& Measures = Point.Statistics;
    if (!std::isnan(Measures.SameGroupShare)) Same.append({Step, Measures.SameGroupShare * 100.0});
    if (Point.Step > 0) Content.append({Step, Measures.ContentShare * 100.0});
    const TEnclaveMeasures& Enclaves = Measures.Enclaves;
    if (!std::isnan(Enclaves.LargestEnclaveShare))
      Largest.append({Step, Enclaves.LargestEnclaveShare * 100.0});
    Count.append({Step, static_cast<qreal>(Enclaves.Enclaves)});
    MostEnclaves = std::max(MostEnclaves, static_cast<qreal>(Enclaves.Enclaves));
  }
  SameGroup_->replace(Same);
  Content_->replace(Content);
  LargestEnclave_->replace(Largest);
  EnclaveCount_->replace(Count);
  CountAxis_->setRange(0, std::max<qreal>(10, MostEnclaves));
  CountAxis_->applyNiceNumbers();
  // Both axes follow the run even while hidden, so that they are right when shown again.
  FitStepAxes(Points_.empty() ? 0 : Points_.back().Step);
  if (Marked_) {
    const qreal At = X(std::max(FirstStep, *Marked_));
    Marker_->replace(QList<QPointF>{{At, 0.0}, {At, 100.0}});
  } else {
    // Empty rather than hidden: the legend would show its entry again with it.
    Marker_->clear();
  }
}

QString TMeasureChart::DescribeStep(double Step) const {
  // The points on the axis shown: the logarithmic one has no step 0.
  const auto First = Logarithmic_ && !Points_.empty() && Points_.front().Step == 0
                         ? std::next(Points_.begin())
                         : Points_.begin();
  if (First == Points_.end()) return {};
  // The nearest point shown; on the logarithmic axis, nearest as the axis spaces them.
  const auto Distance = [this, Step](const TMeasureHistory::TPoint& Point) {
    const double X = static_cast<double>(Point.Step);
    if (!Logarithmic_) return std::abs(X - Step);
    return std::abs(std::log(X) - std::log(std::max(Step, 1.0)));
  };
  const auto Nearest = std::min_element(First, Points_.end(), [&](const auto& A, const auto& B) {
    return Distance(A) < Distance(B);
  });
  const TWorldStatistics& Measures = Nearest->Statistics;
  const QString Content =
      Nearest->Step == 0 ? tr("not judged yet") : Percent(Measures.ContentShare);
  QString Text = tr("step %1\nsame-group neighbours %2\ncontent %3")
                     .arg(PlainNumber(Nearest->Step), Percent(Measures.SameGroupShare), Content);
  if (EnclavesShown())
    Text += tr("\nenclaves %1, the largest %2")
                .arg(QLocale().toString(qlonglong{Measures.Enclaves.Enclaves}),
                     Percent(Measures.Enclaves.LargestEnclaveShare));
  return Text;
}

QString TMeasureChart::DescribeAt(QPoint Position) const {
  const QPointF InChart = Chart_->mapFromScene(View_->mapToScene(Position));
  if (!Chart_->plotArea().contains(InChart)) return {};
  const double Value = Chart_->mapToValue(InChart, SameGroup_).x();
  return DescribeStep(Logarithmic_ ? StepAtLogPosition(Value) : Value);
}

bool TMeasureChart::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == View_->viewport() && Event->type() == QEvent::ToolTip) {
    const auto* Help = static_cast<QHelpEvent*>(Event);
    if (const QString Text = DescribeAt(Help->pos()); !Text.isEmpty()) {
      QToolTip::showText(Help->globalPos(), Text, View_->viewport());
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace enclave
