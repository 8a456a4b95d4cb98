#pragma once

#include <QImage>
#include <QWidget>

#include "ImageCanvas.h"

namespace enclave {

// The drawing surface on screen: owns the image the world paints into and only copies it to
// the screen when asked to repaint.
class TDrawImage : public QWidget {
  Q_OBJECT

 public:
  // A white image of Width x Height pixels.
  TDrawImage(QWidget* Parent, int Width, int Height);

  TImageCanvas& Canvas() { return Canvas_; }
  const TImageCanvas& Canvas() const { return Canvas_; }
  // The picture as the world last drew it, sharing the canvas's pixels: read it before the
  // world draws again.
  const QImage& Image() const {
    Canvas_.Flush();
    return Image_;
  }

  // Schedules a repaint of what the world changed in the image since the last call; repainting
  // only that keeps the cost of a tick down in a world where few agents move.
  void ShowChanges();

  // Shows Picture, which must be of the canvas's size, instead of the canvas until ShowCanvas:
  // a past step of the run, while the canvas keeps the live one untouched.
  void ShowPicture(const TImageCanvas& Picture);
  void ShowCanvas();
  bool ShowsPicture() const { return !Picture_.isNull(); }
  // The pixels the widget paints from: the picture shown, else the canvas.
  QImage ShownImage() const;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TImageCanvas Canvas_;
  QImage Image_;    // shares the canvas's pixels, so a change to one is a change to the other
  QImage Picture_;  // a copy of the picture shown instead; null while the canvas shows
};

}  // namespace enclave
