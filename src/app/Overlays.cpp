#include "Overlays.h"

#include <QAction>
#include <QImage>
#include <QPainter>

#include <algorithm>

#include "World.h"

namespace enclave {

namespace {

QAction* Checkable(QObject* Parent, const QString& Text, const QString& Tip) {
  auto* Action = new QAction(Text, Parent);
  Action->setCheckable(true);
  Action->setChecked(false);
  Action->setToolTip(Tip);
  return Action;
}

}  // namespace

TOverlays::TOverlays(QObject* Parent)
    : QObject(Parent),
      Centres_(Checkable(this, tr("Mark Ce&ntres"),
                         tr("Frames the centres on screen, so that they show while agents "
                            "stand on them"))),
      Discontented_(Checkable(this, tr("Mark &Discontented Agents"),
                              tr("Marks on screen every agent that was discontented at the last "
                                 "step"))),
      InPictures_(Checkable(this, tr("Marks in Saved &Pictures"),
                            tr("Saved pictures carry the marks shown on screen; otherwise they "
                               "are exactly the world's drawing"))) {
  Centres_->setObjectName(QStringLiteral("MarkCentresAction"));
  Discontented_->setObjectName(QStringLiteral("MarkDiscontentedAction"));
  InPictures_->setObjectName(QStringLiteral("MarksInPicturesAction"));
  for (QAction* Action : {Centres_, Discontented_})
    connect(Action, &QAction::toggled, this, &TOverlays::Changed);
}

bool TOverlays::ShowsCentres() const { return Centres_->isChecked(); }
bool TOverlays::ShowsDiscontented() const { return Discontented_->isChecked(); }
bool TOverlays::InPictures() const { return InPictures_->isChecked(); }

void TOverlays::Paint(QPainter& Painter, const TWorld& World, QPoint Origin, int Zoom) const {
  if (!Any()) return;
  const int Line = std::max(2, Zoom);  // the width of a mark's lines on screen
  if (ShowsCentres()) {
    const QColor Color = QColor::fromRgb(kCentreColor);
    for (const TCell& Cell : World.Cells().All()) {
      if (!Cell.IsCenter) continue;
      // The cell's square, whose disc never reaches its edge: a frame on the edge stays in
      // sight whoever stands there.
      const QRect Square(
          Origin + QPoint(Cell.PositionX - Cell.Size, Cell.PositionY - Cell.Size) * Zoom,
          QSize(2 * Cell.Size, 2 * Cell.Size) * Zoom);
      const QRegion Frame = QRegion(Square) - QRegion(Square.adjusted(Line, Line, -Line, -Line));
      for (const QRect& Part : Frame) Painter.fillRect(Part, Color);
    }
  }
  // Before the first step nobody has judged their neighbours: nobody is discontented yet.
  if (ShowsDiscontented() && World.StepCount() > 0) {
    const QColor Color = QColor::fromRgb(kDiscontentedColor);
    for (const TAgent& Agent : World.Agents()) {
      if (Agent.Content) continue;
      // A square in the middle of the disc, half its width, seen on black and white alike.
      const int Half = std::max(1, Agent.Radius * Zoom / 2);
      const QPoint Centre = Origin + QPoint(Agent.PixelX, Agent.PixelY) * Zoom;
      Painter.fillRect(QRect(Centre - QPoint(Half, Half), QSize(2 * Half, 2 * Half)), Color);
    }
  }
}

QImage TOverlays::Marked(const QImage& Picture, const TWorld& World) const {
  QImage Copy = Picture.copy();
  QPainter Painter(&Copy);
  Paint(Painter, World, QPoint(0, 0), 1);
  return Copy;
}

}  // namespace enclave
