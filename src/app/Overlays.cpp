#include "Overlays.h"

#include <QAction>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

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

void TOverlays::Paint(QPainter& Painter, const TWorld& World, QPoint Origin, double Scale) const {
  if (!Any()) return;
  // A world pixel's edge on screen, rounded as the large view's drawing rounds it.
  const auto At = [Scale](int Coordinate) {
    return static_cast<int>(std::lround(static_cast<double>(Coordinate) * Scale));
  };
  const auto Box = [&](int X1, int Y1, int X2, int Y2) {
    return QRect(Origin + QPoint(At(X1), At(Y1)), Origin + QPoint(At(X2) - 1, At(Y2) - 1));
  };
  const int Line = std::max(2, static_cast<int>(std::lround(Scale)));  // a mark's lines on screen
  const auto Square = [&](const TCell& Cell) {
    return Box(Cell.PositionX - Cell.Size, Cell.PositionY - Cell.Size, Cell.PositionX + Cell.Size,
               Cell.PositionY + Cell.Size);
  };
  // What a mark leaves free, so that the agent's group always shows: its disc's box, or the
  // pixel that stands for a disc of radius 0.
  const auto Disc = [&](const TAgent& Agent) {
    const int R = Agent.Radius;
    return R == 0 ? Box(Agent.PixelX, Agent.PixelY, Agent.PixelX + 1, Agent.PixelY + 1)
                  : Box(Agent.PixelX - R, Agent.PixelY - R, Agent.PixelX + R, Agent.PixelY + R);
  };
  if (ShowsCentres()) {
    const QColor Color = QColor::fromRgb(kCentreColor);
    for (const TCell& Cell : World.Cells().All()) {
      if (!Cell.IsCenter) continue;
      // The cell's square, whose disc never reaches its edge at the larger sizes: a frame on
      // the edge stays in sight whoever stands there.
      const QRect Outer = Square(Cell);
      QRegion Frame = QRegion(Outer) - QRegion(Outer.adjusted(Line, Line, -Line, -Line));
      if (Cell.Occupied) Frame -= QRegion(Disc(World.Agents()[std::size_t(Cell.AgentIndex)]));
      for (const QRect& Part : Frame) Painter.fillRect(Part, Color);
    }
  }
  // Before the first step nobody has judged their neighbours: nobody is discontented yet.
  if (ShowsDiscontented() && World.StepCount() > 0) {
    const QColor Color = QColor::fromRgb(kDiscontentedColor);
    const TGrid& Grid = World.Cells();
    for (const TAgent& Agent : World.Agents()) {
      if (Agent.Content) continue;
      if (Agent.Radius * Scale >= 3) {
        // A square in the middle of the disc, half its width: the disc's ring still shows
        // its group.
        const int Half = std::max(1, static_cast<int>(Agent.Radius * Scale / 2));
        const QPoint Centre = Origin + QPoint(At(Agent.PixelX), At(Agent.PixelY));
        Painter.fillRect(QRect(Centre - QPoint(Half, Half), QSize(2 * Half, 2 * Half)), Color);
        continue;
      }
      // Too small a disc to hold a mark: its cell around it instead.
      const TCell& Cell = Grid.All()[std::size_t(Grid.IndexOf(Agent.GridX, Agent.GridY))];
      for (const QRect& Part : QRegion(Square(Cell)) - QRegion(Disc(Agent)))
        Painter.fillRect(Part, Color);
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
