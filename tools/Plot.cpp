#include "Plot.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace enclave::batch {

namespace {

// The figure is laid out in SVG's pixels, 96 to the inch: the full width of a two-column
// paper's page, 7 in (178 mm), with type of 8 to 9 points at that size.
constexpr qreal kUnitsPerInch = 96;
constexpr int kRowHeight = 216;  // 2.25 in for each row of panels
constexpr int kLegendRowHeight = 20;
constexpr int kBottom = 4;
// A PNG has the same layout at print resolution.
constexpr int kPngDpi = 300;
constexpr qreal kMarkerSize = 7;  // across a point's marker
constexpr qreal kCapWidth = 14;   // an interval's caps, wider than the marker
constexpr int kTickPixels = 11;   // 8 pt
constexpr int kTextPixels = 12;   // 9 pt
// Okabe and Ito's colours, told apart also by readers with a colour vision deficiency.
constexpr std::array<QRgb, 7> kColours = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7,
                                          0xE69F00, 0x56B4E9, 0x000000};
const QColor kNeutral(0x44, 0x44, 0x44);  // the legend's marks that stand for every line

// Qt's notes for developers (a missing XDG_RUNTIME_DIR, say) would mix with the program's own
// messages; its warnings about the drawing are kept, marked as Qt's.
void QtMessage(QtMsgType Type, const QMessageLogContext&, const QString& Message) {
  if (Type == QtDebugMsg || Type == QtInfoMsg || Message.startsWith("QStandardPaths:")) return;
  std::fprintf(stderr, "enclave-batch: Qt: %s\n", qPrintable(Message));
}

// The application Qt's drawing needs, made for the drawing when the program has none. It is
// never shown anything, so the offscreen platform serves unless the caller names another.
class TGuiSession {
 public:
  TGuiSession() {
    if (QCoreApplication::instance() != nullptr) return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Previous_ = qInstallMessageHandler(QtMessage);
    App_ = std::make_unique<QApplication>(Argc_, Argv_.data());
  }
  TGuiSession(const TGuiSession&) = delete;
  TGuiSession& operator=(const TGuiSession&) = delete;
  ~TGuiSession() {
    if (!App_) return;
    App_.reset();
    qInstallMessageHandler(Previous_);
  }

 private:
  static inline int Argc_ = 1;
  static inline char Name_[] = "enclave-batch";
  static inline std::array<char*, 2> Argv_ = {Name_, nullptr};
  QtMessageHandler Previous_ = nullptr;
  std::unique_ptr<QApplication> App_;
};

QFont Font(int Pixels, bool Bold = false) {
  QFont Out;
  Out.setPixelSize(Pixels);
  Out.setBold(Bold);
  return Out;
}

// The most ticks an axis gets, and the smallest difference relative to the values that an axis
// spans or steps by.
constexpr double kMostTicks = 40;
constexpr double kRelativeResolution = 1e-9;

// A tick interval of 1, 2, 2.5 or 5 times a power of ten giving about four intervals.
double TickInterval(double Span) {
  const double Raw = Span / 4;
  const double Magnitude = std::pow(10.0, std::floor(std::log10(Raw)));
  const double Normal = Raw / Magnitude;
  const double Nice = Normal < 1.5    ? 1
                      : Normal < 2.25 ? 2
                      : Normal < 3.5  ? 2.5
                      : Normal < 7.5  ? 5
                                      : 10;
  return Nice * Magnitude;
}

// A numeric axis over Lo .. Hi with room around it and ticks on round numbers.
QValueAxis* NumericAxis(double Lo, double Hi, double Room, const QString& Title) {
  // Far from zero a double tells apart only numbers some way apart: a range or a tick interval
  // below that would leave Qt's tick loop adding an interval that changes nothing, for ever.
  const double Resolution = std::max(std::abs(Lo), std::abs(Hi)) * kRelativeResolution;
  if (Hi - Lo <= Resolution) {
    const double Half = std::max({std::abs(Lo) * 0.1, 1.0, Resolution});
    Lo -= Half;
    Hi += Half;
  }
  // Ticks are bounded here, whatever the values: about four round intervals.
  const double Interval = TickInterval(Hi - Lo);
  auto* Axis = new QValueAxis;
  Axis->setRange(Lo - Room * (Hi - Lo), Hi + Room * (Hi - Lo));
  Axis->setTickType(QValueAxis::TicksDynamic);
  Axis->setTickAnchor(std::ceil(Lo / Interval) * Interval);
  Axis->setTickInterval(Interval);
  Axis->setLabelFormat(Interval == std::floor(Interval) ? "%.0f" : "%g");
  Axis->setMinorTickCount(0);
  Axis->setTitleText(Title);
  return Axis;
}

void StyleAxis(QAbstractAxis* Axis) {
  Axis->setTitleFont(Font(kTextPixels));
  Axis->setLabelsFont(Font(kTickPixels));
  Axis->setLabelsColor(Qt::black);
  Axis->setTitleBrush(Qt::black);
  Axis->setGridLineColor(QColor(0xE4, 0xE4, 0xE4));
  Axis->setTruncateLabels(false);
}

// An x axis with a tick and a label at each swept value, so that a reader finds every
// setting the sweep ran; none when the values are too many or too close for a label each.
QCategoryAxis* SweptAxis(std::vector<double> Values, const QString& Title) {
  std::sort(Values.begin(), Values.end());
  Values.erase(std::unique(Values.begin(), Values.end()), Values.end());
  if (Values.size() < 2 || static_cast<double>(Values.size()) > kMostTicks) return nullptr;
  const double Span = Values.back() - Values.front();
  const double Resolution =
      std::max(std::abs(Values.front()), std::abs(Values.back())) * kRelativeResolution;
  for (std::size_t K = 1; K < Values.size(); ++K) {
    if (Values[K] - Values[K - 1] <= std::max(Resolution, Span * 1e-3)) return nullptr;
  }
  auto* Axis = new QCategoryAxis;
  const double Room = 0.06 * Span;
  Axis->setStartValue(Values.front() - Room);
  Axis->setRange(Values.front() - Room, Values.back() + Room);
  for (const double Value : Values) {
    const QString Label = QString::number(Value, 'g', 12);
    if (Axis->categoriesLabels().contains(Label)) {
      delete Axis;
      return nullptr;
    }
    Axis->append(Label, Value);
  }
  Axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  Axis->setTitleText(Title);
  return Axis;
}

void Attach(QChart& Chart, QAbstractSeries* Series, QAbstractAxis* X, QAbstractAxis* Y) {
  Chart.addSeries(Series);
  Series->attachAxis(X);
  Series->attachAxis(Y);
}

QScatterSeries* Markers(const QColor& Colour, bool Open) {
  auto* Series = new QScatterSeries;
  Series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  Series->setMarkerSize(kMarkerSize);
  Series->setColor(Open ? QColor(Qt::white) : Colour);
  Series->setPen(QPen(Colour, Open ? 1.5 : 0.5));
  return Series;
}

// An interval drawn as one stroke (bottom cap, up the bar, top cap) once the chart knows how
// wide its caps are in the axis's units.
struct TBar {
  QLineSeries* Series = nullptr;
  TPlotPoint Point;
};

struct TPanelChart {
  QChart* Chart = nullptr;
  QAbstractAxis* X = nullptr;
  QCategoryAxis* Swept = nullptr;  // X, when it labels each swept value
  std::vector<TBar> Bars;
};

// One measure's chart, its title above it (a y axis's title would take width the ticks need),
// with no legend of its own: the figure has one for all.
TPanelChart MakeChart(const TPlot& Plot, const TPlotPanel& Panel) {
  TPanelChart Out;
  auto* Chart = new QChart;
  Out.Chart = Chart;
  Chart->setTitle(QString::fromStdString(Panel.Title));
  Chart->setTitleFont(Font(kTextPixels));
  Chart->setTitleBrush(Qt::black);
  Chart->setBackgroundRoundness(0);
  Chart->setMargins(QMargins(2, 0, 6, 2));
  // Qt sets the chart in from its cell all round; the cells are the figure's own spacing.
  Chart->layout()->setContentsMargins(0, 0, 0, 0);
  Chart->legend()->hide();

  double XLo = HUGE_VAL, XHi = -HUGE_VAL, YLo = HUGE_VAL, YHi = -HUGE_VAL;
  std::vector<double> Xs;
  for (const TPlotLine& Line : Panel.Lines) {
    for (const TPlotPoint& Point : Line.Points) {
      const double Half = Point.Half.value_or(0);
      XLo = std::min(XLo, Point.X);
      XHi = std::max(XHi, Point.X);
      YLo = std::min(YLo, Point.Mean - Half);
      YHi = std::max(YHi, Point.Mean + Half);
      Xs.push_back(Point.X);
    }
  }
  if (XLo > XHi) XLo = XHi = YLo = YHi = 0;

  const QString XTitle = QString::fromStdString(Plot.XTitle);
  if (!Plot.XLabels.empty()) {
    auto* Categories = new QCategoryAxis;
    Categories->setStartValue(-0.5);
    for (std::size_t K = 0; K < Plot.XLabels.size(); ++K) {
      Categories->append(QString::fromStdString(Plot.XLabels[K]), static_cast<double>(K) + 0.5);
    }
    Categories->setRange(-0.5, static_cast<double>(Plot.XLabels.size()) - 0.5);
    Categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    Categories->setTitleText(XTitle);
    Out.X = Categories;
  } else if (!Plot.OverSteps && (Out.Swept = SweptAxis(Xs, XTitle)) != nullptr) {
    Out.X = Out.Swept;
  } else {
    Out.X = NumericAxis(XLo, XHi, Plot.OverSteps ? 0 : 0.05, XTitle);
  }
  QValueAxis* Y = nullptr;
  if (Panel.Percent) {
    Y = NumericAxis(std::min(0.0, YLo), std::max(100.0, YHi), 0.03, QString());
  } else {
    Y = NumericAxis(YLo, YHi, 0.05, QString());
  }
  StyleAxis(Out.X);
  StyleAxis(Y);
  Chart->addAxis(Out.X, Qt::AlignBottom);
  Chart->addAxis(Y, Qt::AlignLeft);

  for (std::size_t K = 0; K < Panel.Lines.size(); ++K) {
    const TPlotLine& Line = Panel.Lines[K];
    const QColor Colour(kColours[K % kColours.size()]);
    const bool Intervals =
        std::any_of(Line.Points.begin(), Line.Points.end(),
                    [](const TPlotPoint& Point) { return Point.Half.has_value(); });
    if (Plot.OverSteps && Intervals) {
      auto* Upper = new QLineSeries(Chart);
      auto* Lower = new QLineSeries(Chart);
      for (const TPlotPoint& Point : Line.Points) {
        Upper->append(Point.X, Point.Mean + Point.Half.value_or(0));
        Lower->append(Point.X, Point.Mean - Point.Half.value_or(0));
      }
      auto* Band = new QAreaSeries(Upper, Lower);
      QColor Fill = Colour;
      Fill.setAlpha(60);
      Band->setBrush(Fill);
      Band->setPen(Qt::NoPen);
      Attach(*Chart, Band, Out.X, Y);
    }
    auto* Mean = new QLineSeries;
    Mean->setName(QString::fromStdString(Line.Name));
    Mean->setPen(QPen(Colour, 1.5));
    for (const TPlotPoint& Point : Line.Points) Mean->append(Point.X, Point.Mean);
    Attach(*Chart, Mean, Out.X, Y);
    if (Plot.OverSteps) continue;
    // Bars under the markers; a zero interval is the marker alone.
    for (const TPlotPoint& Point : Line.Points) {
      if (!Point.Half || *Point.Half <= 0) continue;
      auto* Bar = new QLineSeries;
      Bar->setPen(QPen(Colour, 1.2));
      Attach(*Chart, Bar, Out.X, Y);
      Out.Bars.push_back({Bar, Point});
    }
    QScatterSeries* Settled = Markers(Colour, false);
    QScatterSeries* Censored = Markers(Colour, true);
    for (const TPlotPoint& Point : Line.Points) {
      (Point.Censored ? Censored : Settled)->append(Point.X, Point.Mean);
    }
    Attach(*Chart, Settled, Out.X, Y);
    Attach(*Chart, Censored, Out.X, Y);
  }
  return Out;
}

// Once laid out: labels turned upright where they would overlap, then the caps made
// kCapWidth wide whatever the axis's units.
void Finish(TPanelChart& Panel) {
  const qreal Width = Panel.Chart->plotArea().width();
  double Min = 0, Max = 1;
  if (const auto* Categories = qobject_cast<QCategoryAxis*>(Panel.X)) {
    Min = Categories->min();
    Max = Categories->max();
  } else if (const auto* Values = qobject_cast<QValueAxis*>(Panel.X)) {
    Min = Values->min();
    Max = Values->max();
  }
  if (!(Width > 0) || !(Max > Min)) return;
  const double UnitsPerPixel = (Max - Min) / Width;
  if (Panel.Swept != nullptr) {
    const QFontMetricsF Metrics(Panel.Swept->labelsFont());
    const QStringList Labels = Panel.Swept->categoriesLabels();
    double Gap = HUGE_VAL;
    qreal Widest = 0;
    for (qsizetype K = 0; K < Labels.size(); ++K) {
      Widest = std::max(Widest, Metrics.horizontalAdvance(Labels[K]));
      if (K > 0) {
        Gap =
            std::min(Gap, Panel.Swept->endValue(Labels[K]) - Panel.Swept->endValue(Labels[K - 1]));
      }
    }
    if (Widest + 4 > Gap / UnitsPerPixel) Panel.Swept->setLabelsAngle(-90);
  }
  const double CapHalf = kCapWidth / 2 * UnitsPerPixel;
  for (TBar& Bar : Panel.Bars) {
    const TPlotPoint& Point = Bar.Point;
    const double Lo = Point.Mean - *Point.Half;
    const double Hi = Point.Mean + *Point.Half;
    Bar.Series->replace(QList<QPointF>{{Point.X - CapHalf, Lo},
                                       {Point.X + CapHalf, Lo},
                                       {Point.X, Lo},
                                       {Point.X, Hi},
                                       {Point.X - CapHalf, Hi},
                                       {Point.X + CapHalf, Hi}});
  }
}

// One entry of the figure's legend: a mark and what it stands for.
struct TLegendEntry {
  enum class TMark { Line, LineAndMarker, Interval, Band, OpenMarker, None } Mark;
  QColor Colour;
  QString Text;
};

std::vector<TLegendEntry> LegendEntries(const TPlot& Plot) {
  std::vector<TLegendEntry> Entries;
  if (Plot.Panels.empty()) return Entries;
  const std::vector<TPlotLine>& Lines = Plot.Panels.front().Lines;
  bool Intervals = false;
  for (const TPlotPanel& Panel : Plot.Panels) {
    for (const TPlotLine& Line : Panel.Lines) {
      for (const TPlotPoint& Point : Line.Points) Intervals = Intervals || Point.Half.has_value();
    }
  }
  using TMark = TLegendEntry::TMark;
  for (std::size_t K = 0; K < Lines.size(); ++K) {
    Entries.push_back({Plot.OverSteps ? TMark::Line : TMark::LineAndMarker,
                       QColor(kColours[K % kColours.size()]),
                       QString::fromStdString(Lines[K].Name)});
  }
  // Marks for every line in the line's colour when there is one, in grey when there are more.
  const QColor Shared = Lines.size() == 1 ? QColor(kColours[0]) : kNeutral;
  if (Intervals) {
    Entries.push_back(
        {Plot.OverSteps ? TMark::Band : TMark::Interval, Shared, "95 % confidence interval"});
  }
  if (!Plot.CensoredSteps.empty()) {
    const QString Within = Plot.CensoredSteps.size() == 1
                               ? QString("within %1 steps").arg(Plot.CensoredSteps.front())
                               : QString("by the last recorded step");
    Entries.push_back({TMark::OpenMarker, Shared, "did not settle " + Within});
  }
  if (!Plot.Caption.empty()) {
    Entries.push_back({TMark::None, Qt::black, QString::fromStdString(Plot.Caption)});
  }
  return Entries;
}

constexpr qreal kSwatchWidth = 22;

// Draws Entry's mark in the kSwatchWidth x kLegendRowHeight box at Corner.
void DrawMark(QGraphicsScene& Scene, const TLegendEntry& Entry, QPointF Corner) {
  using TMark = TLegendEntry::TMark;
  const qreal Middle = Corner.y() + kLegendRowHeight / 2.0;
  const qreal Centre = Corner.x() + kSwatchWidth / 2;
  switch (Entry.Mark) {
    case TMark::Line:
    case TMark::LineAndMarker:
      Scene.addLine(Corner.x(), Middle, Corner.x() + kSwatchWidth, Middle, QPen(Entry.Colour, 1.5));
      if (Entry.Mark == TMark::LineAndMarker) {
        Scene.addEllipse(Centre - kMarkerSize / 2, Middle - kMarkerSize / 2, kMarkerSize,
                         kMarkerSize, QPen(Entry.Colour, 0.5), Entry.Colour);
      }
      break;
    case TMark::OpenMarker:
      Scene.addEllipse(Centre - kMarkerSize / 2, Middle - kMarkerSize / 2, kMarkerSize, kMarkerSize,
                       QPen(Entry.Colour, 1.5), Qt::white);
      break;
    case TMark::Interval: {
      QPainterPath Bar;
      const qreal Half = 6;
      Bar.moveTo(Centre - kCapWidth / 2, Middle + Half);
      Bar.lineTo(Centre + kCapWidth / 2, Middle + Half);
      Bar.moveTo(Centre, Middle + Half);
      Bar.lineTo(Centre, Middle - Half);
      Bar.moveTo(Centre - kCapWidth / 2, Middle - Half);
      Bar.lineTo(Centre + kCapWidth / 2, Middle - Half);
      Scene.addPath(Bar, QPen(Entry.Colour, 1.2));
      break;
    }
    case TMark::Band: {
      QColor Fill = Entry.Colour;
      Fill.setAlpha(60);
      Scene.addRect(Corner.x(), Middle - 5, kSwatchWidth, 10, Qt::NoPen, Fill);
      break;
    }
    case TMark::None:
      break;
  }
}

// The legend across the top, its entries in rows as wide as the figure; returns its height.
qreal LayLegend(QGraphicsScene& Scene, const TPlot& Plot) {
  const std::vector<TLegendEntry> Entries = LegendEntries(Plot);
  const QFont TextFont = Font(kTextPixels);
  const QFontMetricsF Metrics(TextFont);
  constexpr qreal kGap = 16;  // between entries
  std::vector<std::vector<std::pair<const TLegendEntry*, qreal>>> Rows(1);
  std::vector<qreal> Widths(1, 0);
  for (const TLegendEntry& Entry : Entries) {
    const qreal Mark = Entry.Mark == TLegendEntry::TMark::None ? 0 : kSwatchWidth + 5;
    const qreal Width = Mark + Metrics.horizontalAdvance(Entry.Text);
    if (!Rows.back().empty() && Widths.back() + kGap + Width > kPlotWidth - 8) {
      Rows.emplace_back();
      Widths.push_back(0);
    }
    Widths.back() += (Rows.back().empty() ? 0 : kGap) + Width;
    Rows.back().push_back({&Entry, Mark});
  }
  for (std::size_t Row = 0; Row < Rows.size(); ++Row) {
    qreal X = (kPlotWidth - Widths[Row]) / 2;
    const qreal Top = 2 + static_cast<qreal>(Row) * kLegendRowHeight;
    for (const auto& [Entry, Mark] : Rows[Row]) {
      if (Mark > 0) DrawMark(Scene, *Entry, QPointF(X, Top));
      QGraphicsSimpleTextItem* Text = Scene.addSimpleText(Entry->Text, TextFont);
      Text->setBrush(Qt::black);
      Text->setPos(X + Mark, Top + (kLegendRowHeight - Text->boundingRect().height()) / 2);
      X += Mark + Metrics.horizontalAdvance(Entry->Text) + kGap;
    }
  }
  return 4 + static_cast<qreal>(Rows.size()) * kLegendRowHeight;
}

// The panels' arrangement: side by side up to three, two to a row for four, three beyond.
std::pair<int, int> Grid(const TPlot& Plot) {
  const int Count = static_cast<int>(Plot.Panels.size());
  const int Columns = Count <= 3 ? std::max(Count, 1) : Count == 4 ? 2 : 3;
  return {Columns, std::max((Count + Columns - 1) / Columns, 1)};
}

// The legend, then the charts, each with its letter; returns the figure's height.
int Lay(QGraphicsScene& Scene, const TPlot& Plot) {
  const qreal Top = std::ceil(LayLegend(Scene, Plot));
  const auto [Columns, Rows] = Grid(Plot);
  const qreal Width = static_cast<qreal>(kPlotWidth) / Columns;
  std::vector<TPanelChart> Charts;
  for (std::size_t K = 0; K < Plot.Panels.size(); ++K) {
    TPanelChart Chart = MakeChart(Plot, Plot.Panels[K]);
    Scene.addItem(Chart.Chart);
    const int Column = static_cast<int>(K) % Columns;
    const int Row = static_cast<int>(K) / Columns;
    const QRectF Cell(Column * Width, Top + Row * kRowHeight, Width, kRowHeight);
    Chart.Chart->setGeometry(Cell);
    const QString Letter =
        K < 26 ? QString(QChar('a' + static_cast<int>(K))) : QString::number(K + 1);
    QGraphicsSimpleTextItem* Text = Scene.addSimpleText(Letter, Font(kTextPixels, true));
    Text->setBrush(Qt::black);
    Text->setPos(Cell.left() + 4, Cell.top() + 1);
    Text->setZValue(1);
    Charts.push_back(Chart);
  }
  // The charts lay themselves out when their events are delivered: their plot areas are
  // known only then.
  QCoreApplication::processEvents();
  for (TPanelChart& Chart : Charts) Finish(Chart);
  QCoreApplication::processEvents();
  return static_cast<int>(Top) + Rows * kRowHeight + kBottom;
}

}  // namespace

QByteArray RenderPlot(const TPlot& Plot, TPlotFormat Format) {
  const TGuiSession Session;
  QGraphicsScene Scene;
  const int Height = Lay(Scene, Plot);
  const QRectF Whole(0, 0, kPlotWidth, Height);
  Scene.setSceneRect(Whole);
  const auto Paint = [&Scene, &Whole](QPainter& Painter, const QRectF& Target) {
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setRenderHint(QPainter::TextAntialiasing);
    Painter.fillRect(Target, Qt::white);
    Scene.render(&Painter, Target, Whole);
  };

  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  if (Format == TPlotFormat::Svg) {
    QSvgGenerator Generator;
    Generator.setOutputDevice(&Buffer);
    Generator.setSize(QSize(kPlotWidth, Height));
    Generator.setViewBox(Whole);
    Generator.setResolution(static_cast<int>(kUnitsPerInch));
    Generator.setTitle("enclave-batch summary");
    Generator.setDescription(QString::fromStdString(Plot.Note));
    QPainter Painter(&Generator);
    Paint(Painter, Whole);
    if (!Painter.end()) throw TPlotError("drawing the SVG failed");
  } else {
    constexpr qreal kScale = kPngDpi / kUnitsPerInch;
    QImage Image(static_cast<int>(std::lround(kPlotWidth * kScale)),
                 static_cast<int>(std::lround(Height * kScale)), QImage::Format_RGB32);
    constexpr double kInchesPerMetre = 1 / 0.0254;
    Image.setDotsPerMeterX(static_cast<int>(std::lround(kPngDpi * kInchesPerMetre)));
    Image.setDotsPerMeterY(static_cast<int>(std::lround(kPngDpi * kInchesPerMetre)));
    QPainter Painter(&Image);
    Paint(Painter, QRectF(Image.rect()));
    Painter.end();
    if (!Image.save(&Buffer, "PNG")) throw TPlotError("encoding the PNG failed");
  }
  if (Bytes.isEmpty()) throw TPlotError("the plot came out empty");
  return Bytes;
}

}  // namespace enclave::batch
