#include "LargeView.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "CellForm.h"
#include "DrawImage.h"
#include "LiveMeasures.h"
#include "LocalNumbers.h"
#include "Overlays.h"
#include "StatusLine.h"

namespace enclave {

namespace {

constexpr QRgb kBackground = 0x202020;
constexpr QRgb kTextColor = 0xf0f0f0;

// Text sizes from the window's height: at 1080 pixels the step is 72 pixels high and the rest
// 40, which reads from the back of a classroom.
int BigText(int Height) { return std::max(20, Height / 15); }
int SmallText(int Height) { return std::max(12, Height / 27); }

QString Percent(double Share) {
  if (std::isnan(Share)) return QStringLiteral("–");
  return QLocale().toString(Share * 100.0, 'f', 1) + QStringLiteral(" %");
}

}  // namespace

TLargeView::TLargeView(const TForm1& Form, const TLiveMeasures& Measures, const TOverlays& Overlays,
                       QWidget* Parent)
    : QWidget(Parent, Qt::Window), Form_(Form), Measures_(Measures), Overlays_(Overlays) {
  setObjectName(QStringLiteral("LargeView"));
  setWindowTitle(tr("Enclave – Large View"));
  setAccessibleName(tr("Large view of the world"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::BlankCursor);
  resize(1280, 800);
  // A step or a new world is drawn afresh at the next repaint, which comes at most once a frame.
  const auto Redraw = [this] {
    Picture_.Invalidate();
    update();
  };
  connect(&Form_, &TForm1::Stepped, this, Redraw);
  connect(&Form_, &TForm1::WorldSetUp, this, Redraw);
  connect(&Form_, &TForm1::RunningChanged, this, qOverload<>(&QWidget::update));
  connect(&Measures_, &TLiveMeasures::Shown, this, Redraw);
  connect(&Overlays_, &TOverlays::Changed, this, qOverload<>(&QWidget::update));
}

int TLargeView::TextWidth() const { return SmallText(height()) * 11; }

double TLargeView::Scale() const {
  const QSize Area = Form_.DrawingArea();
  // Beside the text when the world still fills the height there; else over the whole window,
  // under the text.
  const double Beside = TWorldPicture::FitScale(Area, QSize(width() - TextWidth(), height()));
  if (Beside * Area.height() >= height() - 1) return Beside;
  return std::max(Beside, TWorldPicture::FitScale(Area, size()));
}

QRect TLargeView::PictureRect() const {
  const QSize Size = TWorldPicture::ScaledSize(Form_.DrawingArea(), Scale());
  // Centred in the room the text leaves, or in the whole window when the text goes over it.
  const bool Beside = width() - Size.width() >= TextWidth();
  const int Room = Beside ? width() - TextWidth() : width();
  return QRect(QPoint((Room - Size.width()) / 2, (height() - Size.height()) / 2), Size);
}

void TLargeView::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.fillRect(rect(), QColor::fromRgb(kBackground));
  const QRect Picture = PictureRect();
  if (const TDrawImage* Drawing = Form_.DrawImage()) {
    if (Drawing->ShowsPicture()) {
      // A step of the past is only a picture: scaled, without smoothing.
      Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      Painter.drawImage(Picture, Drawing->ShownImage());
    } else {
      Painter.drawImage(Picture.topLeft(),
                        Picture_.Draw(Form_.World(), Form_.DrawingArea(), Scale()));
      // The marks belong to the live world: not over a step of the past.
      Overlays_.Paint(Painter, Form_.World(), Picture.topLeft(), Scale());
    }
  }
  const bool Beside = width() - Picture.right() - 1 >= TextWidth();
  const int Margin = SmallText(height()) / 2;
  const QRect TextArea = Beside ? QRect(QPoint(Picture.right() + 1 + Margin, Picture.top()),
                                        QPoint(width() - Margin, Picture.bottom()))
                                : QRect(Margin, Margin, TextWidth(), height() - 2 * Margin);
  PaintText(Painter, TextArea, !Beside);
}

void TLargeView::PaintText(QPainter& Painter, const QRect& Area, bool Over) const {
  const TWorldStatistics& Shown = Measures_.Measures();
  const auto Seed = Form_.WorldSeed();
  const auto Past = Measures_.PastStep();
  const qint64 StepShown = Past.value_or(Form_.StepCount());
  const auto Rate = Measures_.StepsPerSecond();
  QStringList Lines = {
      tr("seed %1").arg(Seed ? SeedText(*Seed) : tr("unknown")),
      QString(),
      tr("same-group %1").arg(Percent(Shown.SameGroupShare)),
      tr("content %1").arg(StepShown > 0 ? Percent(Shown.ContentShare) : tr("not judged yet")),
      tr("enclaves %1").arg(QLocale().toString(qlonglong{Shown.Enclaves.Enclaves})),
      tr("moved %1").arg(QLocale().toString(qlonglong{Shown.Jumps} + qlonglong{Shown.Drifts})),
      QString(),
      Past                 ? tr("the past: live is step %1").arg(PlainNumber(Form_.StepCount()))
      : !Form_.IsRunning() ? tr("paused")
      : Rate               ? tr("%1 steps/s").arg(PlainNumber(std::llround(*Rate)))
                           : QString(),
  };
  // The index chosen for the status line, after the other measures; a long title on a line
  // of its own, as the text's room is about as wide as "same-group 100.0 %".
  if (const csv::TColumnInfo* Chosen = Measures_.StatusColumn()) {
    const QString Title = QString::fromStdString(Chosen->Title);
    const QString Value = TStatusLine::IndexNumber(*Chosen, Measures_.ShownIndices(), Shown.Groups);
    if (Title.size() + Value.size() < 18) {
      Lines.insert(6, Title + QLatin1Char(' ') + Value);
    } else {
      Lines.insert(6, Title);
      Lines.insert(7, Value);
    }
  }
  QFont Big = font();
  Big.setPixelSize(BigText(height()));
  Big.setBold(true);
  QFont Small = font();
  Small.setPixelSize(SmallText(height()));
  const QFontMetrics BigMetrics(Big);
  const QFontMetrics SmallMetrics(Small);
  const QString Step = Past ? tr("step %1, past").arg(PlainNumber(StepShown))
                            : tr("step %1").arg(PlainNumber(StepShown));
  if (Over) {
    // A dark box behind the text keeps it readable over the world's black and white.
    int Width = BigMetrics.horizontalAdvance(Step);
    for (const QString& Line : Lines) Width = std::max(Width, SmallMetrics.horizontalAdvance(Line));
    const int Height = BigMetrics.height() + int(Lines.size()) * SmallMetrics.height();
    const int Pad = SmallMetrics.height() / 3;
    QColor Box = QColor::fromRgb(kBackground);
    Box.setAlpha(200);
    Painter.fillRect(QRect(Area.topLeft(), QSize(Width, Height)).adjusted(-Pad, -Pad, Pad, Pad),
                     Box);
  }
  Painter.setPen(QColor::fromRgb(kTextColor));
  int Y = Area.top();
  Painter.setFont(Big);
  Painter.drawText(QPoint(Area.left(), Y + BigMetrics.ascent()), Step);
  Y += BigMetrics.height();
  Painter.setFont(Small);
  for (const QString& Line : Lines) {
    Painter.drawText(QPoint(Area.left(), Y + SmallMetrics.ascent()), Line);
    Y += SmallMetrics.height();
  }
}

void TLargeView::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(Event);
}

void TLargeView::closeEvent(QCloseEvent* Event) {
  QWidget::closeEvent(Event);
  emit Closed();
}

}  // namespace enclave
