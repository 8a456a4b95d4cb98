#include "MeasureChart.h"

#include <QAction>
#include <QActionGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFont>
#include <QHelpEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QList>
#include <QLocale>
#include <QMenu>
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

// The index series' colours, in the columns' order and then again, none of them a colour of
// the other series; dashed, they stay apart from those.
constexpr QRgb kIndexColors[] = {0xc0392b, 0x16a085, 0x7f6000, 0xd63384, 0x0b7fa3,
                                 0x8c564b, 0x9a9a00, 0x1a1a1a, 0x5b6abf, 0xb35900};

// The block sides offered: small ones for small worlds, up to a quarter of the default 404 px
// world at 10 px cells.
constexpr std::int32_t kBlockChoices[] = {2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25};

// The context menu's name of an index column: its title, and the column's own name, which the
// CSV and enclave-batch --help use.
QString IndexLabel(const csv::TColumnInfo& Column) {
  return QStringLiteral("%1 (%2)").arg(QString::fromStdString(Column.Title),
                                       QString::fromStdString(Column.Name));
}

QString Decimal(double Value) {
  if (std::isnan(Value)) return QStringLiteral("–");
  return QLocale().toString(std::abs(Value) < 0.0005 ? 0.0 : Value, 'f', 3);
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
      LogarithmicAction_(new QAction(this)),
      BlockGroup_(new QActionGroup(this)),
      StatusGroup_(new QActionGroup(this)),
      IndexAxis_(new QValueAxis(this)) {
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
  LegendFont_ = Chart_->legend()->font();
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
         "the occupied cells; purple, their number. It also draws the segregation indices, "
         "dashed, on the index axis at the right, and chooses one for the status line."));
  View_->viewport()->installEventFilter(this);
  EnclavesAction_->setObjectName(QStringLiteral("ShowEnclavesAction"));
  EnclavesAction_->setCheckable(true);
  connect(EnclavesAction_, &QAction::toggled, this, [this](bool On) { SetEnclavesShown(On); });
  View_->addAction(EnclavesAction_);
  AddIndexMenus();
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
    for (QLineSeries* Series : AllSeries()) Series->attachAxis(New);
    Marker_->attachAxis(New);
    Redraw();
  }
  const QSignalBlocker Quiet(LogarithmicAction_);
  LogarithmicAction_->setChecked(Logarithmic_);
}

std::vector<QLineSeries*> TMeasureChart::AllSeries() const {
  std::vector<QLineSeries*> All = {SameGroup_, Content_, LargestEnclave_, EnclaveCount_};
  All.insert(All.end(), IndexSeries_.begin(), IndexSeries_.end());
  return All;
}

void TMeasureChart::AddIndexMenus() {
  IndexAxis_->setTitleText(tr("index (dashed)"));
  IndexAxis_->setLabelFormat(QStringLiteral("%.1f"));
  IndexAxis_->setRange(0, 1);
  IndexAxis_->setTickCount(6);
  // Its ticks fall on the percent axis' grid from 0 up; below 0 they would add lines of
  // their own.
  IndexAxis_->setGridLineVisible(false);
  // On the chart only while an index shows (ShowIndexAxis).

  // One entry per index column; the per-group and per-pair ones in submenus of their own, so
  // that the menu stays short.
  const auto Sub = [this](const QString& Title, QMenu*& Menu) {
    if (Menu == nullptr) Menu = new QMenu(Title, this);
    return Menu;
  };
  auto* Separator = new QAction(this);
  Separator->setSeparator(true);
  View_->addAction(Separator);
  QMenu* Isolation = nullptr;
  QMenu* Exposure = nullptr;
  auto* StatusMenu = new QMenu(tr("Show in &Status Line"), this);
  QMenu* StatusIsolation = nullptr;
  QMenu* StatusExposure = nullptr;
  StatusGroup_->setExclusive(true);
  auto* Nothing = new QAction(tr("&None"), this);
  Nothing->setObjectName(QStringLiteral("StatusIndexNone"));
  Nothing->setCheckable(true);
  Nothing->setChecked(true);
  StatusGroup_->addAction(Nothing);
  StatusMenu->addAction(Nothing);
  StatusMenu->addSeparator();
  StatusActions_.push_back(Nothing);
  std::size_t Colour = 0;
  for (const csv::TColumnInfo& Column : csv::Columns()) {
    if (Column.Index == 0) continue;
    const bool PerGroup = Column.Name.starts_with("isolation_");
    const bool PerPair = Column.Name.starts_with("exposure_");
    auto* Show = new QAction(IndexLabel(Column), this);
    Show->setObjectName(QStringLiteral("ShowIndex_") + QString::fromStdString(Column.Name));
    Show->setCheckable(true);
    Show->setToolTip(QString::fromStdString(Column.Meaning));
    auto* InStatus = new QAction(IndexLabel(Column), this);
    InStatus->setObjectName(QStringLiteral("StatusIndex_") + QString::fromStdString(Column.Name));
    InStatus->setCheckable(true);
    StatusGroup_->addAction(InStatus);
    if (PerGroup) {
      Sub(tr("&Isolation per Group"), Isolation)->addAction(Show);
      Sub(tr("&Isolation per Group"), StatusIsolation)->addAction(InStatus);
    } else if (PerPair) {
      Sub(tr("E&xposure per Pair"), Exposure)->addAction(Show);
      Sub(tr("E&xposure per Pair"), StatusExposure)->addAction(InStatus);
    } else {
      View_->addAction(Show);
      StatusMenu->addAction(InStatus);
    }
    // The submenus go where their first entry would.
    if (PerGroup && Isolation->actions().size() == 1) {
      View_->addAction(Isolation->menuAction());
      StatusMenu->addMenu(StatusIsolation);
    }
    if (PerPair && Exposure->actions().size() == 1) {
      View_->addAction(Exposure->menuAction());
      StatusMenu->addMenu(StatusExposure);
    }

    QLineSeries* Series = MakeSeries(QString::fromStdString(Column.Title),
                                     kIndexColors[Colour++ % std::size(kIndexColors)]);
    QPen Pen = Series->pen();
    Pen.setStyle(Qt::DashLine);
    Series->setPen(Pen);
    Chart_->addSeries(Series);
    Series->attachAxis(ShownStepAxis());
    Series->setVisible(false);
    for (QLegendMarker* Legend : Chart_->legend()->markers(Series)) Legend->setVisible(false);
    IndexColumns_.push_back(&Column);
    IndexActions_.push_back(Show);
    IndexSeries_.push_back(Series);
    StatusActions_.push_back(InStatus);
    connect(Show, &QAction::toggled, this, [this, Series](bool On) {
      Series->setVisible(On);
      for (QLegendMarker* Legend : Chart_->legend()->markers(Series)) Legend->setVisible(On);
      ShowIndexAxis(std::any_of(IndexSeries_.begin(), IndexSeries_.end(),
                                [](const QLineSeries* S) { return S->isVisible(); }));
      FitLegend();
      Redraw();
      emit IndicesChanged();
    });
  }
  connect(StatusGroup_, &QActionGroup::triggered, this, [this] {
    emit IndicesChanged();
    emit StatusColumnChanged();
  });

  auto* BlockMenu = new QMenu(tr("&Block Size"), this);
  BlockMenu->setToolTip(
      tr("The side, in cells, of the square blocks dissimilarity, entropy, isolation and "
         "exposure are computed over"));
  BlockGroup_->setExclusive(true);
  for (const std::int32_t Side : kBlockChoices) {
    auto* Choice = new QAction(Side == kBlockDefault ? tr("%1 × %1 cells (default)").arg(Side)
                                                     : tr("%1 × %1 cells").arg(Side),
                               this);
    Choice->setObjectName(QStringLiteral("Block_%1").arg(Side));
    Choice->setData(Side);
    Choice->setCheckable(true);
    Choice->setChecked(Side == kBlockDefault);
    BlockGroup_->addAction(Choice);
    BlockMenu->addAction(Choice);
    BlockActions_.push_back(Choice);
  }
  connect(BlockGroup_, &QActionGroup::triggered, this, [this] { emit IndicesChanged(); });
  auto* Separator2 = new QAction(this);
  Separator2->setSeparator(true);
  View_->addAction(Separator2);
  View_->addAction(BlockMenu->menuAction());
  View_->addAction(StatusMenu->menuAction());
}

bool TMeasureChart::IndexAxisShown() const { return Chart_->axes().contains(IndexAxis_); }

void TMeasureChart::ShowIndexAxis(bool Shown) {
  // Added and taken away rather than hidden: an axis shown again after hiding keeps the width
  // its labels had while hidden, and they are cut to dots.
  if (Shown == IndexAxisShown()) return;
  if (Shown) {
    Chart_->addAxis(IndexAxis_, Qt::AlignRight);
    for (QLineSeries* Series : IndexSeries_) Series->attachAxis(IndexAxis_);
  } else {
    Chart_->removeAxis(IndexAxis_);
    IndexAxis_->setParent(this);  // the chart lets it go; the widget keeps it
  }
}

void TMeasureChart::SetIndexShown(std::string_view Column, bool Shown) {
  for (std::size_t K = 0; K < IndexColumns_.size(); ++K)
    if (IndexColumns_[K]->Name == Column) IndexActions_[K]->setChecked(Shown);
}

bool TMeasureChart::IndexShown(std::string_view Column) const {
  for (std::size_t K = 0; K < IndexColumns_.size(); ++K)
    if (IndexColumns_[K]->Name == Column) return IndexActions_[K]->isChecked();
  return false;
}

const QLineSeries* TMeasureChart::IndexSeries(std::string_view Column) const {
  for (std::size_t K = 0; K < IndexColumns_.size(); ++K)
    if (IndexColumns_[K]->Name == Column) return IndexSeries_[K];
  return nullptr;
}

void TMeasureChart::SetBlock(std::int32_t Block) {
  for (QAction* Choice : BlockActions_) {
    if (Choice->data().toInt() == Block && !Choice->isChecked()) {
      Choice->setChecked(true);
      emit IndicesChanged();
    }
  }
}

std::int32_t TMeasureChart::Block() const {
  const QAction* Checked = BlockGroup_->checkedAction();
  return Checked != nullptr ? Checked->data().toInt() : kBlockDefault;
}

void TMeasureChart::SetStatusColumn(std::string_view Column) {
  QAction* Choice = StatusActions_.front();
  for (std::size_t K = 0; K < IndexColumns_.size(); ++K)
    if (IndexColumns_[K]->Name == Column) Choice = StatusActions_[K + 1];
  if (Choice->isChecked()) return;
  Choice->setChecked(true);
  emit IndicesChanged();
  emit StatusColumnChanged();
}

const csv::TColumnInfo* TMeasureChart::StatusColumn() const {
  for (std::size_t K = 0; K < IndexColumns_.size(); ++K)
    if (StatusActions_[K + 1]->isChecked()) return IndexColumns_[K];
  return nullptr;
}

TIndexRequest TMeasureChart::IndexRequest() const {
  TIndexRequest Request;
  Request.Block = Block();
  for (std::size_t K = 0; K < IndexColumns_.size(); ++K)
    if (IndexActions_[K]->isChecked()) Request.Which |= IndexColumns_[K]->Index;
  if (const csv::TColumnInfo* Status = StatusColumn()) Request.Which |= Status->Index;
  return Request;
}

bool TMeasureChart::EnclavesShown() const { return EnclavesAction_->isChecked(); }

void TMeasureChart::SetEnclavesShown(bool Shown) {
  EnclavesAction_->setChecked(Shown);  // no signal when it already is
  for (QLineSeries* Series : {LargestEnclave_, EnclaveCount_}) {
    Series->setVisible(Shown);
    for (QLegendMarker* Marker : Chart_->legend()->markers(Series)) Marker->setVisible(Shown);
  }
  CountAxis_->setVisible(Shown);
  FitLegend();
}

void TMeasureChart::FitLegend() {
  // A column of entries beside the plot: past four they outgrow a low chart (at 1366 x 768 the
  // seventh is cut), so they get a smaller font. Below the plot they would take the height the
  // axes' labels need.
  const QList<QLegendMarker*> Markers = Chart_->legend()->markers();
  const auto Shown = std::count_if(Markers.begin(), Markers.end(),
                                   [](const QLegendMarker* Marker) { return Marker->isVisible(); });
  QFont Font = LegendFont_;
  if (Shown > 4) Font.setPointSizeF(Font.pointSizeF() * 0.8);
  if (Font != Chart_->legend()->font()) Chart_->legend()->setFont(Font);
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
  // Each index shown, from the points that have it.
  double Lowest = 0;
  for (std::size_t K = 0; K < IndexColumns_.size(); ++K) {
    if (!IndexActions_[K]->isChecked()) {
      IndexSeries_[K]->clear();
      continue;
    }
    const csv::TColumnInfo& Column = *IndexColumns_[K];
    QList<QPointF> Values;
    Values.reserve(qsizetype(Points_.size()));
    for (const auto& Point : Points_) {
      if (Point.Step < FirstStep || (Point.IndicesOf.Which & Column.Index) == 0) continue;
      const double Value = csv::IndexValue(Column, Point.Indices, Point.Statistics.Groups);
      if (std::isnan(Value)) continue;
      Values.append({X(Point.Step), Value});
      Lowest = std::min(Lowest, Value);
    }
    IndexSeries_[K]->replace(Values);
  }
  // 0 to 1 in steps of 0.2, level with the percent axis' 0 to 100, so that both share the
  // grid; below 0 (a random world's Moran's I dips just under it) down to the next half, in
  // steps of 0.5: more labels than the percent axis has do not fit a low chart, and are cut.
  const double Step = Lowest < 0 ? 0.5 : 0.2;
  const double Bottom = Lowest < 0 ? std::floor(Lowest / Step) * Step : 0.0;
  IndexAxis_->setRange(Bottom, 1);
  IndexAxis_->setTickCount(static_cast<int>(std::lround((1 - Bottom) / Step)) + 1);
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
  for (std::size_t K = 0; K < IndexColumns_.size(); ++K) {
    if (!IndexActions_[K]->isChecked()) continue;
    const csv::TColumnInfo& Column = *IndexColumns_[K];
    const double Value = (Nearest->IndicesOf.Which & Column.Index) != 0
                             ? csv::IndexValue(Column, Nearest->Indices, Measures.Groups)
                             : TIndices::kNaN;
    Text += QStringLiteral("\n%1 %2").arg(QString::fromStdString(Column.Title), Decimal(Value));
  }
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
