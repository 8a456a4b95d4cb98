/*
 * Finds the scale at which a world fits a given room and draws the world at that scale into a
 * cached image. Draw repaints only when Behind_ is set, the scale changes or the pixel size
 * differs; otherwise it returns the last image as it is.
 */
#include "WorldPicture.h"

#include <algorithm>
#include <cmath>

#include "DrawAfresh.h"
#include "ScaledCanvas.h"
#include "World.h"

namespace enclave {

double TWorldPicture::FitScale(QSize Area, QSize Room) {
  if (Area.isEmpty() || Room.isEmpty()) return 0;
  // The smaller ratio lets both sides fit: 200 x 100 in a room of 800 x 300 gives min(4, 3) = 3,
  // so 600 x 300.
  return std::min(static_cast<double>(Room.width()) / Area.width(),
                  static_cast<double>(Room.height()) / Area.height());
}

QSize TWorldPicture::ScaledSize(QSize Area, double Scale) {
  return {static_cast<int>(std::lround(Area.width() * Scale)),
          static_cast<int>(std::lround(Area.height() * Scale))};
}

const QImage& TWorldPicture::Draw(const TWorld& World, QSize Area, double Scale) {
  const QSize Size = ScaledSize(Area, Scale);
  if (Size.isEmpty()) {
    Image_ = QImage();
    return Image_;
  }
  if (!Canvas_ || Canvas_->Width() != Size.width() || Canvas_->Height() != Size.height()) {
    Canvas_ = std::make_unique<TImageCanvas>(Size.width(), Size.height());
    // Wraps the canvas's pixels without copying them, so it must be made anew with each canvas.
    Image_ = QImage(reinterpret_cast<const uchar*>(Canvas_->Pixels()), Size.width(), Size.height(),
                    Size.width() * 4, QImage::Format_RGB32);
    Behind_ = true;
  }
  // The size alone can hide a new scale: 100 pixels at 1.001 and at 1.002 both round to 100.
  if (Scale != Scale_) Behind_ = true;
  if (Behind_) {
    Scale_ = Scale;
    // The margins the cells leave stay white, as in the form's drawing.
    Canvas_->SetPenColor(clWhite);
    Canvas_->SetBrushColor(clWhite);
    Canvas_->Rectangle(0, 0, Size.width(), Size.height());
    TScaledCanvas Scaled(*Canvas_, Scale);
    DrawWorldAfresh(World, Scaled);
    // Only the whole picture is ever shown: the tracking of changes is not needed.
    Canvas_->TakeChangedBoxes();
    Canvas_->Flush();
    Behind_ = false;
  }
  return Image_;
}

}  // namespace enclave
