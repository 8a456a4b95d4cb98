#pragma once

#include <QWidget>

#include "WorldPicture.h"

namespace enclave {

class TForm1;
class TLiveMeasures;
class TOverlays;

// The world alone on a window of its own, shown full screen from the main window: drawn afresh
// at the largest scale that fits, whole or not, its squares and discs crisp at that size, with
// the step, the seed and the measures in large text beside it (over it where there is no room),
// readable from the back of a room. It follows every step the form draws. The main window's
// commands work here through their keys; Esc closes it.
class TLargeView : public QWidget {
  Q_OBJECT

 public:
  TLargeView(const TForm1& Form, const TLiveMeasures& Measures, const TOverlays& Overlays,
             QWidget* Parent = nullptr);

  // The scale the world shows at, at the window's present size: the picture fills the height,
  // or the width the text leaves beside it.
  double Scale() const;
  // Where the picture shows in the window.
  QRect PictureRect() const;

 signals:
  // The window closed, by Esc or as the desktop closes windows.
  void Closed();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  // The width the text needs beside the picture, at the window's present height.
  int TextWidth() const;
  void PaintText(QPainter& Painter, const QRect& Area, bool Over) const;

  const TForm1& Form_;
  const TLiveMeasures& Measures_;
  const TOverlays& Overlays_;
  TWorldPicture Picture_;
};

}  // namespace enclave
