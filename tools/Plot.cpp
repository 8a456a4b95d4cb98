#include "Plot.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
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

constexpr int kNoteHeight = 28;
// Okabe and Ito's colours, told apart also by readers with a colour vision deficiency.
constexpr std::array<QRgb, 7> kColours = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7,
                                          0xE69F00, 0x56B4E9, 0x000000};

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

// The spacing of swept values set evenly apart (every eighth of a threshold, say), when a
// label for each fits in Width pixels; none otherwise.
std::optional<double> EvenSpacing(std::vector<double> Values, qreal Width) {
  constexpr qreal kLabelWidth = 44;
  std::sort(Values.begin(), Values.end());
  Values.erase(std::unique(Values.begin(), Values.end()), Values.end());
  if (Values.size() < 2) return std::nullopt;
  double Step = HUGE_VAL;
  for (std::size_t K = 1; K < Values.size(); ++K) Step = std::min(Step, Values[K] - Values[K - 1]);
  const double Intervals = (Values.back() - Values.front()) / Step;
  if ((Intervals + 1) * kLabelWidth > Width) return std::nullopt;
  for (const double Value : Values) {
    const double Steps = (Value - Values.front()) / Step;
    if (std::abs(Steps - std::round(Steps)) > 1e-9) return std::nullopt;
  }
  return Step;
}

// A numeric axis over Lo .. Hi with room around it and ticks on round numbers, or every
// Spacing from Lo.
QValueAxis* NumericAxis(double Lo, double Hi, double Room, const QString& Title,
                        std::optional<double> Spacing = std::nullopt) {
  // Far from zero a double tells apart only numbers some way apart: a range or a tick interval
  // below that would leave Qt's tick loop adding an interval that changes nothing, for ever.
  const double Resolution = std::max(std::abs(Lo), std::abs(Hi)) * kRelativeResolution;
  if (Hi - Lo <= Resolution) {
    const double Half = std::max({std::abs(Lo) * 0.1, 1.0, Resolution});
    Lo -= Half;
    Hi += Half;
  }
  double Interval = Spacing.value_or(TickInterval(Hi - Lo));
  // Ticks are bounded here, whatever the values: too many or too fine ones, round ones instead.
  if (!(Interval > Resolution) || (Hi - Lo) / Interval > kMostTicks) {
    Spacing.reset();
    Interval = TickInterval(Hi - Lo);
  }
  auto* Axis = new QValueAxis;
  Axis->setRange(Lo - Room * (Hi - Lo), Hi + Room * (Hi - Lo));
  Axis->setTickType(QValueAxis::TicksDynamic);
  Axis->setTickAnchor(Spacing ? Lo : std::ceil(Lo / Interval) * Interval);
  Axis->setTickInterval(Interval);
  const bool Whole = Interval == std::floor(Interval) && (!Spacing || Lo == std::floor(Lo));
  Axis->setLabelFormat(Whole ? "%.0f" : "%g");
  Axis->setMinorTickCount(0);
  Axis->setTitleText(Title);
  return Axis;
}

void StyleAxis(QAbstractAxis* Axis) {
  Axis->setTitleFont(Font(13));
  Axis->setLabelsFont(Font(11));
  Axis->setLabelsColor(Qt::black);
  Axis->setTitleBrush(Qt::black);
  Axis->setGridLineColor(QColor(0xDD, 0xDD, 0xDD));
}

void Attach(QChart& Chart, QAbstractSeries* Series, QAbstractAxis* X, QAbstractAxis* Y) {
  Chart.addSeries(Series);
  Series->attachAxis(X);
  Series->attachAxis(Y);
}

void HideFromLegend(QChart& Chart, QAbstractSeries* Series) {
  for (QLegendMarker* Marker : Chart.legend()->markers(Series)) Marker->setVisible(false);
}

// Short charts (more than two measures) name the measure above the chart: along the y axis
// its name would be cut.
QChart* MakeChart(const TPlot& Plot, const TPlotPanel& Panel, qreal Width, bool Short) {
  auto* Chart = new QChart;
  if (Short) {
    Chart->setTitle(QString::fromStdString(Panel.Title));
    Chart->setTitleFont(Font(13));
    Chart->setTitleBrush(Qt::black);
  }
  Chart->setBackgroundRoundness(0);
  Chart->setMargins(QMargins(4, 4, 8, 4));
  Chart->legend()->setAlignment(Qt::AlignBottom);
  Chart->legend()->setFont(Font(12));
  Chart->legend()->setLabelColor(Qt::black);

  double XLo = HUGE_VAL, XHi = -HUGE_VAL, YLo = HUGE_VAL, YHi = -HUGE_VAL;
  for (const TPlotLine& Line : Panel.Lines) {
    for (const TPlotPoint& Point : Line.Points) {
      const double Half = Point.Half.value_or(0);
      XLo = std::min(XLo, Point.X);
      XHi = std::max(XHi, Point.X);
      YLo = std::min(YLo, Point.Mean - Half);
      YHi = std::max(YHi, Point.Mean + Half);
    }
  }
  if (XLo > XHi) XLo = XHi = YLo = YHi = 0;

  QAbstractAxis* X = nullptr;
  double CapHalf = 0;  // half the width of an error bar's caps, in x units
  if (!Plot.XLabels.empty()) {
    auto* Categories = new QCategoryAxis;
    Categories->setStartValue(-0.5);
    for (std::size_t K = 0; K < Plot.XLabels.size(); ++K) {
      Categories->append(QString::fromStdString(Plot.XLabels[K]), static_cast<double>(K) + 0.5);
    }
    Categories->setRange(-0.5, static_cast<double>(Plot.XLabels.size()) - 0.5);
    Categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    Categories->setTitleText(QString::fromStdString(Plot.XTitle));
    X = Categories;
    CapHalf = 0.06;
  } else {
    std::vector<double> Xs;
    for (const TPlotLine& Line : Panel.Lines) {
      for (const TPlotPoint& Point : Line.Points) Xs.push_back(Point.X);
    }
    X = NumericAxis(XLo, XHi, Plot.OverSteps ? 0 : 0.05, QString::fromStdString(Plot.XTitle),
                    Plot.OverSteps ? std::nullopt : EvenSpacing(Xs, Width));
    CapHalf = 0.012 * std::max(XHi - XLo, 1.0);
  }
  QValueAxis* Y = nullptr;
  const QString YTitle = Short ? QString() : QString::fromStdString(Panel.Title);
  if (Panel.Percent) {
    Y = NumericAxis(std::min(0.0, YLo), std::max(100.0, YHi), 0.03, YTitle);
  } else {
    Y = NumericAxis(YLo, YHi, 0.05, YTitle);
  }
  StyleAxis(X);
  StyleAxis(Y);
  Chart->addAxis(X, Qt::AlignBottom);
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
      Band->setName("95 % confidence interval");
      QColor Fill = Colour;
      Fill.setAlpha(60);
      Band->setBrush(Fill);
      Band->setPen(Qt::NoPen);
      Attach(*Chart, Band, X, Y);
    }
    auto* Mean = new QLineSeries;
    Mean->setName(QString::fromStdString(Line.Name));
    Mean->setPen(QPen(Colour, 2));
    if (!Plot.OverSteps) {
      Mean->setPointsVisible(true);
      Mean->setMarkerSize(5);
    }
    for (const TPlotPoint& Point : Line.Points) Mean->append(Point.X, Point.Mean);
    Attach(*Chart, Mean, X, Y);
    if (Plot.OverSteps) continue;
    // Each bar drawn as one stroke: bottom cap, up the bar, top cap.
    for (const TPlotPoint& Point : Line.Points) {
      if (!Point.Half) continue;
      const double Lo = Point.Mean - *Point.Half;
      const double Hi = Point.Mean + *Point.Half;
      auto* Bar = new QLineSeries;
      Bar->append({{Point.X - CapHalf, Lo},
                   {Point.X + CapHalf, Lo},
                   {Point.X, Lo},
                   {Point.X, Hi},
                   {Point.X - CapHalf, Hi},
                   {Point.X + CapHalf, Hi}});
      Bar->setPen(QPen(Colour, 1.5));
      Attach(*Chart, Bar, X, Y);
      HideFromLegend(*Chart, Bar);
    }
  }
  return Chart;
}

// The charts side by side (two to a row for four, three beyond) and the note below them.
void Lay(QGraphicsScene& Scene, const TPlot& Plot) {
  const int Count = static_cast<int>(Plot.Panels.size());
  const int Columns = Count <= 3 ? std::max(Count, 1) : Count == 4 ? 2 : 3;
  const int Rows = (Count + Columns - 1) / Columns;
  const qreal Width = static_cast<qreal>(kPlotWidth) / Columns;
  const qreal Height = static_cast<qreal>(kPlotHeight - kNoteHeight) / std::max(Rows, 1);
  for (int K = 0; K < Count; ++K) {
    QChart* Chart = MakeChart(Plot, Plot.Panels[static_cast<std::size_t>(K)], Width, Rows > 1);
    Scene.addItem(Chart);
    // Column and row of panel K, counted in whole panels.
    const int Column = K % Columns;
    const int Row = K / Columns;
    Chart->setGeometry(QRectF(Column * Width, Row * Height, Width, Height));
  }
  QGraphicsSimpleTextItem* Note = Scene.addSimpleText(QString::fromStdString(Plot.Note), Font(12));
  Note->setBrush(QColor(0x33, 0x33, 0x33));
  const QRectF Box = Note->boundingRect();
  Note->setPos((kPlotWidth - Box.width()) / 2,
               kPlotHeight - kNoteHeight + (kNoteHeight - Box.height()) / 2);
}

void Paint(QGraphicsScene& Scene, QPainter& Painter) {
  const QRectF Whole(0, 0, kPlotWidth, kPlotHeight);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setRenderHint(QPainter::TextAntialiasing);
  Painter.fillRect(Whole, Qt::white);
  Scene.render(&Painter, Whole, Whole);
}

}  // namespace

QByteArray RenderPlot(const TPlot& Plot, TPlotFormat Format) {
  const TGuiSession Session;
  QGraphicsScene Scene(0, 0, kPlotWidth, kPlotHeight);
  Lay(Scene, Plot);
  // The charts lay themselves out when their events are delivered.
  QCoreApplication::processEvents();

  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  if (Format == TPlotFormat::Svg) {
    QSvgGenerator Generator;
    Generator.setOutputDevice(&Buffer);
    Generator.setSize(QSize(kPlotWidth, kPlotHeight));
    Generator.setViewBox(QRect(0, 0, kPlotWidth, kPlotHeight));
    Generator.setResolution(96);
    Generator.setTitle("enclave-batch summary");
    Generator.setDescription(QString::fromStdString(Plot.Note));
    QPainter Painter(&Generator);
    Paint(Scene, Painter);
    if (!Painter.end()) throw TPlotError("drawing the SVG failed");
  } else {
    QImage Image(kPlotWidth, kPlotHeight, QImage::Format_RGB32);
    QPainter Painter(&Image);
    Paint(Scene, Painter);
    Painter.end();
    if (!Image.save(&Buffer, "PNG")) throw TPlotError("encoding the PNG failed");
  }
  if (Bytes.isEmpty()) throw TPlotError("the plot came out empty");
  return Bytes;
}

}  // namespace enclave::batch
