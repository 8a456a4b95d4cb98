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

void TDrawImage::ShowPicture(const TImageCanvas& Picture) {
  // A copy: the picture's owner may change it before the next paint.
  Picture_ = QImage(reinterpret_cast<const uchar*>(Picture.Pixels()), Picture.Width(),
                    Picture.Height(), Picture.Width() * 4, QImage::Format_RGB32)
                 .copy();
  update();
}

void TDrawImage::ShowCanvas() {
  if (Picture_.isNull()) return;
  Picture_ = QImage();
  update();
}

QImage TDrawImage::ShownImage() const {
  if (!Picture_.isNull()) return Picture_;
  Canvas_.Flush();
  return Image_.copy();
}

void TDrawImage::paintEvent(QPaintEvent* Event) {
  Canvas_.Flush();  // Image_ reads the pixels behind the canvas's back
  const QImage& Shown = Picture_.isNull() ? Image_ : Picture_;
  QPainter Painter(this);
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  const QRect Dirty = Event->rect();
  Painter.drawImage(Dirty.topLeft(), Shown, Dirty);
  // Where the widget reaches past the image (it never does as laid out), keep it white.
  const QRegion Beyond = QRegion(Dirty) - QRegion(Shown.rect());
  for (const QRect& Rect : Beyond) Painter.fillRect(Rect, Qt::white);
}

}  // namespace enclave
