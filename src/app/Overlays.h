#pragma once

#include <QObject>
#include <QPoint>

#include "Colors.h"

class QAction;
class QImage;
class QPainter;

namespace enclave {

class TWorld;

// Marks drawn over the world's picture on screen only, each shown or hidden by a checkable
// command and off by default: the centres, as frames that still show when an agent stands on
// one, and the discontented agents. They never go into the world's own image; a saved picture
// carries them only while the user asks for that.
class TOverlays : public QObject {
  Q_OBJECT

 public:
  explicit TOverlays(QObject* Parent = nullptr);

  QAction* CentresAction() const { return Centres_; }
  QAction* DiscontentedAction() const { return Discontented_; }
  // Whether saved pictures carry the marks that are shown.
  QAction* InPicturesAction() const { return InPictures_; }

  bool ShowsCentres() const;
  bool ShowsDiscontented() const;
  bool Any() const { return ShowsCentres() || ShowsDiscontented(); }
  bool InPictures() const;

  // Paints the marks that are shown for World, whose picture is drawn Scale times its size
  // with its corner at Origin.
  void Paint(QPainter& Painter, const TWorld& World, QPoint Origin, double Scale) const;
  // Picture with the marks that are shown painted over a copy of it.
  QImage Marked(const QImage& Picture, const TWorld& World) const;

  // The marks' colours, apart from every colour of the world's drawing.
  static constexpr unsigned kCentreColor = kCentreMarkColor;
  static constexpr unsigned kDiscontentedColor = kDiscontentedMarkColor;

 signals:
  // A mark was shown or hidden.
  void Changed();

 private:
  QAction* Centres_;
  QAction* Discontented_;
  QAction* InPictures_;
};

}  // namespace enclave
