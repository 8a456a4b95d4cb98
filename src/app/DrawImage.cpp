#include "DrawImage.h"

#include <QPaintEvent>
#include <QPainter>

namespace enclave {

TDrawImage::TDrawImage(QWidget* Parent, int Width, int Height)
    : QWidget(Parent),
      Canvas_(Width, Height),
      Image_(reinterpret_cast<const uchar*>(Canvas_.Pixels()), Width, Height, Width * 4,
             QImage::Format_RGB32) {
  setObjectName(QStringLiteral("DrawImage"));
  // Every pixel is painted from the image, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TDrawImage::ShowChanges() {
  for (const TImageCanvas::TBox& Box : Canvas_.TakeChangedBoxes()) {
    update(Box.X, Box.Y, Box.Width, Box.Height);
  }
}

void TDrawImage::paintEvent(QPaintEvent* Event) {
  Canvas_.Flush();  // Image_ reads the pixels behind the canvas's back
  QPainter Painter(this);
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  const QRect Dirty = Event->rect();
  Painter.drawImage(Dirty.topLeft(), Image_, Dirty);
  // Where the widget reaches past the image (it never does as laid out), keep it white.
  const QRegion Beyond = QRegion(Dirty) - QRegion(Image_.rect());
  for (const QRect& Rect : Beyond) Painter.fillRect(Rect, Qt::white);
}

}  // namespace enclave
