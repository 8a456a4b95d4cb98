#include "MeasureChart.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QVBoxLayout>
#include <QValueAxis>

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
      StepAxis_(new QValueAxis),
      PercentAxis_(new QValueAxis) {
  setObjectName(QStringLiteral("MeasureChart"));
  Chart_->addSeries(SameGroup_);
  Chart_->addSeries(Content_);
  StepAxis_->setTitleText(tr("step since setup"));
  StepAxis_->setLabelFormat(QStringLiteral("%d"));
  StepAxis_->setRange(0, 10);
  PercentAxis_->setTitleText(tr("%"));
  PercentAxis_->setLabelFormat(QStringLiteral("%d"));
  PercentAxis_->setRange(0, 100);
  PercentAxis_->setTickCount(6);
  Chart_->addAxis(StepAxis_, Qt::AlignBottom);
  Chart_->addAxis(PercentAxis_, Qt::AlignLeft);
  for (QLineSeries* Series : {SameGroup_, Content_}) {
    Series->attachAxis(StepAxis_);
    Series->attachAxis(PercentAxis_);
  }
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
         "the step since the last setup."));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(View_);
}

void TMeasureChart::Show(const TMeasureHistory& History,
                         const std::optional<TMeasureHistory::TPoint>& Latest) {
  QList<QPointF> Same;
  QList<QPointF> Content;
  const auto& Points = History.Points();
  Same.reserve(qsizetype(Points.size()) + 1);
  Content.reserve(qsizetype(Points.size()) + 1);
  const auto Append = [&](const TMeasureHistory::TPoint& Point) {
    const auto Step = static_cast<qreal>(Point.Step);
    const TWorldStatistics& Measures = Point.Statistics;
    if (!std::isnan(Measures.SameGroupShare)) Same.append({Step, Measures.SameGroupShare * 100.0});
    Content.append({Step, Measures.ContentShare * 100.0});
  };
  for (const auto& Point : Points) Append(Point);
  if (Latest && (Points.empty() || Latest->Step > Points.back().Step)) Append(*Latest);
  SameGroup_->replace(Same);
  Content_->replace(Content);
  const qreal LastStep = Content.isEmpty() ? 0 : Content.back().x();
  StepAxis_->setRange(0, std::max<qreal>(10, LastStep));
  StepAxis_->applyNiceNumbers();
}

}  // namespace enclave
