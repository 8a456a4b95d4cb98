#include "MeasureChart.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QLegendMarker>
#include <QLineSeries>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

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

}  // namespace

TMeasureChart::TMeasureChart(QWidget* Parent)
    : QWidget(Parent),
      Chart_(new QChart),
      SameGroup_(MakeSeries(tr("same-group neighbours"), kSameGroupColor)),
      Content_(MakeSeries(tr("content agents"), kContentColor)),
      LargestEnclave_(MakeSeries(tr("largest enclave"), kLargestEnclaveColor)),
      EnclaveCount_(MakeSeries(tr("enclaves (right axis)"), kEnclaveCountColor)),
      StepAxis_(new QValueAxis),
      PercentAxis_(new QValueAxis),
      CountAxis_(new QValueAxis),
      EnclavesAction_(new QAction(tr("Show &Enclaves"), this)) {
  setObjectName(QStringLiteral("MeasureChart"));
  Chart_->addSeries(SameGroup_);
  Chart_->addSeries(Content_);
  Chart_->addSeries(LargestEnclave_);
  Chart_->addSeries(EnclaveCount_);
  StepAxis_->setTitleText(tr("step since setup"));
  StepAxis_->setLabelFormat(QStringLiteral("%d"));
  StepAxis_->setRange(0, 10);
  PercentAxis_->setTitleText(tr("%"));
  PercentAxis_->setLabelFormat(QStringLiteral("%d"));
  PercentAxis_->setRange(0, 100);
  PercentAxis_->setTickCount(6);
  Chart_->addAxis(StepAxis_, Qt::AlignBottom);
  Chart_->addAxis(PercentAxis_, Qt::AlignLeft);
  CountAxis_->setTitleText(tr("enclaves"));
  CountAxis_->setLabelFormat(QStringLiteral("%d"));
  CountAxis_->setRange(0, 10);
  Chart_->addAxis(CountAxis_, Qt::AlignRight);
  for (QLineSeries* Series : {SameGroup_, Content_, LargestEnclave_}) {
    Series->attachAxis(StepAxis_);
    Series->attachAxis(PercentAxis_);
  }
  EnclaveCount_->attachAxis(StepAxis_);
  EnclaveCount_->attachAxis(CountAxis_);
  Chart_->legend()->setAlignment(Qt::AlignRight);
  Chart_->setMargins(QMargins(4, 4, 4, 4));
  Chart_->setAnimationOptions(QChart::NoAnimation);

  View_ = new QChartView(Chart_, this);  // takes the chart
  View_->setObjectName(QStringLiteral("MeasureChartView"));
  // Lines drawn without antialiasing cost less and keep their colours exact.
  View_->setRenderHint(QPainter::Antialiasing, false);
  View_->setAccessibleName(tr("Chart of the measures"));
  View_->setToolTip(
      tr("Blue: the mean share of an agent's occupied neighbour cells that hold its own group "
         "(about 50 % when mixed at random). Orange: the share of content agents. Both against "
         "the step since the last setup. The context menu shows the enclaves too: green, the "
         "largest one's share of the occupied cells; purple, their number."));
  EnclavesAction_->setObjectName(QStringLiteral("ShowEnclavesAction"));
  EnclavesAction_->setCheckable(true);
  connect(EnclavesAction_, &QAction::toggled, this, [this](bool On) { SetEnclavesShown(On); });
  View_->addAction(EnclavesAction_);
  View_->setContextMenuPolicy(Qt::ActionsContextMenu);
  SetEnclavesShown(false);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(View_);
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
  QList<QPointF> Same;
  QList<QPointF> Content;
  QList<QPointF> Largest;
  QList<QPointF> Count;
  const auto& Points = History.Points();
  for (QList<QPointF>* Series : {&Same, &Content, &Largest, &Count})
    Series->reserve(qsizetype(Points.size()) + 1);
  qreal MostEnclaves = 0;
  const auto Append = [&](const TMeasureHistory::TPoint& Point) {
    const auto Step = static_cast<qreal>(Point.Step);
    const TWorldStatistics& Measures = Point.Statistics;
    if (!std::isnan(Measures.SameGroupShare)) Same.append({Step, Measures.SameGroupShare * 100.0});
    Content.append({Step, Measures.ContentShare * 100.0});
    const TEnclaveMeasures& Enclaves = Measures.Enclaves;
    if (!std::isnan(Enclaves.LargestEnclaveShare))
      Largest.append({Step, Enclaves.LargestEnclaveShare * 100.0});
    Count.append({Step, static_cast<qreal>(Enclaves.Enclaves)});
    MostEnclaves = std::max(MostEnclaves, static_cast<qreal>(Enclaves.Enclaves));
  };
  for (const auto& Point : Points) Append(Point);
  if (Latest && (Points.empty() || Latest->Step > Points.back().Step)) Append(*Latest);
  SameGroup_->replace(Same);
  Content_->replace(Content);
  LargestEnclave_->replace(Largest);
  EnclaveCount_->replace(Count);
  CountAxis_->setRange(0, std::max<qreal>(10, MostEnclaves));
  CountAxis_->applyNiceNumbers();
  const qreal LastStep = Content.isEmpty() ? 0 : Content.back().x();
  StepAxis_->setRange(0, std::max<qreal>(10, LastStep));
  StepAxis_->applyNiceNumbers();
}

}  // namespace enclave
